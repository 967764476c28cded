// A static text with settable background and text colours and a font from
// a LOGFONT. GUI thread only.
#pragma once

#include "compat/trellis/ControlLook.h"
#include "compat/ui/CStatic.h"

class TRELLISU_EXPORT CxStatic : public CStatic
{
public:
    void SetBkColor(COLORREF colour);
    void SetTextColor(COLORREF colour);
    void SetTextFont(const LOGFONT& font);

private:
    compat::trellis::ControlLook m_look;
};
