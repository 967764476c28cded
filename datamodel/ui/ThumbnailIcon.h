// The list icons of the image dialogs: a picture fitted without distortion
// into a 32 x 32 tile with a raised frame. Pure drawing; any thread.
#pragma once

#include "sundrixui_export.h"

#include <QImage>
#include <QSize>

namespace sundrix::ui {

// Fits size into box keeping its ratio (never enlarging when shrinkOnly);
// at least 1 x 1 for a non-empty size.
SUNDRIXUI_EXPORT QSize noDistortionSize(QSize size, QSize box, bool shrinkOnly = false);
// The 32 x 32 tile of a picture; pictures above 0x4FFF pixels in either
// direction get none (a null image).
SUNDRIXUI_EXPORT QImage makeThumbnailIcon(const QImage& picture, QSize original);

} // namespace sundrix::ui
