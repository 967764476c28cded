/*
 * Adds a progress bar to the busy icon tree by keeping a frame and bar in m_place and painting
 * them over the base class's icon. Ticks go to the base class; other steps place the bar anew and
 * set its length.
 */
#include "modules/Dossola/pc/CBusyBarTreeCtrl.h"

#include <QPainter>

namespace dossola {

namespace {

// QRect::right() is left + width - 1, so the exclusive edges are computed from the size.
BusyRect busyRectOf(const QRect& rect)
{
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

QRect qRectOf(const BusyRect& rect)
{
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

} // namespace

void CBusyBarTreeCtrl::OnBusyStart(HTREEITEM placeholder)
{
    m_place = BusyBarPlaceFor(busyRectOf(ItemTextRect(placeholder)));
    CBusyIconTreeCtrl::OnBusyStart(placeholder);
}

void CBusyBarTreeCtrl::OnBusyStep(bool tick, int total, int done)
{
    if (tick) {
        CBusyIconTreeCtrl::OnBusyStep(true, total, done);
        return;
    }
    // The place follows the placeholder; the bar's length follows the load.
    const BusyRect text = busyRectOf(ItemTextRect(Placeholder()));
    // An empty text rectangle keeps the last place.
    if (text.right > text.left)
        m_place = BusyBarPlaceFor(text);
    m_place.bar.right = m_place.bar.left + BusyBarWidth(total, done);
    UpdateBusy();
}

void CBusyBarTreeCtrl::PaintBusy(QPainter& painter)
{
    CBusyIconTreeCtrl::PaintBusy(painter);
    if (!m_bBusy || m_place.frame.right <= m_place.frame.left)
        return;
    const QRect frame = qRectOf(m_place.frame);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws one pixel beyond the rectangle's size, hence the -1.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    if (m_place.bar.right > m_place.bar.left)
        painter.fillRect(qRectOf(m_place.bar), QColor(0x00, 0x00, 0xFF));
}

} // namespace dossola
