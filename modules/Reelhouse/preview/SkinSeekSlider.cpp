#include "modules/Reelhouse/preview/SkinSeekSlider.h"

#include "modules/Reelhouse/preview/SkinThumbButton.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/ui/ResourceImages.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace reelhouse {

namespace {

bool insideSeek(const RECT& rect, QPoint at)
{
    return at.x() >= rect.left && at.x() < rect.right && at.y() >= rect.top && at.y() < rect.bottom;
}

} // namespace

SeekGeometry ComputeSeekGeometry(
    int clientWidth, int clientHeight, int thumbWidth, int thumbHeight, int minimum, int maximum, int position)
{
    SeekGeometry geometry;
    const int range = maximum - minimum;
    if (range < 0)
        return geometry;
    geometry.valid = true;
    geometry.channel = {3, 0, clientWidth - 3 - thumbWidth / 2, clientHeight};
    const int width = geometry.channel.right - geometry.channel.left;
    geometry.pixelsPerUnit = static_cast<double>(width) / (range == 0 ? 1 : range);
    geometry.unitsPerPixel = width > 0 ? static_cast<double>(range) / width : 0;
    const int left = static_cast<int>(position * geometry.pixelsPerUnit);
    geometry.thumb = {left, 2, left + thumbWidth, thumbHeight + 2};
    return geometry;
}

CSkinSeekSlider::CSkinSeekSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    setMouseTracking(true);
}

CSkinSeekSlider::~CSkinSeekSlider() = default;

void CSkinSeekSlider::SetChannelBitmaps(UINT afterThumbId, UINT beforeThumbId)
{
    SetChannelBitmaps(std::make_unique<CSkinBitmap>(afterThumbId), std::make_unique<CSkinBitmap>(beforeThumbId));
}

void CSkinSeekSlider::SetChannelBitmaps(
    std::unique_ptr<CSkinBitmap> afterThumb, std::unique_ptr<CSkinBitmap> beforeThumb)
{
    // A bitmap that did not load leaves its channel undrawn.
    m_afterThumb = afterThumb && afterThumb->IsLoaded() ? std::move(afterThumb) : nullptr;
    m_beforeThumb = beforeThumb && beforeThumb->IsLoaded() ? std::move(beforeThumb) : nullptr;
    update();
}

void CSkinSeekSlider::CreateThumb(UINT bitmapId, int frameWidth, int frameHeight)
{
    if (m_thumb || bitmapId == 0)
        return;
    CreateThumb(std::make_unique<CSkinBitmap>(bitmapId, frameWidth, frameHeight), frameWidth, frameHeight);
}

void CSkinSeekSlider::CreateThumb(std::unique_ptr<CSkinBitmap> bitmap, int frameWidth, int frameHeight)
{
    if (m_thumb)
        return;
    m_thumb = new CSkinThumbButton(this);
    m_thumb->SetBitmap(std::move(bitmap));
    m_thumb->SetForwardMouse(true);
    m_thumbWidth = frameWidth;
    m_thumbHeight = frameHeight;
    m_thumb->show();
    placeThumb();
    update();
}

void CSkinSeekSlider::SetChannelCursor(const QCursor& cursor)
{
    m_cursor = cursor;
}

void CSkinSeekSlider::SetChannelCursor(UINT cursorId)
{
    compat::ui::registerResourceImages();
    const compat::ImageEntry* entry = compat::ResourceChain::process().findImage(cursorId);
    if (!entry)
        return;
    const QPixmap picture = compat::ui::loadResourcePixmap(*entry);
    if (!picture.isNull())
        SetChannelCursor(QCursor(picture, entry->hotspotX, entry->hotspotY));
}

void CSkinSeekSlider::SetPos(int position)
{
    setValue(position);
    update();
}

BOOL CSkinSeekSlider::GetThumbRect(RECT& rect)
{
    const SeekGeometry geometry
        = ComputeSeekGeometry(width(), height(), m_thumbWidth, m_thumbHeight, minimum(), maximum(), value());
    if (!geometry.valid)
        return FALSE;
    m_channel = geometry.channel;
    m_pixelsPerUnit = geometry.pixelsPerUnit;
    m_unitsPerPixel = geometry.unitsPerPixel;
    m_thumbRect = geometry.thumb;
    rect = geometry.thumb;
    return TRUE;
}

void CSkinSeekSlider::placeThumb()
{
    RECT rect{};
    if (!m_thumb || !GetThumbRect(rect))
        return;
    m_thumb->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void CSkinSeekSlider::paintEvent(QPaintEvent*)
{
    RECT thumb{};
    if (!m_thumb || !m_beforeThumb || !m_afterThumb || !GetThumbRect(thumb))
        return;
    QPainter painter(this);
    // Played part from the bitmap's left end, the rest from its right end.
    m_beforeThumb->Draw(&painter, 0, 0, thumb.right, height());
    m_afterThumb->Draw(&painter, thumb.right, 0, width() - thumb.right, height(), 0, 0, false, false, true);
    placeThumb();
}

void CSkinSeekSlider::resizeEvent(QResizeEvent* event)
{
    QSlider::resizeEvent(event);
    placeThumb();
}

void CSkinSeekSlider::sliderChange(SliderChange change)
{
    QSlider::sliderChange(change);
    placeThumb();
    update();
}

bool CSkinSeekSlider::OverChannel(QPoint at) const
{
    const RECT area{m_channel.left + 1, m_channel.top, m_channel.right + m_thumbWidth / 2, m_channel.bottom};
    return insideSeek(area, at);
}

void CSkinSeekSlider::updateCursor(QPoint at)
{
    if (m_cursor && OverChannel(at))
        setCursor(*m_cursor);
    else
        unsetCursor();
}

void CSkinSeekSlider::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    RECT thumb{};
    if (!GetThumbRect(thumb))
        return;
    const QPoint at = event->position().toPoint();
    if (at.x() <= m_channel.left || at.x() >= m_channel.right + m_thumbWidth / 2)
        return;
    if (insideSeek(thumb, at)) {
        m_sliderDragging = true;
    } else {
        SetPos(static_cast<int>((at.x() - m_channel.left) * m_unitsPerPixel));
    }
    update();
}

void CSkinSeekSlider::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    RECT thumb{};
    if (!GetThumbRect(thumb))
        return;
    const QPoint at = event->position().toPoint();
    updateCursor(at);
    if (!m_sliderDragging)
        return;
    const int x = std::clamp(at.x(), static_cast<int>(m_channel.left), static_cast<int>(m_channel.right));
    SetPos(static_cast<int>((x - m_channel.left) * m_unitsPerPixel));
}

void CSkinSeekSlider::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    m_sliderDragging = false;
}

void CSkinSeekSlider::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

} // namespace reelhouse
