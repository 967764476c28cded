/*
 * Passes paint and mouse events on to the onPaint and onMouse callbacks, with positions in widget
 * coordinates. Without onPaint the area is white; without onMouse the events go unused.
 */
#include "datamodel/ui/ImgSourceWnd.h"

#include <QMouseEvent>
#include <QPainter>

namespace sundrix::ui {

ImgSourceWnd::ImgSourceWnd(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("_VirIMGSourceWnd"));
    // Qt does not clear the background, so onPaint has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves are reported even with no button held.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
}

void ImgSourceWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (onPaint)
        onPaint(painter);
    else
        painter.fillRect(rect(), Qt::white);
}

void ImgSourceWnd::mousePressEvent(QMouseEvent* event)
{
    if (onMouse)
        onMouse(Mouse::Press, event->position().toPoint(), event->button());
}

void ImgSourceWnd::mouseMoveEvent(QMouseEvent* event)
{
    // A move has no button of its own; the receiver must remember the press to recognise a drag.
    if (onMouse)
        onMouse(Mouse::Move, event->position().toPoint(), Qt::NoButton);
}

void ImgSourceWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (onMouse)
        onMouse(Mouse::Release, event->position().toPoint(), event->button());
}

} // namespace sundrix::ui
