/*
 * Paints a tile in layers from back to front: white ground, shadow, light border, picture, and the
 * missing mark on top. PhotoTileRect alone decides the place, and MakePhotoTile builds the frame
 * outward from that rectangle. Nothing is kept between calls.
 */
#include "modules/MediaShelf/view/PhotoTile.h"

#include "compat/trellis/TrellisDraw.h"

#include <QPainter>

namespace mediashelf {

QRect PhotoTileRect(QSize picture, int cell)
{
    const int room = cell - 2 * kTileFrame;
    int width = picture.width();
    int height = picture.height();
    if (width <= 0 || height <= 0 || room <= 0)
        return {};
    // A 400 x 200 picture in a cell of 100 has a room of 94: it is fitted to 94 x 47 and placed at
    // (3, 26).
    GetNoDistortionSize(room, room, width, height, FALSE);
    width = std::max(width, 1);
    height = std::max(height, 1);
    return {(cell - width) / 2, (cell - height) / 2, width, height};
}

QImage MakePhotoTile(const QImage& picture, int cell, TileSource source)
{
    QImage tile(cell, cell, QImage::Format_RGB32);
    tile.fill(Qt::white);
    if (cell <= 2 * kTileFrame || (picture.isNull() && source == TileSource::Present))
        return tile;
    QPainter painter(&tile);
    if (!picture.isNull()) {
        const QRect place = PhotoTileRect(picture.size(), cell);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The frame: a light line around the picture and a shadow below and
        // to its right.
        painter.fillRect(place.adjusted(1, 1, kTileFrame, kTileFrame), QColor(0xB8, 0xB8, 0xB8));
        // Leaves a two-pixel strip of the shadow in view at the right and bottom. Drawn before the
        // shadow, the border would lose its lower right part.
        painter.fillRect(place.adjusted(-1, -1, 1, 1), QColor(0xE0, 0xE0, 0xE0));
        if (source == TileSource::Missing)
            painter.setOpacity(100.0 / 255.0);
        painter.drawImage(place, picture);
    }
    if (source == TileSource::Missing) {
        // The mark: a red circle with a bar, centred on the tile.
        painter.setOpacity(1.0);
        painter.setRenderHint(QPainter::Antialiasing);
        // A cell of 100 gives a 25-pixel mark at (37, 37) with a pen of 3; small cells stop at 8
        // pixels and a pen of 2.
        const int size = std::max(cell / 4, 8);
        const QRect mark((cell - size) / 2, (cell - size) / 2, size, size);
        painter.setPen(QPen(QColor(0xD0, 0x20, 0x20), std::max(size / 8, 2)));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(mark);
        painter.drawLine(mark.topLeft() + QPoint(size / 5, size / 5), mark.bottomRight() - QPoint(size / 5, size / 5));
    }
    return tile;
}

} // namespace mediashelf
