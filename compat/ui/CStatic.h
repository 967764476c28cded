// A text label; with SS_NOTIFY a click notifies STN_CLICKED. GUI thread only.
#pragma once

#include "compat/ui/CWnd.h"

#include <string>

class QLabel;

class VERDIGOUI_EXPORT CStatic : public CWnd
{
public:
    // Makes the control as a child of parent at rect (pixels) with its id.
    BOOL Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QLabel* control() const;
};
