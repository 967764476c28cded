/*
 * Maps between three coordinate systems: window pixels, canvas pixels and picture pixels.
 * canvasFor places the picture, viewFor takes that canvas and a zoom factor to size the shown
 * part, and originFor turns a scroll position into its offset; capturePlan combines these results
 * to trace a selection back to the picture. On the selection side, dragged builds a box from the
 * drag's start, and afterMove or afterCornerDrag brings it back into the window. No function keeps
 * state, so results depend on the arguments alone and must come from the same window size to
 * match.
 */
#include "datamodel/ui/SelAreaGeometry.h"

#include <algorithm>

namespace sundrix::ui::selarea {

namespace {

// round() of the dialogs: add a half and truncate.
int roundHalf(double value)
{
    // The cast truncates toward zero, so only non-negative values round to the nearest: -1.2 gives
    // 0.
    return static_cast<int>(value + 0.5);
}

// Truncation of a side computed through the ratio; the tiny bias keeps a
// product such as 150 x (160 / 120) from landing just under 200.
int truncated(double value)
{
    return static_cast<int>(value + 1e-9);
}

} // namespace

Canvas canvasFor(int w, int h, int windowW, int windowH)
{
    Canvas canvas{std::max(windowW, 0), std::max(windowH, 0), 0, 0};
    // An empty picture or window gets a canvas of the window's size, and the divisions below never
    // see a zero.
    if (w <= 0 || h <= 0 || windowW <= 0 || windowH <= 0)
        return canvas;
    const double aspect = static_cast<double>(windowW) / windowH;
    // The relatively longer side sets the canvas and the other follows from the aspect. A 400 x
    // 100 picture in a 200 x 200 window gets a 400 x 400 canvas with x0 = 0 and y0 = 150.
    if (static_cast<double>(w) / h >= aspect) {
        canvas.width = std::max(w, windowW);
        canvas.x0 = w < windowW ? (canvas.width - w + 1) / 2 : 0;
        canvas.height = roundHalf(canvas.width / aspect);
        canvas.y0 = (canvas.height - h + 1) / 2;
    } else {
        canvas.height = std::max(h, windowH);
        canvas.y0 = h < windowH ? (canvas.height - h + 1) / 2 : 0;
        canvas.width = roundHalf(canvas.height * aspect);
        canvas.x0 = (canvas.width - w + 1) / 2;
    }
    return canvas;
}

View viewFor(const Canvas& canvas, int windowW, int windowH, double factor)
{
    // The factor blends from window size to the full canvas: canvas 400, window 200 and factor 0.5
    // show 300 canvas pixels. Factor 1 shows the whole canvas.
    if (canvas.width > windowW || canvas.height > windowH) {
        return View{roundHalf((canvas.width - windowW) * factor + windowW),
            roundHalf((canvas.height - windowH) * factor + windowH), windowW, windowH};
    }
    return View{canvas.width, canvas.height, canvas.width, canvas.height};
}

int originFor(int position, int maximum, int canvasSize, int shownSize)
{
    if (maximum <= 0)
        return 0;
    // The position is a fraction of the hidden pixels: 45 of 90 with canvas 400 and 300 shown
    // gives 50. The cast prevents an integer division.
    return roundHalf(static_cast<double>(position) / maximum * (canvasSize - shownSize));
}

double zoomFactor(int sliderPosition)
{
    return (std::clamp(sliderPosition, 0, 99) + 1) * 0.01;
}

ScrollRange scrollRangeFor(int sliderPosition)
{
    // Steps run from 100 down to 1. Slider 0 gives page 10 and maximum 90; slider 95 gives page 5
    // and maximum 0, for which originFor returns 0.
    const int steps = 100 - std::clamp(sliderPosition, 0, 99);
    const int page = std::min(10, steps);
    return ScrollRange{page, steps - page};
}

int zoomPercent(const View& view, double factor)
{
    // Slider position 0 yields exactly this smallest factor and so reads as 100 percent.
    if (factor <= 0.01 || view.vw <= 0 || view.vh <= 0)
        return 100;
    const double x = std::min(1.0, static_cast<double>(view.viewportW + 3) / view.vw);
    const double y = std::min(1.0, static_cast<double>(view.viewportH + 2) / view.vh);
    // The scale of the picture on screen; both directions share it, as the
    // canvas has the window's aspect (their product would be an area).
    return static_cast<int>(std::min(x, y) * 100 + 0.5);
}

Box resetSelection(int windowW, int windowH, int targetW, int targetH)
{
    // An odd spare pixel goes to the left: window 101 and target 50 leave 26 on the left and 25 on
    // the right.
    const int left = (windowW - targetW + 1) / 2;
    const int top = (windowH - targetH + 1) / 2;
    return Box{left, top, left + targetW, top + targetH};
}

bool isCorner(Handle handle)
{
    return handle == Handle::TopLeft || handle == Handle::TopRight || handle == Handle::BottomRight
        || handle == Handle::BottomLeft;
}

Box dragged(const Box& start, Handle handle, int dx, int dy, double ratio, int minSize)
{
    // dx and dy are totals since the drag began, not steps since the last call.
    Box r = start;
    const bool left = handle == Handle::TopLeft || handle == Handle::BottomLeft || handle == Handle::Left;
    const bool right = handle == Handle::TopRight || handle == Handle::BottomRight || handle == Handle::Right;
    const bool top = handle == Handle::TopLeft || handle == Handle::TopRight || handle == Handle::Top;
    const bool bottom = handle == Handle::BottomLeft || handle == Handle::BottomRight || handle == Handle::Bottom;
    if (handle == Handle::Middle) {
        return Box{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    }
    // The moving side stops minSize before its opposite: left 10, right 50, dx 60 and minSize 8
    // give 42, not 70.
    if (left)
        r.left = std::min(r.left + dx, r.right - minSize);
    if (right)
        r.right = std::max(r.right + dx, r.left + minSize);
    if (top)
        r.top = std::min(r.top + dy, r.bottom - minSize);
    if (bottom)
        r.bottom = std::max(r.bottom + dy, r.top + minSize);
    // The ratio is restored by growing the short side, never by shrinking, so minSize still holds.
    // At ratio 4:3, 120 x 150 becomes 200 x 150. The result may leave the window.
    if (isCorner(handle) && ratio > 0) {
        const int w = r.width();
        const int h = r.height();
        if (w < h * ratio) {
            const int width = truncated(h * ratio);
            if (left)
                r.left = r.right - width;
            else
                r.right = r.left + width;
        } else if (w > h * ratio) {
            const int height = truncated(w / ratio);
            if (top)
                r.top = r.bottom - height;
            else
                r.bottom = r.top + height;
        }
    }
    return r;
}

Box afterMove(Box box, int windowW, int windowH)
{
    const int w = box.width();
    const int h = box.height();
    // Far sides are corrected before near ones, so a box larger than the window ends at 1 and
    // sticks out on the right or bottom.
    if (box.right > windowW - 1)
        box = Box{windowW - 1 - w, box.top, windowW - 1, box.bottom};
    if (box.left < 1)
        box = Box{1, box.top, 1 + w, box.bottom};
    if (box.bottom > windowH - 1)
        box = Box{box.left, windowH - 1 - h, box.right, windowH - 1};
    if (box.top < 1)
        box = Box{box.left, 1, box.right, 1 + h};
    return box;
}

Box afterCornerDrag(Box box, double ratio, int windowW, int windowH)
{
    const int maxX = windowW - 1;
    const int maxY = windowH - 1;
    // The inner max keeps the upper bound from falling below 1 in a tiny window, as std::clamp
    // requires ordered bounds.
    box.left = std::clamp(box.left, 1, std::max(1, maxX));
    box.right = std::clamp(box.right, 1, std::max(1, maxX));
    box.top = std::clamp(box.top, 1, std::max(1, maxY));
    box.bottom = std::clamp(box.bottom, 1, std::max(1, maxY));
    if (ratio <= 0 || box.height() <= 0)
        return box;
    const int w = box.width();
    const int h = box.height();
    if (w < h * ratio) {
        const int width = truncated(h * ratio);
        // Growth is tried to the right, then to the left. In a window 200 wide, height 120 at
        // ratio 2 wants width 240, which fits neither way; the box then spans 1 to 199 and its
        // height becomes 99.
        if (box.left + width <= maxX) {
            box.right = box.left + width;
        } else if (box.right - width >= 1) {
            box.left = box.right - width;
        } else {
            box.left = 1;
            box.right = maxX;
            box.bottom = box.top + truncated(box.width() / ratio);
        }
    } else if (w > h * ratio) {
        const int height = truncated(w / ratio);
        if (box.top + height <= maxY) {
            box.bottom = box.top + height;
        } else if (box.bottom - height >= 1) {
            box.top = box.bottom - height;
        } else {
            box.top = 1;
            box.bottom = maxY;
            box.right = box.left + truncated(box.height() * ratio);
        }
    }
    return box;
}

CapturePlan capturePlan(const Box& selection, const Canvas& canvas, const View& view, int ox, int oy, int windowW,
    int windowH, int pw, int ph, int tw, int th)
{
    CapturePlan plan;
    // Set before the early returns, so a plan that draws nothing still carries the full target.
    plan.target = Box{0, 0, tw, th};
    if (selection.width() <= 0 || selection.height() <= 0 || windowW <= 0 || windowH <= 0 || pw <= 0 || ph <= 0)
        return plan;
    const double sx = static_cast<double>(view.vw) / windowW;
    const double sy = static_cast<double>(view.vh) / windowH;
    const double kx = static_cast<double>(tw) / selection.width();
    const double ky = static_cast<double>(th) / selection.height();
    // Window to picture: scale, add the scroll origin, subtract the picture's place on the canvas.
    // With sx 1.5, left 40, ox 50 and x0 0 this gives 110. A negative result lies in the white
    // margin.
    double left = static_cast<int>(sx * selection.left + ox - canvas.x0);
    double top = static_cast<int>(sy * selection.top + oy - canvas.y0);
    double width = static_cast<int>(sx * selection.width());
    double height = static_cast<int>(sy * selection.height());
    int targetLeft = 0;
    int targetTop = 0;
    int targetW = tw;
    int targetH = th;

    // The white margins of the canvas are cut away, the target with them.
    if (left < 0) {
        // Dividing by sx returns to window pixels and kx leads on to target pixels: left -30, sx
        // 1.5 and kx 2 cut 40 target pixels.
        const int cut = roundHalf(-left / sx * kx);
        targetLeft += cut;
        targetW -= cut;
        width -= -left;
        left = 0;
    }
    if (width > pw) {
        targetW -= roundHalf((width - pw) / sx * kx);
        width = pw;
    }
    if (top < 0) {
        const int cut = roundHalf(-top / sy * ky);
        targetTop += cut;
        targetH -= cut;
        height -= -top;
        top = 0;
    }
    if (height > ph) {
        targetH -= roundHalf((height - ph) / sy * ky);
        height = ph;
    }
    if (width <= 0 || height <= 0)
        return plan;
    // The width may fit the picture and still overrun it from this left. With pw 400, left 350 and
    // width 100, 50 remain, and the target width is computed anew from those.
    if (roundHalf(left + width) > pw) {
        targetW = roundHalf((pw - left) / sx * kx);
        width = pw - left;
    }
    if (roundHalf(top + height) > ph) {
        targetH = roundHalf((ph - top) / sy * ky);
        height = ph - top;
    }
    plan.srcLeft = left;
    plan.srcTop = top;
    plan.srcWidth = width;
    plan.srcHeight = height;
    plan.target = Box{targetLeft, targetTop, targetLeft + targetW, targetTop + targetH};
    // A selection wholly right of or below the picture has a negative size after the last trims,
    // so the sizes are tested again.
    plan.draw = targetW >= 1 && targetH >= 1 && width > 0 && height > 0;
    return plan;
}

} // namespace sundrix::ui::selarea
