/*
 * Maps a thumb position in pixels to a volume value and back, and paints the thumb, both parts and
 * the ground. The layout is lazy: an empty m_channel means it is out of date, and Channel()
 * rebuilds it together with the mute box. Mouse input moves m_thumbPos and applyPos derives the
 * value from it, while SetValue goes the other way through thumbFromValue. The value is kept only
 * in own-value mode.
 */
#include "modules/Reelhouse/preview/VolumeSlider.h"

#include "compat/ui/CImageList.h"

#include <QMouseEvent>
#include <QPainter>

namespace reelhouse {

namespace {

constexpr COLORREF kVolumeKey = 0xFF00FF;

// A COLORREF has red in its lowest byte: 0x4040C0 is red 0xC0, green 0x40, blue 0x40.
QColor colourRef(COLORREF value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The right and bottom edges are outside, so an empty rectangle, such as the mute box when there
// is no mute bitmap, contains no point.
bool insideVolume(const RECT& rect, QPoint at)
{
    return at.x() >= rect.left && at.x() < rect.right && at.y() >= rect.top && at.y() < rect.bottom;
}

QImage keyedPart(const QImage& image)
{
    return image.isNull() ? image : compat::ui::keyedImage(image.convertToFormat(QImage::Format_RGB32), kVolumeKey);
}

} // namespace

CVolumeSlider::CVolumeSlider(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
}

void CVolumeSlider::SetBitmaps(UINT thumb, UINT muteButton, UINT leftPart, UINT rightPart, UINT background)
{
    SetBitmaps(thumb ? compat::ui::loadImage(thumb) : QImage(),
        muteButton ? compat::ui::loadImage(muteButton) : QImage(), compat::ui::loadImage(leftPart),
        compat::ui::loadImage(rightPart), compat::ui::loadImage(background));
}

void CVolumeSlider::SetBitmaps(const QImage& thumb, const QImage& muteButton, const QImage& leftPart,
    const QImage& rightPart, const QImage& background)
{
    m_thumb = keyedPart(thumb);
    m_muteWidth = muteButton.isNull() ? 0 : muteButton.width() / 2;
    m_left = keyedPart(leftPart);
    m_right = keyedPart(rightPart);
    m_background = background;
    // The channel depends on the thumb and the mute box.
    m_channel = {};
    update();
}

void CVolumeSlider::UseOwnValue()
{
    m_ownValue = true;
    // Without a mixer the range would be empty and every value 0: the own
    // value has the mixer volume's usual range instead.
    m_minimum = 0;
    m_maximum = kOwnMaximum;
    thumbFromValue();
}

void CVolumeSlider::SetValue(int value)
{
    // Stored as given, so the caller keeps it within the range. Before the first layout the thumb
    // stays put, and layOut places it later.
    m_value = value;
    thumbFromValue();
}

void CVolumeSlider::SetMuted(bool muted)
{
    m_muted = muted;
    update();
}

RECT CVolumeSlider::Channel()
{
    if (channelEmpty())
        layOut();
    return m_channel;
}

RECT CVolumeSlider::ThumbRect()
{
    // Must come before m_thumbPos is read, since a pending layout sets that too.
    const RECT channel = Channel();
    const int left = m_thumbPos - m_thumb.width() / 2;
    // The rectangle is 2 pixels narrower than the bitmap: a 20 pixel thumb at position 50 gives
    // left 40 and right 58.
    return {left, channel.bottom - m_thumb.height(), left + m_thumb.width() - 2, channel.bottom};
}

void CVolumeSlider::layOut()
{
    m_channel = {0, 0, width(), height()};
    m_muteBox = {};
    if (m_muteWidth > 0) {
        m_muteBox = {0, 0, m_muteWidth, height()};
        m_channel.left = m_muteWidth;
    }
    // Leaves room for half a thumb at each end. With width 200, a mute box of 16 and a 20 pixel
    // thumb the margin is 12, so the channel runs from 28 to 188 and its middle is 108.
    const int margin = m_thumb.isNull() ? 2 : m_thumb.width() / 2 + 2;
    m_channel.left += margin;
    m_channel.right -= margin;
    m_thumbPos = (m_channel.left + m_channel.right) / 2;
    // No mixer device here: only the own value places the thumb.
    if (m_ownValue)
        thumbFromValue();
}

void CVolumeSlider::thumbFromValue()
{
    if (channelEmpty())
        return;
    const int value = m_ownValue ? m_value : 0;
    const int range = m_maximum - m_minimum;
    // The range is 0 to 0 until UseOwnValue, so the guard avoids a division by zero and puts the
    // thumb at the left end.
    const double fraction = range > 0 ? static_cast<double>(value - m_minimum) / range : 0.0;
    // In a channel from 28 to 188, value 32768 of 65535 gives 28 + 80 = 108, and 65535 gives 188.
    m_thumbPos = m_channel.left + static_cast<int>(fraction * (m_channel.right - m_channel.left));
    update();
}

void CVolumeSlider::applyPos()
{
    const int width = m_channel.right - m_channel.left;
    if (width <= 0)
        return;
    // The fraction is cut off, so a round trip can lose a little: position 108 in a channel from
    // 28 to 188 gives 32767, though 32768 also lands on 108.
    const int value = static_cast<int>(
        static_cast<double>(m_thumbPos - m_channel.left) / width * (m_maximum - m_minimum) + m_minimum);
    if (m_ownValue)
        m_value = value;
    // Setting a position by mouse ends muting.
    if (m_muted) {
        m_muted = false;
        update();
    }
}

bool CVolumeSlider::onThumb(QPoint at)
{
    return !m_thumb.isNull() && insideVolume(ThumbRect(), at);
}

void CVolumeSlider::resizeEvent(QResizeEvent* event)
{
    // Laid out again for the new size at the next use.
    m_channel = {};
    // Without the own value the next layout puts the thumb back in the middle.
    QWidget::resizeEvent(event);
}

void CVolumeSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_background.isNull())
        painter.fillRect(rect(), QColor(0xF0, 0xF0, 0xF0));
    else
        painter.drawTiledPixmap(rect(), QPixmap::fromImage(m_background));
    const RECT channel = Channel();
    const RECT thumb = ThumbRect();
    if (!m_left.isNull()) {
        const int top = (height() - m_left.height()) / 2;
        const int leftEnd = channel.left + 2;
        // With the thumb at the left end there is no played part to draw.
        if (thumb.left > leftEnd)
            painter.drawImage(QRect(leftEnd, top, thumb.left - leftEnd, m_left.height()), m_left);
        if (!m_right.isNull() && width() - 2 > thumb.right)
            painter.drawImage(QRect(thumb.right, top, width() - 2 - thumb.right, m_left.height()), m_right);
    }
    if (!m_thumb.isNull()) {
        painter.drawImage(QPoint(thumb.left, thumb.top), m_thumb);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colourRef(0x4040C0));
    painter.setBrush(colourRef(m_dragging ? 0x00FFFF : m_hover ? 0x0000FF : 0xBF00FF));
    painter.drawRoundedRect(QRectF(m_thumbPos - 4, channel.bottom - 5, 8, 10), 1.5, 1.5);
}

void CVolumeSlider::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // Also brings m_muteBox up to date for the test below.
    const RECT channel = Channel();
    if (onThumb(at)) {
        m_dragging = true;
        setCursor(Qt::PointingHandCursor);
    } else if (insideVolume(m_muteBox, at)) {
        SetMuted(!m_muted);
    } else if (insideVolume(channel, at) && at.x() != m_thumbPos) {
        m_thumbPos = at.x();
        applyPos();
        // A press in the channel jumps and then drags on from there without a second press.
        m_dragging = true;
    }
    update();
}

void CVolumeSlider::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint at = event->position().toPoint();
    const RECT channel = Channel();
    if (m_dragging) {
        if (at.x() >= channel.left && at.x() < channel.right) {
            if (at.x() != m_thumbPos) {
                m_thumbPos = at.x();
                setCursor(Qt::PointingHandCursor);
                applyPos();
            }
        } else if (at.x() >= channel.right) {
            // Past either end only the position changes here; the value follows when the release
            // calls applyPos.
            m_thumbPos = channel.right;
        } else if (at.x() <= 0) {
            m_thumbPos = channel.left;
        }
        update();
        return;
    }
    const bool hover = onThumb(at);
    if (hover || insideVolume(m_muteBox, at))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
}

void CVolumeSlider::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    m_hover = false;
    if (!m_dragging)
        return;
    m_dragging = false;
    update();
    // Gives the value of a thumb that was let go past an end of the channel.
    applyPos();
}

} // namespace reelhouse
