/*
 * Fills the combo box and passes colours and font on to its widget; the two colours are kept and
 * applied together.
 */
#include "compat/trellis/CxComboBox.h"

// An empty vector still clears the box when keep is FALSE.
int CxComboBox::FillStringList(const std::vector<std::u16string>& texts, BOOL keep)
{
    if (!keep)
        ResetContent();
    for (const std::u16string& text : texts)
        AddString(text.c_str());
    return GetCount();
}

void CxComboBox::SetBkColor(COLORREF colour)
{
    m_look.background = colour;
    m_look.applyTo(widget());
}

void CxComboBox::SetTextColor(COLORREF colour)
{
    m_look.text = colour;
    m_look.applyTo(widget());
}

void CxComboBox::SetTextFont(const LOGFONT& font)
{
    compat::trellis::applyLogFont(widget(), font);
}
