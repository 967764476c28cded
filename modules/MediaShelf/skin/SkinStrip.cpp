/*
 * Cuts one picture into frames by index and draws them, and makes opaque copies of skin pictures.
 * The constructor settles direction, frame size and count; frameRect checks an index against that
 * count, and drawFrame relies on its empty answer.
 */
#include "modules/MediaShelf/skin/SkinStrip.h"

#include <QPainter>

#include <utility>

namespace mediashelf {

QImage opaqueSkinCopy(const QImage& picture, bool keepPlain)
{
    if (picture.isNull())
        return {};
    // RGB32 has no transparency and its top byte is not colour, so the comparison below masks it
    // off.
    QImage plain = picture.convertToFormat(QImage::Format_RGB32);
    if (keepPlain)
        return plain;
    for (int row = 0; row < plain.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(plain.scanLine(row));
        for (int col = 0; col < plain.width(); ++col)
            if ((line[col] & 0xFFFFFF) == kSkinKey)
                line[col] = qRgb(0, 0, 0);
    }
    return plain;
}

SkinStrip::SkinStrip(QImage picture, int frameWidth, int frameHeight)
    : m_picture(std::move(picture))
{
    // A null picture keeps a count of 0, so no index is valid and nothing is divided by a zero
    // size.
    if (m_picture.isNull())
        return;
    m_frameWidth = frameWidth > 0 ? frameWidth : m_picture.width();
    m_frameHeight = frameHeight > 0 ? frameHeight : m_picture.height();
    m_vertical = m_picture.width() < m_picture.height();
    // Whole division drops a partial frame: 110 pixels at 25 each make 4 frames. A square picture
    // runs left to right.
    m_frameCount = m_vertical ? m_picture.height() / m_frameHeight : m_picture.width() / m_frameWidth;
}

SkinStrip::~SkinStrip() = default;

QRect SkinStrip::frameRect(int index) const
{
    if (index < 0 || index >= m_frameCount)
        return {};
    const QPoint origin = m_vertical ? QPoint(0, index * m_frameHeight) : QPoint(index * m_frameWidth, 0);
    return QRect(origin, QSize(m_frameWidth, m_frameHeight));
}

bool SkinStrip::drawFrame(QPainter& painter, int index, QPoint at) const
{
    const QRect source = frameRect(index);
    if (source.isEmpty())
        return false;
    painter.drawImage(at, m_picture, source);
    return true;
}

} // namespace mediashelf
