// A push button, check box, radio button or group box; a click notifies BN_CLICKED. GUI thread only.
#pragma once

#include "compat/ui/CWnd.h"

#include <string>

class QAbstractButton;

class VERDIGOUI_EXPORT CButton : public CWnd
{
public:
    // Makes the control as a child of parent at rect (pixels) with its id.
    BOOL Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QAbstractButton* control() const;
    // 0 unchecked, 1 checked, 2 indeterminate.
    int GetCheck() const;
    void SetCheck(int check);
};
