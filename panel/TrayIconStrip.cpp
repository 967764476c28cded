#include "panel/TrayIconStrip.h"

#include <QPixmap>

namespace panel {

std::array<QIcon, 5> CutTrayIcons(const QImage& strip, const QImage& mask)
{
    std::array<QIcon, 5> icons;
    if (mask.width() < kTrayIconSize || mask.height() < kTrayIconSize || strip.height() < kTrayIconSize)
        return icons;
    // The alpha is written from the mask by hand: a QBitmap mask reads its
    // bits the other way round from a Windows mask, which turned the glyph
    // transparent and its black surround opaque.
    const QImage rgbMask = mask.convertToFormat(QImage::Format_RGB32);
    for (int i = 0; i < static_cast<int>(icons.size()); ++i) {
        if (strip.width() < kTrayIconSize * (i + 1))
            break;
        QImage icon
            = strip.copy(kTrayIconSize * i, 0, kTrayIconSize, kTrayIconSize).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < kTrayIconSize; ++y) {
            for (int x = 0; x < kTrayIconSize; ++x) {
                if ((rgbMask.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu)
                    icon.setPixel(x, y, qRgba(0, 0, 0, 0));
            }
        }
        icons[static_cast<std::size_t>(i)] = QIcon(QPixmap::fromImage(icon));
    }
    return icons;
}

} // namespace panel
