#include "modules/MediaShelf/crop/CropGeometry.h"

#include "compat/trellis/TrellisDraw.h"

#include <algorithm>
#include <cmath>

namespace mediashelf {

namespace {

int nearest(double x)
{
    return static_cast<int>(x + 0.5);
}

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
    GetNoDistortionSize(a.right - a.left - 2, a.bottom - a.top - 2, w, h, FALSE);
    const auto vertical = [&] {
        if (r.top <= a.top) {
            r.top = a.top + 1;
            r.bottom = r.top + h;
        } else if (r.bottom >= a.bottom) {
            r.bottom = a.bottom - 1;
            r.top = r.bottom - h;
        } else {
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

double ZoomFraction(int sliderPosition)
{
    return (100 - std::clamp(sliderPosition, 0, 99)) * 0.01;
}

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
    if (zoom == 0.01) {
        v.zoomPercent = 100;
        return v;
    }
    v.zoomPercent = nearest(std::min(1.0, double(v.viewportWidth + 3) / v.windowWidth)
        * std::min(1.0, double(v.viewportHeight + 2) / v.windowHeight) * 100);
    return v;
}

} // namespace mediashelf
