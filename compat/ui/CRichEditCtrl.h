// A rich edit box shown as plain or formatted text; typing notifies EN_CHANGE. GUI thread only.
#pragma once

#include "compat/ui/CWnd.h"

class QTextEdit;

class VERDIGOUI_EXPORT CRichEditCtrl : public CWnd
{
public:
    // Makes the control as a child of parent at rect (pixels) with its id.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QTextEdit* control() const;
    void LimitText(long count = 0);
    long GetTextLength() const;
    BOOL SetReadOnly(BOOL readOnly = TRUE);
    void SetSel(long start, long end);
    void ReplaceSel(const char16_t* text);
};
