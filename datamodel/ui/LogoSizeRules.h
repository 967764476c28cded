// The size rules of a phone logo: a width that is a multiple of 8 (one byte
// per row of one-bit pixels), at most 1024 pixels in all. Pure functions.
#pragma once

#include "sundrixui_export.h"

namespace sundrix::ui {

struct LogoSize
{
    int width = 0;
    int height = 0;
    bool operator==(const LogoSize&) const = default;
};

inline constexpr int kLogoPixels = 1024;
inline constexpr int kLogoMaxHeight = 128;

// The largest width the caller allows, as the dialog uses it: a multiple of
// 8, at least 8.
SUNDRIXUI_EXPORT int logoMaxWidth(int callerMaxWidth);
// The width was typed: it wins, the height gives way.
SUNDRIXUI_EXPORT LogoSize logoWidthEdited(LogoSize typed, int maxWidth, int maxHeight);
// The height was typed: it wins, the width gives way.
SUNDRIXUI_EXPORT LogoSize logoHeightEdited(LogoSize typed, int maxWidth, int maxHeight);

} // namespace sundrix::ui
