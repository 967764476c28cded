/*
 * Turns a volume from 0 to 65535 into a thumb position on a horizontal channel and back, and draws
 * the result. The layout derives the channel's ends from the widget's size, the thumb picture and
 * the mute box, then places the thumb from the stored value. The mouse handlers go the other way:
 * they move the thumb's x first and then compute the value from it. One thumb rectangle serves
 * both drawing and hit testing, so what is seen is what can be grabbed.
 */
#include "modules/MediaShelf/skin/VolumeSlider.h"

#include "compat/ui/CImageList.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace mediashelf {

namespace {

// Magenta has equal red and blue bytes, so the constant reads the same in either byte order.
constexpr COLORREF kVolumeKey = 0xFF00FF;

QImage keyedVolumePart(const QImage& image)
{
    return image.isNull() ? image : compat::ui::keyedImage(image, kVolumeKey);
}

} // namespace

CVolumeSlider::CVolumeSlider(QWidget* parent, VolumeSliderLook look)
    : CWndT<QWidget>(parent)
    , m_look(look)
{
    // Without tracking, moves arrive only while a button is held, and the hover look and the
    // cursor would not follow the mouse.
    setMouseTracking(true);
}

void CVolumeSlider::SetPictures(unsigned thumb, unsigned mute, unsigned before, unsigned after, unsigned background)
{
    const auto load = [](unsigned id) { return id ? compat::ui::loadImage(id) : QImage(); };
    SetPictures(load(thumb), load(mute), load(before), load(after), load(background));
}

void CVolumeSlider::SetPictures(
    const QImage& thumb, const QImage& mute, const QImage& before, const QImage& after, const QImage& background)
{
    m_thumb = keyedVolumePart(thumb);
    // Only the width is kept, since the mute picture is never painted here; half of it is one of
    // its two states.
    m_muteWidth = mute.width() / 2;
    m_before = keyedVolumePart(before);
    m_after = keyedVolumePart(after);
    m_background = background;
    // The channel depends on the thumb and the mute box.
    layOut();
    update();
}

// A 200 pixel wide control with a 40 pixel mute picture and a 10 pixel thumb gets a mute box of
// 20, an inset of 10 / 2 + 2 = 7, and a channel from 27 to 193. The inset keeps the thumb's
// picture inside the client at both ends.
void CVolumeSlider::layOut()
{
    QRect extent = rect();
    m_muteRect = QRect();
    if (m_muteWidth > 0) {
        m_muteRect = QRect(extent.left(), extent.top(), m_muteWidth, extent.height());
        extent.setLeft(extent.left() + m_muteWidth);
    }
    const int inset = m_thumb.width() > 0 ? m_thumb.width() / 2 + 2 : 2;
    m_left = extent.left() + inset;
    m_right = extent.left() + extent.width() - inset;
    // The middle is what remains when the channel has no length, because valueToThumb then returns
    // without moving the thumb.
    m_thumbX = (m_left + m_right) / 2;
    valueToThumb();
}

void CVolumeSlider::resizeEvent(QResizeEvent*)
{
    layOut();
}

void CVolumeSlider::valueToThumb()
{
    if (m_left >= m_right)
        return;
    // The fraction is cut off: 32767 on a channel from 27 to 193 gives 109.99, so 109. Reading
    // that back gives 32372, which is why a value set from outside is stored and not recomputed
    // from the thumb.
    m_thumbX = static_cast<int>(static_cast<double>(m_right - m_left) * m_value / kMaximum + m_left);
    update();
}

void CVolumeSlider::thumbToValue()
{
    if (m_left >= m_right)
        return;
    const double v = static_cast<double>(m_thumbX - m_left) / (m_right - m_left) * kMaximum;
    m_value = static_cast<std::uint32_t>(std::clamp(v, 0.0, static_cast<double>(kMaximum)));
    // Moving the volume always unmutes.
    if (m_mute)
        SetMute(false);
}

void CVolumeSlider::SetOwnValue(std::uint32_t value)
{
    // The value is kept even while the channel has no length; the next layout places the thumb
    // from it. Mute is left as it is.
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
    const int w = m_thumb.width();
    if (w <= 0 || m_thumb.height() <= 0)
        return QRect(m_thumbX - 4, height() - 5, 8, 10);
    // The rectangle is 2 pixels narrower than the picture, which is still drawn whole from its top
    // left corner. The part after the thumb therefore starts under the picture's right edge.
    return QRect(m_thumbX - w / 2, height() - m_thumb.height(), w - 2, m_thumb.height());
}

void CVolumeSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    if (m_background.isNull())
        painter.fillRect(client, palette().button());
    else
        painter.drawTiledPixmap(client, QPixmap::fromImage(m_background));
    const QRect thumb = ThumbRect();
    // The part after the thumb is drawn only when there is a picture for the part before it.
    if (m_before.width() > 0) {
        const int y = client.height() / 2 - m_before.height() / 2;
        const int beforeLeft = (m_look.beforeFromChannel ? m_left : 0) + 2;
        if (thumb.left() > beforeLeft)
            painter.drawImage(QRect(beforeLeft, y, thumb.left() - beforeLeft, m_before.height()), m_before);
        const int afterLeft = thumb.left() + thumb.width();
        if (!m_after.isNull() && client.width() - 2 > afterLeft)
            painter.drawImage(QRect(afterLeft, y, client.width() - 2 - afterLeft, m_after.height()), m_after);
    }
    if (!m_thumb.isNull()) {
        painter.drawImage(thumb.topLeft(), m_thumb);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0xC0, 0x40, 0x40));
    painter.setBrush(m_dragging ? QColor(0xFF, 0xFF, 0x00)
            : m_hover           ? QColor(0xFF, 0x00, 0x00)
                                : QColor(0xFF, 0x00, 0xBF));
    // A corner of 3 by 3: the ellipse's radius is half that.
    painter.drawRoundedRect(QRectF(thumb), 1.5, 1.5);
}

void CVolumeSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    const int x = at.x();
    const bool onChannel = x >= m_left && (m_look.halfOpenChannel ? x < m_right : x <= m_right);
    // The thumb is tested before the mute box, as the drawn thumb can reach 2 pixels into that box
    // at the left end. Grabbing the thumb changes no value yet, while a press on the channel
    // applies its value at once.
    if (ThumbRect().contains(at)) {
        m_dragging = true;
    } else if (m_muteRect.contains(at)) {
        SetMute(!m_mute);
    } else if (onChannel && x != m_thumbX) {
        m_thumbX = x;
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
        if (hover != m_hover) {
            m_hover = hover;
            update();
        }
        return;
    }
    const int x = at.x();
    // With a left end of 27 and the default look, a drag at x 1 to 27 leaves the thumb where it
    // is; only x 0 or less sends it to the left end.
    const bool inside = (m_look.halfOpenChannel ? x >= m_left : x > m_left) && x < m_right;
    bool followed = false;
    if (inside) {
        if (x == m_thumbX)
            return;
        m_thumbX = x;
        followed = true;
    } else if (x >= m_right && x > 0) {
        m_thumbX = m_right;
    } else if (x <= 0) {
        m_thumbX = m_left;
    } else {
        // Between the control's left edge and the channel: the thumb stays.
        return;
    }
    update();
    if (followed || !m_look.endsApplyOnRelease)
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
        // Applies the value of an end that the move handler held back under endsApplyOnRelease.
        thumbToValue();
    }
}

} // namespace mediashelf
