/*
 * Draws the music module's skin pictures and turns mouse input on a slider into a position. A
 * change of range or position recomputes the shared geometry through layOut and asks for a
 * repaint; painting and hit tests then read that geometry. A press either starts a drag or jumps,
 * and moves change the position only while a drag is on. The thumb is a child button that forwards
 * its mouse events, so a drag begun on it runs through the slider's own handlers.
 */
#include "modules/Tunewick/player/SkinControls.h"

#include "compat/ui/CImageList.h"

#include <QMouseEvent>
#include <QPainter>

namespace tunewick {

CBitmapStrip::CBitmapStrip(unsigned bitmapId, int cellWidth, int cellHeight, bool keepPlainCopy)
    : CBitmapStrip(compat::ui::loadImage(bitmapId), cellWidth, cellHeight, keepPlainCopy)
{ }

CBitmapStrip::CBitmapStrip(const QImage& bitmap, int cellWidth, int cellHeight, bool keepPlainCopy)
    : SkinStrip(compat::ui::keyedImage(bitmap, COLORREF{mediashelf::kSkinKey}), cellWidth, cellHeight)
    , m_opaque(mediashelf::opaqueSkinCopy(bitmap, keepPlainCopy))
{ }

void CBitmapStrip::Draw(QPainter& painter, int x, int y, int width, int height, int sourceX, int sourceY, bool stretch,
    bool center, bool alignRight) const
{
    if (isNull())
        return;
    const int ownWidth = picture().width();
    const int ownHeight = picture().height();
    if (width <= 0)
        width = ownWidth;
    if (height <= 0)
        height = ownHeight;
    // A picture larger than the box starts at the box's corner rather than left of or above it:
    // 100 wide in a box of 60 gives max(0, -20) = 0.
    if (center) {
        x += std::max(0, (width - ownWidth) / 2);
        y += std::max(0, (height - ownHeight) / 2);
    }
    if (stretch) {
        // Centring wins over stretching: the target takes the picture's own size, so nothing is
        // scaled.
        const int w = center ? ownWidth : width;
        const int h = center ? ownHeight : height;
        painter.drawImage(QRect(x, y, w, h), m_opaque, QRect(sourceX, sourceY, ownWidth, ownHeight));
        return;
    }
    // Replaces the passed sourceX so that the picture's last columns show: 300 wide with 120 to
    // fill starts at column 180.
    if (alignRight)
        sourceX = ownWidth - width;
    painter.drawImage(QPoint(x, y), m_opaque, QRect(sourceX, sourceY, width, height));
}

CImageButton::CImageButton(QWidget* parent)
    : SkinStripButton(parent)
{ }

void CImageButton::LoadStrip(unsigned bitmapId, int cellWidth, int cellHeight)
{
    setStrip(std::make_unique<CBitmapStrip>(bitmapId, cellWidth, cellHeight));
    move(0, 0);
}

CSkinSlider::CSkinSlider(QWidget* parent)
    : CWndT<QWidget>(parent)
{ }

CSkinSlider::~CSkinSlider() = default;

void CSkinSlider::SetBitmaps(unsigned afterId, unsigned beforeId)
{
    m_after = std::make_unique<CBitmapStrip>(afterId, 0, 0);
    m_before = std::make_unique<CBitmapStrip>(beforeId, 0, 0);
    update();
}

void CSkinSlider::SetThumb(unsigned bitmapId, int width, int height)
{
    if (m_thumb || bitmapId == 0)
        return;
    m_thumb = new CImageButton(this);
    m_thumb->LoadStrip(bitmapId, width, height);
    m_thumb->SetForward(true);
    // Copied once; a later cursor change on the slider does not reach the thumb.
    m_thumb->setCursor(cursor());
    m_thumb->show();
    m_thumbWidth = width;
    m_thumbHeight = height;
    // Comes after the thumb size is stored, because the geometry is computed from it.
    layOut();
}

void CSkinSlider::SetRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    layOut();
    update();
}

void CSkinSlider::SetPos(int position)
{
    m_position = position;
    layOut();
    update();
}

void CSkinSlider::layOut()
{
    m_geometry = mediashelf::SeekGeometry::compute(
        size(), QSize(m_thumbWidth, m_thumbHeight), m_minimum, m_maximum, m_position);
    if (m_thumb)
        m_thumb->move(m_geometry.thumb.topLeft());
}

void CSkinSlider::resizeEvent(QResizeEvent*)
{
    layOut();
}

void CSkinSlider::paintEvent(QPaintEvent*)
{
    if (m_maximum < m_minimum)
        return;
    layOut();
    if (!m_thumb || !m_before || !m_after)
        return;
    QPainter painter(this);
    // right() is the thumb's last column, hence the + 1. Right alignment keeps the after picture
    // still while the thumb moves: with slider and picture both 300 wide, a split at 120 draws
    // columns 120 to 299 in place.
    const int split = ThumbRect().right() + 1;
    m_before->Draw(painter, 0, 0, split, height(), 0, 0, false, false, false);
    if (width() > split)
        m_after->Draw(painter, split, 0, width() - split, height(), 0, 0, false, false, true);
}

bool CSkinSlider::PressAt(QPoint at)
{
    layOut();
    if (!m_geometry.takesPress(at.x()))
        return false;
    if (m_geometry.onThumb(at)) {
        // The press itself holds the mouse for the slider or its thumb,
        // which forwards the drag here.
        m_dragging = true;
    } else {
        SetPos(m_geometry.valueAt(at.x()));
    }
    update();
    return true;
}

void CSkinSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        PressAt(event->position().toPoint());
}

void CSkinSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    SetPos(m_geometry.dragValueAt(static_cast<int>(event->position().x())));
}

void CSkinSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
}

void CSkinSlider::wheelEvent(QWheelEvent* event)
{
    // Accepting stops the wheel event from passing on to the parent widget; the position stays
    // unchanged.
    event->accept();
}

} // namespace tunewick
