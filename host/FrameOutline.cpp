/*
 * Turns an outline plan into the window's shape, where black pixels lie outside the window.
 * composeOutline draws the whole picture and nonBlackRegion reads a shape from pixels.
 * outlineRegion gets the same shape from rectangles and the four corner pictures, and falls back
 * on drawing where that shortcut might differ. The shortcut counts the fill as inside, so
 * kOutlineFill must not be black.
 */
#include "host/FrameOutline.h"

#include <algorithm>

#include <QPainter>

namespace host {

QImage composeOutline(const QImage& skin, const layout::OutlinePlan& plan, int resizeW, int resizeH)
{
    // At least one pixel each way, because a QImage without size is null and cannot be painted on.
    QImage picture(std::max(plan.width, 1), std::max(plan.height, 1), QImage::Format_RGB32);
    if (plan.plain) {
        picture.fill(kOutlineFill);
        return picture;
    }
    picture.fill(Qt::black);
    QPainter painter(&picture);
    const layout::Rect& in = plan.inner;
    painter.fillRect(QRect(in.left, in.top, in.right - in.left, in.bottom - in.top), QColor::fromRgb(kOutlineFill));
    if (!skin.isNull() && resizeW > 0 && resizeH > 0) {
        const int sw = skin.width();
        const int sh = skin.height();
        const auto corner = [&](layout::Point to, int fromX, int fromY) {
            painter.drawImage(QPoint(to.x, to.y), skin, QRect(fromX, fromY, resizeW, resizeH));
        };
        corner(plan.topLeft, 0, 0);
        corner(plan.topRight, sw - resizeW, 0);
        corner(plan.bottomLeft, 0, sh - resizeH);
        corner(plan.bottomRight, sw - resizeW, sh - resizeH);
    }
    painter.end();
    return picture;
}

QRegion nonBlackRegion(const QImage& picture)
{
    // Four bytes a pixel are needed for the QRgb access below.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QRegion region;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < image.width()) {
            while (x < image.width() && (line[x] & 0xFFFFFF) == 0)
                ++x;
            // Each run of non-black pixels becomes a rectangle one row high. For black, red, red,
            // black, start is 1 and x ends at 3, which gives a width of 2.
            const int start = x;
            while (x < image.width() && (line[x] & 0xFFFFFF) != 0)
                ++x;
            if (x > start)
                region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}

QRegion outlineRegion(const QImage& skin, const layout::OutlinePlan& plan, int resizeW, int resizeH)
{
    // Drawing the picture touches a new window-sized image at every start
    // and resize; only the corners need their pixels looked at.
    const QRect bounds(0, 0, std::max(plan.width, 1), std::max(plan.height, 1));
    if (plan.plain)
        return QRegion(bounds);
    const layout::Rect& in = plan.inner;
    const QRect fill(in.left, in.top, in.right - in.left, in.bottom - in.top);
    const auto drawn = [&] { return nonBlackRegion(composeOutline(skin, plan, resizeW, resizeH)); };
    // A fill without a positive size is left to the painter, so both ways treat it alike.
    if (fill.width() <= 0 || fill.height() <= 0)
        return drawn();
    QRegion region(fill);
    if (!skin.isNull() && resizeW > 0 && resizeH > 0) {
        // Transparent corner pixels let the fill show through, which the skin's pixels alone
        // cannot tell.
        if (skin.hasAlphaChannel())
            return drawn();
        const int sw = skin.width();
        const int sh = skin.height();
        const struct
        {
            layout::Point to;
            QRect from;
        } corners[] = {
            {plan.topLeft, QRect(0, 0, resizeW, resizeH)},
            {plan.topRight, QRect(sw - resizeW, 0, resizeW, resizeH)},
            {plan.bottomLeft, QRect(0, sh - resizeH, resizeW, resizeH)},
            {plan.bottomRight, QRect(sw - resizeW, sh - resizeH, resizeW, resizeH)},
        };
        for (const auto& corner : corners) {
            // QImage::copy fills the part outside the skin with zero pixels, which would wrongly
            // cut the fill away there.
            if (!skin.rect().contains(corner.from))
                return drawn();
        }
        // In drawing order: a later corner covers what an earlier one drew.
        for (const auto& corner : corners) {
            // The whole corner is taken out first, so that its black pixels cut into the fill;
            // then only its non-black pixels come back.
            region -= QRect(corner.to.x, corner.to.y, resizeW, resizeH);
            region += nonBlackRegion(skin.copy(corner.from)).translated(corner.to.x, corner.to.y);
        }
    }
    // Corners can reach past the picture's edge, where the painter would have clipped them.
    return region & bounds;
}

} // namespace host
