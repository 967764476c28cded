// A date and time picker; a change notifies DTN_DATETIMECHANGE. GUI thread only.
#pragma once

#include "compat/ui/CWnd.h"

class QDateTimeEdit;

class VERDIGOUI_EXPORT CDateTimeCtrl : public CWnd
{
public:
    // Makes the control as a child of parent at rect (pixels) with its id.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QDateTimeEdit* control() const;
    BOOL GetTime(SYSTEMTIME* time) const;
    BOOL SetTime(const SYSTEMTIME* time);
};
