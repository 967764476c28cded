// A slider (trackbar); moving it sends WM_HSCROLL or WM_VSCROLL to the parent. GUI thread only.
#pragma once

#include "compat/ui/CWnd.h"

#include <string>

class QSlider;

class VERDIGOUI_EXPORT CSliderCtrl : public CWnd
{
public:
    // Makes the control as a child of parent at rect (pixels) with its id.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QSlider* control() const;
    void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
    int GetRangeMin() const;
    int GetRangeMax() const;
    void SetPos(int position);
    int GetPos() const;
    void SetPageSize(int size);
    void SetLineSize(int size);
};
