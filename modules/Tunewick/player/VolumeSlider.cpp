/*
 * Draws and runs a horizontal volume control on a Qt widget. The volume is held as a number and
 * the thumb as a pixel position: setting the value or laying out places the thumb from the number,
 * while dragging derives the number from the thumb. Both ends of the travel depend on the widget's
 * width, the thumb picture and the mute area, so a change of size or pictures goes through the
 * layout before the thumb is placed again.
 */
#include "modules/Tunewick/player/VolumeSlider.h"

#include "compat/ui/CImageList.h"

#include <QMouseEvent>
#include <QPainter>

namespace tunewick {

CVolumeSlider::CVolumeSlider(QWidget* parent)
    : CWndT<QWidget>(parent)
{
    // Without tracking, Qt sends moves only while a button is held, and the hover colour and
    // cursor would not follow the pointer.
    setMouseTracking(true);
}

void CVolumeSlider::SetPictures(unsigned thumb, unsigned mute, unsigned before, unsigned after, unsigned background)
{
    const auto keyed = [](unsigned id) { return id ? compat::ui::loadImage(id, COLORREF{0xFF00FF}) : QImage(); };
    m_thumb = keyed(thumb);
    m_mutePicture = keyed(mute);
    m_before = keyed(before);
    m_after = keyed(after);
    m_background = background ? compat::ui::loadImage(background) : QImage();
    // This is 0 when there is no mute picture, and layOut then reserves no mute area. It has to be
    // set before layOut reads it.
    m_muteWidth = m_mutePicture.width() / 2;
    layOut();
}

void CVolumeSlider::layOut()
{
    QRect extent = rect();
    m_muteRect = QRect();
    if (m_muteWidth > 0) {
        m_muteRect = QRect(extent.left(), extent.top(), m_muteWidth, extent.height());
        // Moving the left edge also narrows the rectangle, so the right end stays put: 200 pixels
        // with a mute width of 16 and a thumb 20 wide give ends at 28 and 188.
        extent.setLeft(extent.left() + m_muteWidth);
    }
    const int inset = m_thumb.width() > 0 ? m_thumb.width() / 2 + 2 : 2;
    m_left = extent.left() + inset;
    m_right = extent.left() + extent.width() - inset;
    m_thumbX = (m_left + m_right) / 2;
    valueToThumb();
}

void CVolumeSlider::resizeEvent(QResizeEvent*)
{
    layOut();
}

void CVolumeSlider::valueToThumb()
{
    if (m_left == m_right)
        return;
    m_thumbX = static_cast<int>(static_cast<double>(m_right - m_left) * m_value / kMaximum + m_left);
    update();
}

void CVolumeSlider::thumbToValue()
{
    // Equal ends would divide by zero. With ends 2 and 198 a thumb at 100 gives 32767, yet
    // valueToThumb puts 32768 at 100 too, so SetOwnValue keeps the number it is given instead of
    // reading the pixel back.
    if (m_left == m_right)
        return;
    const double v = static_cast<double>(m_thumbX - m_left) / (m_right - m_left) * kMaximum;
    m_value = static_cast<std::uint32_t>(std::clamp(v, 0.0, static_cast<double>(kMaximum)));
    // Moving the volume always unmutes.
    if (m_mute)
        SetMute(false);
}

void CVolumeSlider::SetOwnValue(std::uint32_t value)
{
    m_value = std::min(value, kMaximum);
    valueToThumb();
}

void CVolumeSlider::SetMute(bool mute)
{
    m_mute = mute;
    update();
}

QRect CVolumeSlider::ThumbRect() const
{
    // A QRect made from two points includes both corners, so the thumb drawn without a picture is
    // 8 by 10 pixels.
    const int w = m_thumb.width();
    if (w <= 0 || m_thumb.height() <= 0)
        return QRect(QPoint(m_thumbX - 4, height() - 5), QPoint(m_thumbX + 3, height() + 4));
    return QRect(m_thumbX - w / 2, height() - m_thumb.height(), w - 2, m_thumb.height());
}

void CVolumeSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    if (m_background.isNull()) {
        painter.fillRect(client, palette().button());
    } else {
        for (int y = 0; y < client.height(); y += m_background.height())
            for (int x = 0; x < client.width(); x += m_background.width())
                painter.drawImage(QPoint(x, y), m_background);
    }
    const QRect thumb = ThumbRect();
    if (m_before.width() > 0) {
        const int y = client.height() / 2 - m_before.height() / 2;
        painter.drawImage(QRect(2, y, std::max(0, thumb.left() - 2), m_before.height()), m_before);
        // Left plus width is the first pixel past the thumb; QRect::right() would be one less.
        const int afterLeft = thumb.left() + thumb.width();
        painter.drawImage(QRect(afterLeft, y, std::max(0, client.width() - 2 - afterLeft), m_after.height()), m_after);
    }
    if (!m_thumb.isNull()) {
        painter.drawImage(thumb.topLeft(), m_thumb);
    } else {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(0xC0, 0x40, 0x40));
        painter.setBrush(m_dragging ? QColor(0xFF, 0xFF, 0x00) : m_hover ? QColor(0xFF, 0, 0) : QColor(0xFF, 0, 0xBF));
        painter.drawRoundedRect(thumb, 3, 3);
    }
}

void CVolumeSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    if (ThumbRect().contains(at)) {
        m_dragging = true;
    } else if (m_muteRect.contains(at)) {
        SetMute(!m_mute);
    } else if (at.x() >= m_left && at.x() <= m_right && at.x() != m_thumbX) {
        // The thumb moves first because thumbToValue takes the volume from its position.
        m_thumbX = at.x();
        m_dragging = true;
        thumbToValue();
    } else {
        return;
    }
    setCursor(Qt::PointingHandCursor);
    update();
}

void CVolumeSlider::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (!m_dragging) {
        const bool hover = ThumbRect().contains(at);
        setCursor(hover || m_muteRect.contains(at) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Repaint only when the hover state flips, not on each move.
        if (hover != m_hover) {
            m_hover = hover;
            update();
        }
        return;
    }
    const int x = at.x();
    if (x > m_left && x < m_right && x != m_thumbX)
        m_thumbX = x;
    else if (x >= m_right && x > 0)
        m_thumbX = m_right;
    else if (x <= 0)
        m_thumbX = m_left;
    else
        return;
    update();
    thumbToValue();
}

void CVolumeSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_hover = false;
    if (m_dragging) {
        m_dragging = false;
        update();
        thumbToValue();
    }
}

} // namespace tunewick
