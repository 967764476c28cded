// A push button with settable colours and font. GUI thread only.
#pragma once

#include "compat/trellis/ControlLook.h"
#include "compat/ui/CButton.h"

class TRELLISU_EXPORT CxButton : public CButton
{
public:
    void SetBkColor(COLORREF colour);
    void SetTextColor(COLORREF colour);
    void SetTextFont(const LOGFONT& font);

private:
    compat::trellis::ControlLook m_look;
};
