// A single-line edit box; typing notifies EN_CHANGE, focus EN_SETFOCUS and EN_KILLFOCUS. GUI thread only.
#pragma once

#include "compat/ui/CWnd.h"

#include <string>

class QLineEdit;

class VERDIGOUI_EXPORT CEdit : public CWnd
{
public:
    // Makes the control as a child of parent at rect (pixels) with its id.
    BOOL Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QLineEdit* control() const;
    // Like EM_LIMITTEXT: 0 is the largest limit, and text already longer
    // is not cut.
    void SetLimitText(UINT count);
    void LimitText(int count) { SetLimitText(static_cast<UINT>(count)); }
    UINT GetLimitText() const;
    void SetSel(int start, int end);
    void GetSel(int& start, int& end) const;
    void ReplaceSel(const char16_t* text);
    BOOL SetReadOnly(BOOL readOnly = TRUE);
};
