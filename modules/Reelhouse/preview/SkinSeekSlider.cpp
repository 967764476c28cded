/*
 * Lays out a channel and a thumb from the widget's size, range and value, paints two bitmaps that
 * meet at the thumb's right edge, and keeps a child button on the thumb rectangle. GetThumbRect
 * refreshes the stored m_geometry; the paint and mouse handlers call it first and then read that
 * copy. Clicks and drags go through SetPos into QSlider's value, and sliderChange moves the button
 * after it.
 */
#include "modules/Reelhouse/preview/SkinSeekSlider.h"

#include "modules/Reelhouse/preview/SkinThumbButton.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/ui/ResourceImages.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace reelhouse {

namespace {

// RECT's right and bottom are exclusive, so they come from the width and height: x 10 and width 5
// give right 15, where QRect::right() would give 14.
RECT toRect(const QRect& rect)
{
    return {rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
}

} // namespace

SeekGeometry ComputeSeekGeometry(
    int clientWidth, int clientHeight, int thumbWidth, int thumbHeight, int minimum, int maximum, int position)
{
    const auto shared = mediashelf::SeekGeometry::compute(
        QSize(clientWidth, clientHeight), QSize(thumbWidth, thumbHeight), minimum, maximum, position);
    SeekGeometry geometry;
    if (!shared.valid)
        return geometry;
    geometry.valid = true;
    geometry.channel = toRect(shared.channel);
    geometry.thumb = toRect(shared.thumb);
    geometry.pixelsPerUnit = shared.pixelsPerUnit;
    geometry.unitsPerPixel = shared.unitsPerPixel;
    return geometry;
}

CSkinSeekSlider::CSkinSeekSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    // Moves must arrive with no button held too, or updateCursor would run only during a press.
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
    // Null counts as not loaded. paintEvent needs both bitmaps, so one that is absent stops both
    // parts from being painted.
    m_beforeThumb = beforeThumb && beforeThumb->IsLoaded() ? std::move(beforeThumb) : nullptr;
    update();
}

void CSkinSeekSlider::CreateThumb(UINT bitmapId, int frameWidth, int frameHeight)
{
    // Checked here as well, so that no bitmap is loaded just to be dropped by the other overload.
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
    // Set before placeThumb, because Geometry() lays the thumb out from these two sizes.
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
    // An unknown id or an empty picture keeps the cursor set earlier.
    if (!entry)
        return;
    const QPixmap picture = compat::ui::loadResourcePixmap(*entry);
    if (!picture.isNull())
        SetChannelCursor(QCursor(picture, entry->hotspotX, entry->hotspotY));
}

void CSkinSeekSlider::SetPos(int position)
{
    // setValue clamps to the range and calls sliderChange only when something changed; the update
    // below repaints in either case.
    setValue(position);
    update();
}

mediashelf::SeekGeometry CSkinSeekSlider::Geometry() const
{
    return mediashelf::SeekGeometry::compute(size(), QSize(m_thumbWidth, m_thumbHeight), minimum(), maximum(), value());
}

RECT CSkinSeekSlider::Channel() const
{
    return toRect(m_geometry.channel);
}

BOOL CSkinSeekSlider::GetThumbRect(RECT& rect)
{
    // Computed into a local first, so an invalid layout leaves both m_geometry and the caller's
    // rect as they were.
    mediashelf::SeekGeometry geometry = Geometry();
    if (!geometry.valid)
        return FALSE;
    m_geometry = geometry;
    rect = toRect(geometry.thumb);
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

// QSlider calls this for range changes as well as value changes, so the thumb also follows
// setRange and setValue calls made from outside.
void CSkinSeekSlider::sliderChange(SliderChange change)
{
    QSlider::sliderChange(change);
    placeThumb();
    update();
}

// Tests against the stored layout, so GetThumbRect has to run first, as it does in mouseMoveEvent.
bool CSkinSeekSlider::OverChannel(QPoint at) const
{
    return m_geometry.overChannel(at);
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
    // The base handler is not called, so QSlider's own dragging never starts beside this one.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    RECT thumb{};
    if (!GetThumbRect(thumb))
        return;
    const QPoint at = event->position().toPoint();
    if (!m_geometry.takesPress(at.x()))
        return;
    // A press on the thumb leaves the value alone until the mouse moves; a press elsewhere jumps
    // once and starts no drag.
    if (m_geometry.onThumb(at))
        m_sliderDragging = true;
    else
        SetPos(m_geometry.valueAt(at.x()));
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
    SetPos(m_geometry.dragValueAt(at.x()));
}

void CSkinSeekSlider::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // The moves have already set the value, so only the flag is left to clear.
    m_sliderDragging = false;
}

void CSkinSeekSlider::wheelEvent(QWheelEvent* event)
{
    // Accepting the event keeps it from going on to the parent widget.
    event->accept();
}

} // namespace reelhouse
