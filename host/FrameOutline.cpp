#include "host/FrameOutline.h"

#include <QPainter>

namespace host {

QImage composeOutline(const QImage& skin, const layout::OutlinePlan& plan, int resizeW, int resizeH)
{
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
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QRegion region;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < image.width()) {
            while (x < image.width() && (line[x] & 0xFFFFFF) == 0)
                ++x;
            const int start = x;
            while (x < image.width() && (line[x] & 0xFFFFFF) != 0)
                ++x;
            if (x > start)
                region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}

} // namespace host
