// An IP address box of four fields; a field may be blank, which GetAddress reports. GUI thread only.
#pragma once

#include "compat/ui/CWnd.h"

#include <string>

class QLineEdit;

class VERDIGOUI_EXPORT CIPAddressCtrl : public CWnd
{
public:
    // Makes the control as a child of parent at rect (pixels) with its id.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QLineEdit* control() const;
    // The address, first field in the high byte (blank fields as 0); the
    // number of fields that are not blank.
    int GetAddress(DWORD& address) const;
    void SetAddress(DWORD address);
    void ClearAddress();
    BOOL IsBlank() const;
};
