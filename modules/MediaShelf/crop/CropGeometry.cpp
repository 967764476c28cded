/*
 * Does the arithmetic of the crop window on plain numbers, without state of its own. The picture
 * lies on a canvas with the view's proportions; the zoom picks how large a window of that canvas
 * is shown, and a scroll position per axis picks where the window starts. CutUnderCrop then leads
 * the crop rectangle back through window and canvas to picture pixels. The remaining functions
 * keep the crop rectangle inside the image area while it is reset, fitted or dragged.
 */
#include "modules/MediaShelf/crop/CropGeometry.h"

#include "compat/trellis/TrellisDraw.h"

#include <algorithm>
#include <cmath>

namespace mediashelf {

namespace {

// Rounds halves up from zero on. The cast cuts towards zero, so a negative value is not rounded
// this way: -1.2 gives 0.
int nearest(double x)
{
    return static_cast<int>(x + 0.5);
}

// Reads the digits after leading blanks and stops at the first other character. No digits give 0,
// which IsCropTarget takes as no size.
int leadingInt(const std::u16string& text)
{
    long long value = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool digits = false;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        digits = true;
        value = value * 10 + (text[i] - u'0');
        // Screens are far smaller; anything larger is no size.
        if (value > 100000)
            return 0;
    }
    return digits ? static_cast<int>(value) : 0;
}

} // namespace

// "240 x 320 px" gives 240 and 320: the height is read after the blanks behind the x and ends at
// the next blank. A missing half becomes 0.
CropSize ParseTargetSize(const std::u16string& text)
{
    CropSize size;
    const auto x = text.find(u'x');
    if (x == std::u16string::npos)
        return size;
    size.width = leadingInt(text.substr(0, x));
    std::u16string rest = text.substr(x + 1);
    rest.erase(0, rest.find_first_not_of(u' ') == std::u16string::npos ? rest.size() : rest.find_first_not_of(u' '));
    size.height = leadingInt(rest.substr(0, rest.find(u' ')));
    return size;
}

bool IsCropTarget(const CropSize& target)
{
    return target.width > 0 && target.height > 0;
}

CropRect ImageArea(int viewWidth, int viewHeight)
{
    return {2, 2, viewWidth - 1, viewHeight - 1};
}

// Works in two passes. The first only moves the rectangle and keeps its size; the second shrinks
// it if it still touches an edge, which happens when it is too large for the area. Edges must lie
// strictly inside, with 6 pixels kept at the sides and 1 at top and bottom. In an area from 2 to
// 299, a rectangle from -3 to 97 moves to 8 to 108.
CropRect FitCropRect(CropRect r, const CropRect& a)
{
    const auto moveTo = [&r](int left, int top) {
        const int w = r.width(), h = r.height();
        r = {left, top, left + w, top + h};
    };
    if (r.left <= a.left)
        moveTo(a.left + 6, r.top);
    if (r.right >= a.right)
        moveTo(a.right - 6 - r.width(), r.top);
    if (r.top <= a.top)
        moveTo(r.left, a.top + 1);
    if (r.bottom >= a.bottom)
        moveTo(r.left, a.bottom - 1 - r.height());
    int w = r.right - r.left - 1;
    int h = r.bottom - r.top - 2;
    // The new w and h are used only in the branches below, so a rectangle that already fits keeps
    // its size.
    GetNoDistortionSize(a.right - a.left - 2, a.bottom - a.top - 2, w, h, FALSE);
    const auto vertical = [&] {
        if (r.top <= a.top) {
            r.top = a.top + 1;
            r.bottom = r.top + h;
        } else if (r.bottom >= a.bottom) {
            r.bottom = a.bottom - 1;
            r.top = r.bottom - h;
        } else {
            // Even where the height fits, the bottom follows h, so that both sides keep the
            // proportions just worked out.
            r.bottom = r.top + h;
        }
    };
    if (r.left <= a.left) {
        r.left = a.left + 6;
        r.right = r.left + w;
        vertical();
    } else if (r.right >= a.right) {
        r.right = a.right - 6;
        r.left = r.right - w;
        vertical();
    } else if (r.top <= a.top || r.bottom >= a.bottom) {
        vertical();
        r.right = r.left + w;
    }
    return r;
}

CropRect ResetCropRect(int viewWidth, int viewHeight, const CropSize& target)
{
    CropRect r;
    r.left = static_cast<int>((viewWidth - target.width) * 0.5);
    r.top = static_cast<int>((viewHeight - target.height) * 0.5);
    r.right = r.left + target.width;
    r.bottom = r.top + target.height;
    // A move leaves the width as it was, so a different width afterwards means that the fit shrank
    // the rectangle.
    const int oldWidth = r.width();
    r = FitCropRect(r, ImageArea(viewWidth, viewHeight));
    const int newWidth = r.width();
    // A rectangle the fit made narrower is centred on the view: moved by
    // half the lost width from where the fit put it, it would leave the
    // picture.
    if (newWidth != oldWidth) {
        r.left = static_cast<int>((viewWidth - newWidth) * 0.5);
        r.right = r.left + newWidth;
    }
    return r;
}

// Position 0 gives 1.0, the whole canvas, and 99 gives 0.01, nearly down to the view's size. The
// fraction never reaches 0.
double ZoomFraction(int sliderPosition)
{
    return (100 - std::clamp(sliderPosition, 0, 99)) * 0.01;
}

// Widens the picture's shorter direction until the canvas has the view's proportions, and centres
// the picture in it. A picture of 1600 by 600 in a view of 400 by 300 gets a canvas of 1600 by
// 1200 with offsetY 300. The canvas is never smaller than the view, so a small picture is not
// enlarged.
Canvas CanvasFor(int pw, int ph, int vw, int vh)
{
    Canvas c;
    if (pw <= 0 || ph <= 0 || vw <= 0 || vh <= 0)
        return c;
    const double view = double(vw) / vh;
    if (double(pw) / ph >= view) {
        c.width = std::max(pw, vw);
        c.height = nearest(c.width / view);
        c.offsetX = pw < vw ? static_cast<int>((vw - pw + 1) * 0.5) : 0;
        c.offsetY = static_cast<int>((c.height - ph + 1) * 0.5);
    } else {
        c.height = std::max(ph, vh);
        c.width = nearest(c.height * view);
        c.offsetY = ph < vh ? static_cast<int>((vh - ph + 1) * 0.5) : 0;
        c.offsetX = static_cast<int>((c.width - pw + 1) * 0.5);
    }
    return c;
}

VisibleWindow VisibleWindowFor(const Canvas& c, int vw, int vh, double zoom)
{
    VisibleWindow v;
    // The window shrinks in a straight line from the canvas to the view. For a canvas of 1600 by
    // 1200, a view of 400 by 300 and zoom 0.5 it is 1000 by 750. A canvas that does not exceed the
    // view in both directions is shown whole.
    if (c.width > vw && c.height > vh) {
        v.windowWidth = nearest((c.width - vw) * zoom + vw);
        v.windowHeight = nearest((c.height - vh) * zoom + vh);
        v.viewportWidth = std::min(v.windowWidth, vw);
        v.viewportHeight = std::min(v.windowHeight, vh);
    } else {
        v.windowWidth = v.viewportWidth = c.width;
        v.windowHeight = v.viewportHeight = c.height;
    }
    if (v.windowWidth <= 0 || v.windowHeight <= 0)
        return v;
    // The exact comparison holds because ZoomFraction makes its last step as 1 * 0.01. The formula
    // below would stop short of 100 here, as the window is still slightly larger than the view.
    if (zoom == 0.01) {
        v.zoomPercent = 100;
        return v;
    }
    v.zoomPercent = nearest(std::min(1.0, double(v.viewportWidth + 3) / v.windowWidth)
        * std::min(1.0, double(v.viewportHeight + 2) / v.windowHeight) * 100);
    return v;
}

namespace {

// q of the zoom steps: the client size over the image area's middle.
int middleRatio(int clientSize, int areaLow, int areaHigh)
{
    // The division is between integers: a client size of 300 and an area from 2 to 299 give the
    // middle 150 and the ratio 2.
    const int middle = areaLow + (areaHigh - areaLow) / 2;
    return middle > 0 ? clientSize / middle : 0;
}

} // namespace

// The scroll range grows with the zoom, and centre, a fraction of the canvas, is what stays put
// when it changes. At slider position 50 with centre 0.5 and ratio 2, the position is 51 * 0.5 -
// 0.5 = 25.
ZoomAxis ZoomAxisFor(int sliderPosition, double centre, int clientSize, int areaLow, int areaHigh)
{
    ZoomAxis axis;
    axis.maximum = std::clamp(sliderPosition, 0, 99);
    axis.centre = centre;
    const int q = middleRatio(clientSize, areaLow, areaHigh);
    // A window smaller than twice its middle has no half page to keep.
    const double half = q > 0 ? 1.0 / q : 0.0;
    // Never past the end: a window origin beyond the canvas would show what
    // is not there.
    axis.position = std::clamp((axis.maximum + 1) * centre - half, 0.0, static_cast<double>(axis.maximum));
    return axis;
}

// Reverses ZoomAxisFor where that did not clamp: position 25 of 50 with ratio 2 gives (0.5 + 25) /
// 51 = 0.5. Both must use the same half page, or the picture would drift with each zoom step.
double CentreOf(double position, int maximum, int clientSize, int areaLow, int areaHigh)
{
    const int q = middleRatio(clientSize, areaLow, areaHigh);
    return ((q > 0 ? 1.0 / q : 0.0) + position) / (maximum + 1);
}

double PannedPosition(double position, int maximum, int mouseMove, int zoomPercent)
{
    // A third of the mouse's way, cut towards zero: 3 pixels do nothing and 10 make 3 steps. The
    // step is subtracted, so the picture follows the mouse, from position 25 to 22.
    const int step = zoomPercent == 0 ? 0 : static_cast<int>(mouseMove * 0.33);
    if (step == 0)
        return position;
    return std::min(std::max(0.0, position - step), static_cast<double>(maximum));
}

// Touching an edge is enough to scroll. A crop rectangle that touches both opposite edges scrolls
// left or up, as those are tested first.
ScrollStep EdgeScrollStep(const CropRect& crop, const CropRect& area)
{
    ScrollStep step;
    if (crop.left <= area.left)
        step.dx = -1;
    else if (crop.right >= area.right)
        step.dx = 1;
    if (crop.top <= area.top)
        step.dy = -1;
    else if (crop.bottom >= area.bottom)
        step.dy = 1;
    return step;
}

double SteppedPosition(double position, int maximum, int step)
{
    return std::min(std::max(0.0, position + step), static_cast<double>(std::max(maximum, 0)));
}

// The last position puts the window flush with the canvas's end. With a canvas of 1600, a window
// of 1000 and position 25 of 50 the origin is 300. A maximum of 0 has nothing to scroll and would
// divide by zero.
int WindowOrigin(int canvasSize, int windowSize, double position, int maximum)
{
    const double fraction = maximum == 0 ? 0.0 : position / maximum;
    return nearest((canvasSize - windowSize) * fraction);
}

CropCut CutUnderCrop(const CropRect& crop, const Canvas& canvas, const VisibleWindow& shown, int gx, int gy, int vw,
    int vh, int pw, int ph, const CropSize& output)
{
    CropCut cut;
    cut.destination = {0, 0, output.width, output.height};
    if (crop.width() <= 0 || crop.height() <= 0 || vw <= 0 || vh <= 0 || pw <= 0 || ph <= 0)
        return cut;
    // sx and sy are canvas pixels per view pixel, kx and ky output pixels per view pixel. A
    // picture length divided by sx and multiplied by kx is therefore a length in the output.
    const double sx = double(shown.windowWidth) / vw, sy = double(shown.windowHeight) / vh;
    const double kx = double(output.width) / crop.width(), ky = double(output.height) / crop.height();
    if (sx <= 0 || sy <= 0)
        return cut;
    double x0 = static_cast<int>(crop.left * sx + gx - canvas.offsetX);
    double y0 = static_cast<int>(crop.top * sy + gy - canvas.offsetY);
    double w0 = static_cast<int>(crop.width() * sx);
    double h0 = static_cast<int>(crop.height() * sy);
    int dl = 0, dt = 0, dw = output.width, dh = output.height;
    // Where the crop reaches over the picture's edge, source and destination are cut by the same
    // piece, so the scale stays and that part of the output is left free. With sy 2.5 and ky 2, y0
    // = -50 takes 50 from h0 and moves the destination down by 40.
    if (x0 < 0) {
        w0 += x0;
        dl = nearest(-x0 / sx * kx);
        dw -= dl;
        x0 = 0;
    }
    if (y0 < 0) {
        h0 += y0;
        dt = nearest(-y0 / sy * ky);
        dh -= dt;
        y0 = 0;
    }
    if (w0 > pw) {
        dw -= nearest((w0 - pw) / sx * kx);
        w0 = pw;
    }
    if (h0 > ph) {
        dh -= nearest((h0 - ph) / sy * ky);
        h0 = ph;
    }
    if (w0 <= 0 || h0 <= 0)
        return cut;
    // The size alone may fit while the start pushes it over the far edge. The destination is
    // worked out afresh from what is left, which also replaces the subtraction made above.
    if (nearest(x0 + w0) > pw) {
        w0 = static_cast<int>(pw - x0);
        dw = nearest(w0 / sx * kx);
    }
    if (nearest(y0 + h0) > ph) {
        h0 = static_cast<int>(ph - y0);
        dh = nearest(h0 / sy * ky);
    }
    if (dw <= 0 || dh <= 0 || w0 <= 0 || h0 <= 0)
        return cut;
    cut.x = static_cast<int>(x0);
    cut.y = static_cast<int>(y0);
    cut.width = static_cast<int>(w0);
    cut.height = static_cast<int>(h0);
    cut.destination = {dl, dt, dl + dw, dt + dh};
    // Set only here, so each early return leaves the flag as it was built and the destination as
    // the whole output.
    cut.drawn = true;
    return cut;
}

CropSize WholePictureSize(int pw, int ph, const CropSize& target)
{
    if (pw <= 0 || ph <= 0)
        return {};
    if (!IsCropTarget(target))
        return {pw, ph};
    // The target is turned to suit the picture: for a portrait picture, 320 by 240 becomes bounds
    // of 240 by 320. A square picture counts as landscape.
    const int smaller = std::min(target.width, target.height), larger = std::max(target.width, target.height);
    const bool portrait = pw < ph;
    CropSize size{pw, ph};
    GetNoDistortionSize(portrait ? smaller : larger, portrait ? larger : smaller, size.width, size.height, TRUE);
    return size;
}

// Restores the proportion a, width over height, after a corner was dragged. The edges are first
// pulled inside the area, then the side that is too short grows from the dragged corner, while the
// opposite corner stays. A corner dragged past its opposite leaves no size, and the rectangle
// returns with only its edges pulled in.
CropRect DragCorner(CropRect r, CropCorner corner, double a, const CropRect& area)
{
    r.left = r.left <= area.left ? area.left + 1 : r.left;
    r.right = r.right >= area.right ? area.right - 1 : r.right;
    r.top = r.top <= area.top ? area.top + 1 : r.top;
    r.bottom = r.bottom >= area.bottom ? area.bottom - 1 : r.bottom;
    const int w = r.width(), h = r.height();
    if (w <= 0 || h <= 0 || a <= 0)
        return r;
    const double ratio = double(w) / h;
    const int byHeight = static_cast<int>(h * a), byWidth = static_cast<int>(w / a);
    const bool left = corner == CropCorner::TopLeft || corner == CropCorner::BottomLeft;
    const bool top = corner == CropCorner::TopLeft || corner == CropCorner::TopRight;
    // The width follows the height, or the height the width; where that
    // leaves the area, the edge stops inside and the other side follows the
    // size it stopped at.
    const auto followWidth = [&] {
        const int height = static_cast<int>(r.width() / a);
        if (top)
            r.top = r.bottom - height;
        else
            r.bottom = r.top + height;
    };
    const auto followHeight = [&] {
        const int width = static_cast<int>(r.height() * a);
        if (left)
            r.left = r.right - width;
        else
            r.right = r.left + width;
    };
    const auto setWidth = [&] {
        if (left) {
            r.left = r.right - byHeight;
            if (r.left <= area.left) {
                r.left = area.left + 1;
                followWidth();
            }
        } else {
            r.right = r.left + byHeight;
            if (r.right >= area.right) {
                r.right = area.right - 1;
                followWidth();
            }
        }
    };
    const auto setHeight = [&] {
        if (top) {
            r.top = r.bottom - byWidth;
            if (r.top <= area.top) {
                r.top = area.top + 1;
                followHeight();
            }
        } else {
            r.bottom = r.top + byWidth;
            if (r.bottom >= area.bottom) {
                r.bottom = area.bottom - 1;
                followHeight();
            }
        }
    };
    // With a = 1.5, a 100 by 100 rectangle from 10, 10 dragged at the bottom right is too narrow
    // and widens to 150. If the area ends at 150, the right edge stops at 149, and the width of
    // 139 brings the height down to 92.
    if (ratio < a)
        setWidth();
    else if (ratio > a)
        setHeight();
    return r;
}

} // namespace mediashelf
