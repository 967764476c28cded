// A progress bar. GUI thread only.
#pragma once

#include "compat/ui/CWnd.h"

#include <string>

class QProgressBar;

class VERDIGOUI_EXPORT CProgressCtrl : public CWnd
{
public:
    // Makes the control as a child of parent at rect (pixels) with its id.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QProgressBar* control() const;
    void SetRange32(int lower, int upper);
    void SetRange(short lower, short upper) { SetRange32(lower, upper); }
    // The previous position; the new one is kept inside the range.
    int SetPos(int position);
    int GetPos() const;
    int OffsetPos(int delta) { return SetPos(GetPos() + delta); }
};
