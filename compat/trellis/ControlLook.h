// Colours and fonts of the plain skinned controls (static, edit, button,
// combo box), set through the widget's palette so Qt draws them. GUI
// thread only.
#pragma once

#include "compat/trellis/TrellisGdi.h"

#include <optional>

class QWidget;

namespace compat::trellis {

struct ControlLook
{
    std::optional<COLORREF> background;
    std::optional<COLORREF> text;

    void applyTo(QWidget* widget) const;
};

// The font of a LOGFONT on the widget.
TRELLISU_EXPORT void applyLogFont(QWidget* widget, const LOGFONT& font);

} // namespace compat::trellis
