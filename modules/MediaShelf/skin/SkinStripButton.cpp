/*
 * A button drawn from a strip of frames, one for each look. Mouse events choose the frame through
 * frameFor and showFrame, and paintEvent draws it. A left release sends the parent window a
 * command, and presses, moves and releases can also be passed on to the parent widget.
 */
#include "modules/MediaShelf/skin/SkinStripButton.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

namespace mediashelf {

SkinStripButton::SkinStripButton(QWidget* parent)
    : CWndT<QWidget>(parent)
{
    // Without tracking, moves arrive only while a button is held, and the parent would miss the
    // others.
    setMouseTracking(true);
}

SkinStripButton::~SkinStripButton() = default;

void SkinStripButton::setStrip(std::unique_ptr<SkinStrip> strip)
{
    m_strip = std::move(strip);
    // The old frame number may not exist in the new strip.
    m_frame = kNormal;
    if (m_strip)
        resize(m_strip->frameWidth(), m_strip->frameHeight());
    update();
}

int SkinStripButton::frameFor(Frame look) const
{
    // A missing strip, or one too short for the look, falls back to the normal frame.
    return m_strip && m_strip->frameCount() > look ? look : kNormal;
}

void SkinStripButton::showFrame(int frame)
{
    if (frame == m_frame)
        return;
    m_frame = frame;
    update();
}

void SkinStripButton::forward(QMouseEvent* event)
{
    QWidget* parent = parentWidget();
    if (!m_forward || !parent)
        return;
    // The position is converted to the parent's coordinates; the global one stays valid as it is.
    QMouseEvent moved(event->type(), mapToParent(event->position()), event->globalPosition(), event->button(),
        event->buttons(), event->modifiers());
    // sendEvent returns only after the event is handled, so a local event object is enough.
    QCoreApplication::sendEvent(parent, &moved);
}

void SkinStripButton::paintEvent(QPaintEvent*)
{
    if (!m_strip)
        return;
    QPainter painter(this);
    m_strip->drawFrame(painter, m_frame, QPoint(0, 0));
}

void SkinStripButton::enterEvent(QEnterEvent*)
{
    showFrame(frameFor(kHover));
}

void SkinStripButton::leaveEvent(QEvent*)
{
    showFrame(kNormal);
}

void SkinStripButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        showFrame(frameFor(kPressed));
    forward(event);
}

void SkinStripButton::mouseMoveEvent(QMouseEvent* event)
{
    forward(event);
}

void SkinStripButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        showFrame(frameFor(kHover));
        // Only the window it sits on hears the click; a parent that is no
        // window of ours (a plain slider) does not pass it further up.
        if (CWnd* parent = CWnd::fromWidget(parentWidget()))
            parent->SendMessage(WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(m_hWnd));
    }
    forward(event);
}

} // namespace mediashelf
