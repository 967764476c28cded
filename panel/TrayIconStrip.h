// The tray's icons cut from the skin's strip: 16×16 pictures side by side,
// with one 16×16 mask for all of them, white where the icon is transparent
// (as a Windows icon's mask). Pure picture work; GUI thread (QIcon).
#pragma once

#include "dashletcore_export.h"

#include <QIcon>
#include <QImage>

#include <array>

namespace panel {

inline constexpr int kTrayIconSize = 16;

// Icon i is the strip's square i, opaque where the mask is not white and
// fully transparent where it is; a null icon where the strip is too short.
DASHLETCORE_EXPORT std::array<QIcon, 5> CutTrayIcons(const QImage& strip, const QImage& mask);

} // namespace panel
