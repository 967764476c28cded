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

// One direction of the zoomed view: how far it is scrolled (0..maximum, the
// slider's position) and where the middle of the visible part lies, as a
// fraction of the range, which a new zoom keeps in the middle.
struct ZoomAxis
{
    double position = 0;
    int maximum = 0;
    double centre = 0.5;
    bool operator==(const ZoomAxis&) const = default;
};
// The axis after the slider moved to sliderPosition: clientSize is the
// window's size in that direction, areaLow and areaHigh the image area's
// edges.
MEDIASHELF_EXPORT ZoomAxis ZoomAxisFor(int sliderPosition, double centre, int clientSize, int areaLow, int areaHigh);
// The centre kept after the axis was scrolled to position.
MEDIASHELF_EXPORT double CentreOf(double position, int maximum, int clientSize, int areaLow, int areaHigh);
// The axis dragged by the mouse: a third of the move, against it; nothing
// when the zoom shows too little to pan (zoom percentage 0).
MEDIASHELF_EXPORT double PannedPosition(double position, int maximum, int mouseMove, int zoomPercent);
// A crop rectangle dragged against an edge of the image area scrolls the
// view one step that way: -1, 0 or +1 in each direction.
struct ScrollStep
{
    int dx = 0, dy = 0;
    bool operator==(const ScrollStep&) const = default;
};
MEDIASHELF_EXPORT ScrollStep EdgeScrollStep(const CropRect& crop, const CropRect& area);
// The axis scrolled by step, kept within 0..maximum.
MEDIASHELF_EXPORT double SteppedPosition(double position, int maximum, int step);
// Where the visible window starts on the canvas.
MEDIASHELF_EXPORT int WindowOrigin(int canvasSize, int windowSize, double position, int maximum);

// The part of the picture under the crop rectangle and where it lands in an
// output of the target size; parts of the rectangle off the picture stay
// empty (drawn is false when nothing of the picture is under it).
struct CropCut
{
    int x = 0, y = 0, width = 0, height = 0; // in picture pixels
    CropRect destination; // in output pixels
    bool drawn = false;
    bool operator==(const CropCut&) const = default;
};
MEDIASHELF_EXPORT CropCut CutUnderCrop(const CropRect& crop, const Canvas& canvas, const VisibleWindow& shown,
    int originX, int originY, int viewWidth, int viewHeight, int pictureWidth, int pictureHeight,
    const CropSize& output);

// The size of the whole picture fitted into the target turned to lie as the
// picture lies; the picture's own size without a target.
MEDIASHELF_EXPORT CropSize WholePictureSize(int pictureWidth, int pictureHeight, const CropSize& target);

// A corner dragged: the rectangle kept one pixel inside the area, then given
// back its proportions (aspect = width / height) by moving the dragged edges.
enum class CropCorner { TopLeft, TopRight, BottomRight, BottomLeft };
MEDIASHELF_EXPORT CropRect DragCorner(CropRect rect, CropCorner corner, double aspect, const CropRect& area);

} // namespace mediashelf
