/*
 * Writes colours and fonts to a widget; a colour that is not set leaves its palette roles as they
 * are.
 */
#include "compat/trellis/ControlLook.h"

#include "compat/trellis/CFont.h"
#include "compat/trellis/CLabel.h"

#include <QPalette>
#include <QWidget>

namespace compat::trellis {

void ControlLook::applyTo(QWidget* widget) const
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    if (background) {
        const QColor colour = colourOf(*background);
        // Different kinds of widget paint from different roles, so the one colour goes into all
        // three.
        palette.setColor(QPalette::Window, colour);
        palette.setColor(QPalette::Base, colour);
        palette.setColor(QPalette::Button, colour);
        // A plain child widget such as a label does not fill its background from the palette
        // unless this is on.
        widget->setAutoFillBackground(true);
    }
    if (text) {
        const QColor colour = colourOf(*text);
        palette.setColor(QPalette::WindowText, colour);
        palette.setColor(QPalette::Text, colour);
        palette.setColor(QPalette::ButtonText, colour);
    }
    widget->setPalette(palette);
}

void applyLogFont(QWidget* widget, const LOGFONT& font)
{
    if (widget)
        widget->setFont(CFont::toQFont(font));
}

} // namespace compat::trellis
