/*
 * Sets colours and font on the edit widget and converts between its text and an int.
 */
#include "compat/trellis/CxEdit.h"

#include <QString>

void CxEdit::SetBkColor(COLORREF colour)
{
    m_look.background = colour;
    m_look.applyTo(widget());
}

void CxEdit::SetTextColor(COLORREF colour)
{
    m_look.text = colour;
    m_look.applyTo(widget());
}

void CxEdit::SetTextFont(const LOGFONT& font)
{
    compat::trellis::applyLogFont(widget(), font);
}

// Blanks around the number are ignored. Empty text, trailing letters as in "12a" and a value
// beyond the range of int give the fallback.
int CxEdit::GetValue(int fallback, bool* ok) const
{
    bool parsed = false;
    const int value = compat::ui::toQString(GetWindowText()).trimmed().toInt(&parsed, 10);
    if (ok)
        *ok = parsed;
    return parsed ? value : fallback;
}

void CxEdit::SetValue(int value)
{
    SetWindowText(compat::ui::fromQString(QString::number(value)));
}
