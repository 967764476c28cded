/*
 * Draws a picture into a small grey tile for use as a list icon. makeThumbnailIcon turns away null
 * or oversized input, asks noDistortionSize for the size that fits the inner box, centres the
 * picture there and then draws the bevel lines around it. No state is kept between calls.
 */
#include "datamodel/ui/ThumbnailIcon.h"

#include <QPainter>
#include <algorithm>

namespace sundrix::ui {

namespace {

constexpr int kTile = 32;
constexpr int kRoom = 28;
constexpr int kLargest = 0x4FFF;

} // namespace

QSize noDistortionSize(QSize size, QSize box, bool shrinkOnly)
{
    // A side of zero or less ends here, which keeps the divisions by size below from dividing by
    // zero.
    if (size.isEmpty() || box.isEmpty())
        return QSize(0, 0);
    if (shrinkOnly && size.width() <= box.width() && size.height() <= box.height())
        return size;
    // Integer arithmetic, so equal inputs give equal sizes everywhere.
    const long long byWidth = static_cast<long long>(box.width()) * size.height();
    // Comparing the cross products tells which side limits the fit. For 640 x 480 in 28 x 28 they
    // are 13440 and 17920, so the width limits and the result is 28 x 21.
    const long long byHeight = static_cast<long long>(box.height()) * size.width();
    QSize fitted;
    if (byWidth <= byHeight)
        fitted = QSize(box.width(), static_cast<int>(byWidth / size.width()));
    else
        fitted = QSize(static_cast<int>(byHeight / size.height()), box.height());
    // Long thin pictures can round to 0: 1000 x 3 in 28 x 28 gives a height of 84 / 1000 = 0,
    // raised to 1 here.
    return fitted.expandedTo(QSize(1, 1));
}

QImage makeThumbnailIcon(const QImage& picture, QSize original)
{
    if (picture.isNull() || original.width() > kLargest || original.height() > kLargest)
        return QImage();
    QImage tile(kTile, kTile, QImage::Format_RGB32);
    tile.fill(QColor(0xC0, 0xC0, 0xC0));
    // The box of 28 leaves at least 2 pixels on each side of the tile, enough for the dark line at
    // x - 1 and the tile's own edge.
    const QSize fitted = noDistortionSize(original.isEmpty() ? picture.size() : original, QSize(kRoom, kRoom), true);
    const int x = (kTile - fitted.width()) / 2;
    const int y = (kTile - fitted.height()) / 2;
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // One pixel short of the fitted size, so the white lines at right and bottom lie beside the
    // picture instead of over it.
    const QRect place(x, y, std::max(1, fitted.width() - 1), std::max(1, fitted.height() - 1));
    painter.drawImage(place, picture);
    // A raised frame: light top-left of the tile and bottom-right of the
    // picture, dark bottom-right of the tile and top-left of the picture.
    const int right = x + fitted.width() - 1;
    const int bottom = y + fitted.height() - 1;
    painter.setPen(Qt::white);
    painter.drawLine(0, 0, kTile - 1, 0);
    painter.drawLine(0, 0, 0, kTile - 1);
    painter.drawLine(right, y, right, bottom);
    painter.drawLine(x, bottom, right, bottom);
    painter.setPen(Qt::black);
    painter.drawLine(0, kTile - 1, kTile - 1, kTile - 1);
    painter.drawLine(kTile - 1, 0, kTile - 1, kTile - 1);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.drawLine(x - 1, y - 1, right, y - 1);
    painter.drawLine(x - 1, y - 1, x - 1, bottom);
    return tile;
}

} // namespace sundrix::ui
