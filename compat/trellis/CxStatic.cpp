/*
 * Stores each colour in the control's look before applying that look to its widget; fonts are
 * applied directly.
 */
#include "compat/trellis/CxStatic.h"

void CxStatic::SetBkColor(COLORREF colour)
{
    m_look.background = colour;
    m_look.applyTo(widget());
}

void CxStatic::SetTextColor(COLORREF colour)
{
    m_look.text = colour;
    m_look.applyTo(widget());
}

void CxStatic::SetTextFont(const LOGFONT& font)
{
    compat::trellis::applyLogFont(widget(), font);
}
