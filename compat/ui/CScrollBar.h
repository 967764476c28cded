// A scroll bar; moving it sends WM_HSCROLL or WM_VSCROLL to the parent. GUI thread only.
#pragma once

#include "compat/ui/CWnd.h"

class QScrollBar;

class VERDIGOUI_EXPORT CScrollBar : public CWnd
{
public:
    // Makes the control as a child of parent at rect (pixels) with its id.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QScrollBar* control() const;
    void SetScrollRange(int minimum, int maximum, BOOL redraw = TRUE);
    void GetScrollRange(int* minimum, int* maximum) const;
    // The previous position.
    int SetScrollPos(int position, BOOL redraw = TRUE);
    int GetScrollPos() const;
};
