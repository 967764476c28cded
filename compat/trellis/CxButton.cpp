/*
 * Keeps both colours in one ControlLook, so setting either applies the two together; the font goes
 * straight to the widget.
 */
#include "compat/trellis/CxButton.h"

void CxButton::SetBkColor(COLORREF colour)
{
    m_look.background = colour;
    m_look.applyTo(widget());
}

void CxButton::SetTextColor(COLORREF colour)
{
    m_look.text = colour;
    m_look.applyTo(widget());
}

void CxButton::SetTextFont(const LOGFONT& font)
{
    compat::trellis::applyLogFont(widget(), font);
}
