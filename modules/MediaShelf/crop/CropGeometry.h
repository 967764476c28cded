// The crop window's geometry as plain functions, shared by the photo and
// video edit views: the target size read from the resolution text, the crop
// rectangle placed and kept inside the image area at the target's
// proportions, the zoom steps of the slider and the canvas the picture is
// drawn on. Any thread.
#pragma once

#include "mediashelf_export.h"

#include <string>

namespace mediashelf {

struct CropRect
{
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const CropRect&) const = default;
};

struct CropSize
{
    int width = 0, height = 0;
    bool operator==(const CropSize&) const = default;
};

// "240x320 : name": the width before the first "x", the height after it up
// to the first blank. A 0 in either means no crop.
MEDIASHELF_EXPORT CropSize ParseTargetSize(const std::u16string& text);
MEDIASHELF_EXPORT bool IsCropTarget(const CropSize& target);

// The image area of a view: (2, 2, width - 1, height - 1).
MEDIASHELF_EXPORT CropRect ImageArea(int viewWidth, int viewHeight);

// The crop rectangle of a reset view: the target size centred on the view,
// fitted into the image area and centred again horizontally.
MEDIASHELF_EXPORT CropRect ResetCropRect(int viewWidth, int viewHeight, const CropSize& target);

// Moves the rectangle inside the image area (6 pixels from the sides, 1 from
// top and bottom) and shrinks it to fit without changing its proportions.
MEDIASHELF_EXPORT CropRect FitCropRect(CropRect rect, const CropRect& area);

// The slider position (0..99) as a zoom fraction: 1.0 the whole canvas.
MEDIASHELF_EXPORT double ZoomFraction(int sliderPosition);

struct Canvas
{
    int width = 0, height = 0; // the view's proportions, never below the view
    int offsetX = 0, offsetY = 0; // where the picture stands on it
    bool operator==(const Canvas&) const = default;
};
MEDIASHELF_EXPORT Canvas CanvasFor(int pictureWidth, int pictureHeight, int viewWidth, int viewHeight);

struct VisibleWindow
{
    int windowWidth = 0, windowHeight = 0; // the part of the canvas shown
    int viewportWidth = 0, viewportHeight = 0;
    int zoomPercent = 0;
    bool operator==(const VisibleWindow&) const = default;
};
MEDIASHELF_EXPORT VisibleWindow VisibleWindowFor(const Canvas& canvas, int viewWidth, int viewHeight, double zoom);

} // namespace mediashelf
