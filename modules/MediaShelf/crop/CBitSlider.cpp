/*
 * Draws a horizontal slider from keyed pictures and turns mouse positions into values. ThumbRect
 * maps the value to a place and ValueAt maps a place back, both over the same travel, the width
 * less the thumb's. Press, move and release share the base class's slider-down state as the sign
 * of a drag. While the channel or the thumb picture is missing, painting and mouse events go to
 * QSlider.
 */
#include "modules/MediaShelf/crop/CBitSlider.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace mediashelf {

namespace {

// The skin's pictures show the ground through magenta.
QImage keyedOnMagenta(const QImage& picture)
{
    if (picture.isNull())
        return {};
    // The conversion gives every pixel an alpha byte and leaves the caller's picture alone. The
    // comparison below ignores alpha, and a match becomes fully transparent.
    QImage keyed = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < keyed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x)
            if ((line[x] & 0xFFFFFF) == 0xFF00FF)
                line[x] = 0;
    }
    return keyed;
}

// A channel picture across width: its ends kept, its middle stretched.
void drawChannel(QPainter& painter, const QImage& channel, const QRect& to)
{
    if (to.width() <= 0)
        return;
    // Each end is half the height wide, so round ends keep their shape. A channel of 100 by 12 has
    // ends of 6; a target of 12 or less has no room for a middle and gets the whole picture
    // squeezed in.
    const int end = std::min(channel.height() / 2, channel.width() / 2);
    if (to.width() <= 2 * end) {
        painter.drawImage(to, channel);
        return;
    }
    const int h = to.height();
    painter.drawImage(QRect(to.left(), to.top(), end, h), channel, QRect(0, 0, end, channel.height()));
    painter.drawImage(QRect(to.left() + end, to.top(), to.width() - 2 * end, h), channel,
        QRect(end, 0, channel.width() - 2 * end, channel.height()));
    painter.drawImage(
        QRect(to.right() - end + 1, to.top(), end, h), channel, QRect(channel.width() - end, 0, end, channel.height()));
}

} // namespace

CBitSlider::CBitSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
    , m_cursor(Qt::PointingHandCursor)
    , m_dragCursor(Qt::PointingHandCursor)
{
    setCursor(m_cursor);
}

void CBitSlider::SetBitmapChannel(const QImage& channel, const QImage& active)
{
    m_channel = keyedOnMagenta(channel);
    // Without an active picture both parts of the channel look alike.
    m_active = keyedOnMagenta(active.isNull() ? channel : active);
    update();
}

void CBitSlider::SetBitmapThumb(const QImage& thumb)
{
    m_thumb = keyedOnMagenta(thumb);
    update();
}

void CBitSlider::SetCursors(const QCursor& normal, const QCursor& dragging)
{
    m_cursor = normal;
    m_dragCursor = dragging;
    setCursor(isSliderDown() ? m_dragCursor : m_cursor);
}

QRect CBitSlider::ThumbRect() const
{
    const QSize thumb = m_thumb.isNull() ? QSize(11, 11) : m_thumb.size();
    const int travel = std::max(0, width() - thumb.width());
    const int span = maximum() - minimum();
    // With a width of 211, a thumb of 11 and a range of 0 to 100, the travel is 200 and value 25
    // stands at x = 50. The wide product cannot overflow for large ranges, and an empty range puts
    // the thumb at 0.
    const int x = span > 0 ? static_cast<int>(static_cast<long long>(value() - minimum()) * travel / span) : 0;
    return QRect(QPoint(x, (height() - thumb.height()) / 2), thumb);
}

int CBitSlider::ValueAt(int x) const
{
    const int thumb = m_thumb.isNull() ? 11 : m_thumb.width();
    // At least 1, since it is the divisor below.
    const int travel = std::max(1, width() - thumb);
    // Half the thumb is taken off so that its middle lands under the mouse: in the same slider x =
    // 55 gives 50 along and value 25. The clamp keeps a drag beyond the widget at the nearer end.
    const int along = std::clamp(x - thumb / 2, 0, travel);
    return minimum() + static_cast<int>(static_cast<long long>(along) * (maximum() - minimum()) / travel);
}

void CBitSlider::paintEvent(QPaintEvent* event)
{
    if (!IsSkinned()) {
        QSlider::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect thumb = ThumbRect();
    const int channelHeight = std::min(height(), m_channel.height());
    const QRect channel(0, (height() - channelHeight) / 2, width(), channelHeight);
    drawChannel(painter, m_channel, channel);
    // The channel up to the thumb's middle shows how far the zoom went.
    painter.save();
    // Clipping, rather than a narrower target, keeps the active picture in line with the channel
    // beneath it. The clip must be gone before the thumb is drawn, or its right half would be cut
    // off.
    painter.setClipRect(QRect(0, 0, thumb.center().x() + 1, height()));
    drawChannel(painter, m_active, channel);
    painter.restore();
    painter.drawImage(thumb.topLeft(), m_thumb);
}

void CBitSlider::mousePressEvent(QMouseEvent* event)
{
    if (!IsSkinned() || event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    // Set before the value changes, since mouseMoveEvent follows the mouse only while the slider
    // is down.
    setSliderDown(true);
    setCursor(m_dragCursor);
    setValue(ValueAt(event->position().toPoint().x()));
    event->accept();
}

void CBitSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!IsSkinned()) {
        QSlider::mouseMoveEvent(event);
        return;
    }
    if (isSliderDown())
        setValue(ValueAt(event->position().toPoint().x()));
    event->accept();
}

void CBitSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!IsSkinned()) {
        QSlider::mouseReleaseEvent(event);
        return;
    }
    if (isSliderDown()) {
        // The last value is set before the slider is let go, so whoever hears sliderReleased finds
        // it in place.
        setValue(ValueAt(event->position().toPoint().x()));
        setSliderDown(false);
        setCursor(m_cursor);
    }
    event->accept();
}

} // namespace mediashelf
