// The arithmetic of the area-select dialogs as pure functions: how the
// source picture sits on its canvas and in the window at a zoom factor, the
// reset selection, the zoom text, the selection's rules while dragging, and
// which part of the picture lands where in the capture. Rectangles are
// left/top/right/bottom with right and bottom outside, as in a RECT.
#pragma once

#include "sundrixui_export.h"

namespace sundrix::ui::selarea {

struct Box
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Box&) const = default;
};

// The picture (w x h) centred on a white canvas of the window's aspect.
struct Canvas
{
    int width = 0;
    int height = 0;
    int x0 = 0; // the picture's place on the canvas
    int y0 = 0;
};
SUNDRIXUI_EXPORT Canvas canvasFor(int w, int h, int windowW, int windowH);

// The part of the canvas shown (vw x vh) and the window area it fills.
struct View
{
    int vw = 0;
    int vh = 0;
    int viewportW = 0;
    int viewportH = 0;
};
SUNDRIXUI_EXPORT View viewFor(const Canvas& canvas, int windowW, int windowH, double factor);
// The canvas origin of the shown part for a scroll position.
SUNDRIXUI_EXPORT int originFor(int position, int maximum, int canvasSize, int shownSize);

// Slider position 0..99 to factor 0.01..1.00, and the scroll bars' page and
// maximum at that position.
SUNDRIXUI_EXPORT double zoomFactor(int sliderPosition);
struct ScrollRange
{
    int page = 0;
    int maximum = 0;
};
SUNDRIXUI_EXPORT ScrollRange scrollRangeFor(int sliderPosition);
SUNDRIXUI_EXPORT int zoomPercent(const View& view, double factor);

// The target size centred in the window.
SUNDRIXUI_EXPORT Box resetSelection(int windowW, int windowH, int targetW, int targetH);

// Handles of the selection: corners, edges, and the middle (a move).
enum class Handle { None, TopLeft, TopRight, BottomRight, BottomLeft, Top, Right, Bottom, Left, Middle };
SUNDRIXUI_EXPORT bool isCorner(Handle handle);
// While dragging: the start rectangle with the dragged sides moved by
// (dx, dy); a corner keeps the ratio (width / height) against the fixed
// opposite corner; no side comes closer than minSize to its opposite.
SUNDRIXUI_EXPORT Box dragged(const Box& start, Handle handle, int dx, int dy, double ratio, int minSize);
// After a move: pushed back inside [1, W - 1] x [1, H - 1], size kept.
SUNDRIXUI_EXPORT Box afterMove(Box box, int windowW, int windowH);
// After a corner drag: sides clamped to that range and the ratio restored by
// growing the short side, or, when that leaves the window, by shortening
// the other.
SUNDRIXUI_EXPORT Box afterCornerDrag(Box box, double ratio, int windowW, int windowH);

// Which part of the picture (pw x ph) the selection covers and where in the
// target (tw x th) it lands; draw is false when nothing is drawn.
struct CapturePlan
{
    bool draw = false;
    double srcLeft = 0;
    double srcTop = 0;
    double srcWidth = 0;
    double srcHeight = 0;
    Box target;
};
SUNDRIXUI_EXPORT CapturePlan capturePlan(const Box& selection, const Canvas& canvas, const View& view, int ox, int oy,
    int windowW, int windowH, int pw, int ph, int tw, int th);

} // namespace sundrix::ui::selarea
