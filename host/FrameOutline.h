// The picture that shapes the frameless main window: a fill with the skin's
// four corner pictures at the window's corners, black outside the rounded
// shape. The window's mask is every non-black pixel of it. GUI thread only.
#pragma once

#include "keystoneframe_export.h"

#include "host/FrameLayout.h"

#include <QImage>
#include <QRegion>

namespace host {

// The fill inside the outline.
inline constexpr QRgb kOutlineFill = qRgb(0, 32, 64);

// Draws the picture of `plan`, taking the corners (resizeW × resizeH each)
// from the skin picture's corners; a null skin gives the fill alone.
KEYSTONEFRAME_EXPORT QImage composeOutline(
    const QImage& skin, const layout::OutlinePlan& plan, int resizeW, int resizeH);

// Every pixel that is not black, as a region (rows of spans).
KEYSTONEFRAME_EXPORT QRegion nonBlackRegion(const QImage& picture);

// nonBlackRegion(composeOutline(...)) without drawing the window-sized
// picture: the fill's rectangle with each corner's non-black pixels in place
// of the rectangle it covers. A skin with transparency, or corners reaching
// past the skin, take the picture after all.
KEYSTONEFRAME_EXPORT QRegion outlineRegion(
    const QImage& skin, const layout::OutlinePlan& plan, int resizeW, int resizeH);

} // namespace host
