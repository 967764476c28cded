// An edit box with settable colours and font that also reads and writes a
// number. GUI thread only.
#pragma once

#include "compat/trellis/ControlLook.h"
#include "compat/ui/CEdit.h"

class TRELLISU_EXPORT CxEdit : public CEdit
{
public:
    void SetBkColor(COLORREF colour);
    void SetTextColor(COLORREF colour);
    void SetTextFont(const LOGFONT& font);
    // The text as a decimal number; fallback when it is none (ok false).
    int GetValue(int fallback = 0, bool* ok = nullptr) const;
    void SetValue(int value);

private:
    compat::trellis::ControlLook m_look;
};
