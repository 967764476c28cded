// An up-down control; a step notifies UDN_DELTAPOS and sends WM_VSCROLL, and moves the number in its buddy edit. GUI
// thread only.
#pragma once

#include "compat/ui/CWnd.h"

class QScrollBar;

class VERDIGOUI_EXPORT CSpinButtonCtrl : public CWnd
{
public:
    // Makes the control as a child of parent at rect (pixels) with its id.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QScrollBar* control() const;
    void SetRange32(int lower, int upper);
    int SetPos32(int position);
    int GetPos32() const;
    // The edit box that shows the position.
    void SetBuddy(CWnd* buddy);
};
