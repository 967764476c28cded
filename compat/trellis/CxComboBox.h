// A combo box that is filled from a list of texts in one call, with
// settable colours and font. GUI thread only.
#pragma once

#include "compat/trellis/ControlLook.h"
#include "compat/ui/CComboBox.h"

#include <string>
#include <vector>

class TRELLISU_EXPORT CxComboBox : public CComboBox
{
public:
    // Appends the texts; with keep FALSE the items already there go first.
    // The number of items afterwards.
    int FillStringList(const std::vector<std::u16string>& texts, BOOL keep);
    void SetBkColor(COLORREF colour);
    void SetTextColor(COLORREF colour);
    void SetTextFont(const LOGFONT& font);

private:
    compat::trellis::ControlLook m_look;
};
