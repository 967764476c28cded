#include "modules/Reelhouse/preview/SkinThumbButton.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

namespace reelhouse {

CSkinThumbButton::CSkinThumbButton(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    resize(0, 0);
}

void CSkinThumbButton::SetBitmap(UINT bitmapId, int frameWidth, int frameHeight)
{
    SetBitmap(std::make_unique<CSkinBitmap>(bitmapId, frameWidth, frameHeight));
}

void CSkinThumbButton::SetBitmap(std::unique_ptr<CSkinBitmap> bitmap)
{
    m_bitmap = std::move(bitmap);
    m_frame = kNormal;
    if (m_bitmap)
        resize(m_bitmap->FrameWidth(), m_bitmap->FrameHeight());
    update();
}

void CSkinThumbButton::SetButtonCursor(const QCursor& cursor)
{
    setCursor(cursor);
}

void CSkinThumbButton::showFrame(int frame)
{
    if (frame == m_frame)
        return;
    m_frame = frame;
    update();
}

void CSkinThumbButton::paintEvent(QPaintEvent*)
{
    if (!m_bitmap)
        return;
    QPainter painter(this);
    const QPoint origin(0, 0);
    m_bitmap->DrawFrame(&painter, m_frame, false, &origin);
}

void CSkinThumbButton::enterEvent(QEnterEvent*)
{
    if (frames() >= 2)
        showFrame(kHover);
}

void CSkinThumbButton::leaveEvent(QEvent*)
{
    showFrame(kNormal);
}

void CSkinThumbButton::forward(QMouseEvent* event)
{
    QWidget* parent = parentWidget();
    if (!m_forward || !parent)
        return;
    const QPointF at = mapToParent(event->position());
    QMouseEvent copy(event->type(), at, event->globalPosition(), event->button(), event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(parent, &copy);
}

void CSkinThumbButton::mouseMoveEvent(QMouseEvent* event)
{
    forward(event);
}

void CSkinThumbButton::mousePressEvent(QMouseEvent* event)
{
    showFrame(frames() >= 3 ? kPressed : kNormal);
    forward(event);
}

void CSkinThumbButton::mouseReleaseEvent(QMouseEvent* event)
{
    showFrame(frames() >= 2 ? kHover : kNormal);
    forward(event);
}

} // namespace reelhouse
