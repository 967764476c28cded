/*
 * Tracks one mouse drag of a selection rectangle and paints it. HitTest picks the handle, Begin
 * stores the handle, the point and the rectangle, Move works out the new rectangle, and End adds
 * the limits or Cancel goes back. Between Begin and End or Cancel the handle is not None, and that
 * alone marks a running drag. Boxes leave out their right and bottom edge.
 */
#include "datamodel/ui/CxRectTracker.h"

#include <QPainter>
#include <QPen>
#include <algorithm>

namespace sundrix::ui {

using selarea::Handle;

void CxRectTracker::UpdateRatio()
{
    if (m_rect.height() != 0)
        m_dRatio = static_cast<double>(m_rect.width()) / m_rect.height();
}

// A quarter of the shorter side, held between 3 and 7: 100 x 60 gives 7, 20 x 20 gives 5 and 8 x 8
// gives 3.
int CxRectTracker::handleSize() const
{
    // Small selections keep room to grab the middle.
    return std::max(3, std::min(7, std::min(m_rect.width(), m_rect.height()) / 4));
}

Handle CxRectTracker::HitTest(QPoint p) const
{
    const Box& r = m_rect;
    if (p.x() < r.left || p.x() >= r.right || p.y() < r.top || p.y() >= r.bottom)
        return Handle::None;
    const int s = handleSize();
    const bool left = p.x() < r.left + s;
    const bool right = p.x() >= r.right - s;
    const bool top = p.y() < r.top + s;
    const bool bottom = p.y() >= r.bottom - s;
    const int midX = (r.left + r.right) / 2;
    const int midY = (r.top + r.bottom) / 2;
    const bool centreX = p.x() >= midX - s / 2 - 1 && p.x() <= midX + s / 2 + 1;
    const bool centreY = p.y() >= midY - s / 2 - 1 && p.y() <= midY + s / 2 + 1;
    // Corners come before edges, and the top left first, since on a tiny box the zones overlap. In
    // a 40 x 40 box at 0, with 7 pixel handles, the centre zone runs from 16 to 24, so (10, 3)
    // hits no handle and moves the box.
    if (top && left)
        return Handle::TopLeft;
    if (top && right)
        return Handle::TopRight;
    if (bottom && right)
        return Handle::BottomRight;
    if (bottom && left)
        return Handle::BottomLeft;
    if (top && centreX)
        return Handle::Top;
    if (bottom && centreX)
        return Handle::Bottom;
    if (left && centreY)
        return Handle::Left;
    if (right && centreY)
        return Handle::Right;
    return Handle::Middle;
}

Qt::CursorShape CxRectTracker::CursorFor(Handle handle) const
{
    switch (handle) {
    case Handle::TopLeft:
    case Handle::BottomRight:
        return Qt::SizeFDiagCursor;
    case Handle::TopRight:
    case Handle::BottomLeft:
        return Qt::SizeBDiagCursor;
    case Handle::Top:
    case Handle::Bottom:
        return Qt::SizeVerCursor;
    case Handle::Left:
    case Handle::Right:
        return Qt::SizeHorCursor;
    case Handle::Middle:
        return Qt::SizeAllCursor;
    case Handle::None:
        break;
    }
    return Qt::ArrowCursor;
}

void CxRectTracker::Begin(Handle handle, QPoint point)
{
    m_handle = handle;
    m_start = point;
    m_startRect = m_rect;
}

void CxRectTracker::Move(QPoint point)
{
    if (m_handle == Handle::None)
        return;
    const QPoint delta = point - m_start;
    // Starts from the rectangle stored by Begin, so the steps of a drag do not add up rounding or
    // limits.
    m_rect = selarea::dragged(m_startRect, m_handle, delta.x(), delta.y(), m_dRatio, m_nMinSize);
}

bool CxRectTracker::End(QPoint point)
{
    if (m_handle == Handle::None)
        return false;
    Move(point);
    const int w = m_bounds.width();
    const int h = m_bounds.height();
    if (m_handle == Handle::Middle) {
        m_rect = selarea::afterMove(m_rect, w, h);
    } else if (selarea::isCorner(m_handle)) {
        m_rect = selarea::afterCornerDrag(m_rect, m_dRatio, w, h);
    } else {
        // An edge gives the selection a new ratio; it still stays inside.
        m_rect.left = std::max(m_rect.left, 1);
        m_rect.top = std::max(m_rect.top, 1);
        m_rect.right = std::min(m_rect.right, std::max(w - 1, m_rect.left + 1));
        m_rect.bottom = std::min(m_rect.bottom, std::max(h - 1, m_rect.top + 1));
        // Taken after the cut, so that the next corner drag keeps the shape that remained.
        UpdateRatio();
    }
    m_handle = Handle::None;
    return !(m_rect == m_startRect);
}

void CxRectTracker::Cancel()
{
    // Without a running drag m_startRect may be out of date, so the rectangle is left as it is.
    if (m_handle != Handle::None)
        m_rect = m_startRect;
    m_handle = Handle::None;
}

void CxRectTracker::Draw(QPainter& painter) const
{
    // drawRect paints one pixel beyond the given size; the - 1 keeps the outline inside: from 10
    // to 50 it covers 10 to 49.
    const QRect r(m_rect.left, m_rect.top, m_rect.width() - 1, m_rect.height() - 1);
    painter.save();
    // Dotted black over white, so the outline shows on any picture.
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(r);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(r);
    const int s = handleSize();
    const int midX = (m_rect.left + m_rect.right - s) / 2;
    const int midY = (m_rect.top + m_rect.bottom - s) / 2;
    const QPoint corners[] = {{m_rect.left, m_rect.top}, {m_rect.right - s, m_rect.top},
        {m_rect.right - s, m_rect.bottom - s}, {m_rect.left, m_rect.bottom - s}, {midX, m_rect.top},
        {midX, m_rect.bottom - s}, {m_rect.left, midY}, {m_rect.right - s, midY}};
    for (const QPoint& corner : corners)
        painter.fillRect(QRect(corner, QSize(s, s)), Qt::black);
    painter.restore();
}

} // namespace sundrix::ui
