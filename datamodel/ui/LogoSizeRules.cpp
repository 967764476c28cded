#include "datamodel/ui/LogoSizeRules.h"

#include <algorithm>

namespace sundrix::ui {

namespace {

int heightLimit(int maxHeight)
{
    return std::max(1, std::min(maxHeight, kLogoMaxHeight));
}

} // namespace

int logoMaxWidth(int callerMaxWidth)
{
    return std::max(8, callerMaxWidth / 8 * 8);
}

// Both rules also keep to the caller's maxima and never reach a width below 8
// or a height below 1: a typed 2000 or 200 must not leave a zero side (and
// the next rule dividing by it).
LogoSize logoWidthEdited(LogoSize typed, int maxWidth, int maxHeight)
{
    LogoSize size;
    size.width = std::min(std::max(typed.width, 8), std::min(logoMaxWidth(maxWidth), kLogoPixels)) / 8 * 8;
    size.height = std::clamp(typed.height, 1, std::min(heightLimit(maxHeight), kLogoPixels / size.width));
    return size;
}

LogoSize logoHeightEdited(LogoSize typed, int maxWidth, int maxHeight)
{
    LogoSize size;
    // The width cannot go below 8, so the height cannot pass 1024 / 8.
    size.height = std::clamp(typed.height, 1, std::min(heightLimit(maxHeight), kLogoPixels / 8));
    const int room = std::min({typed.width, kLogoPixels / size.height, logoMaxWidth(maxWidth)});
    size.width = std::max(8, room / 8 * 8);
    return size;
}

} // namespace sundrix::ui
