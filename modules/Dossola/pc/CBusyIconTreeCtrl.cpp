/*
 * Keeps and paints the turning icon beside the placeholder item. OnBusyStart resets the frame and
 * takes the position and ground colour, each tick advances the frame, and PaintBusy draws from
 * that state until OnBusyStop clears m_bBusy.
 */
#include "modules/Dossola/pc/CBusyIconTreeCtrl.h"

#include <QPainter>
#include <QTreeWidget>

namespace dossola {

void CBusyIconTreeCtrl::OnBusyStart(HTREEITEM placeholder)
{
    m_bBusy = true;
    m_nFrame = 0;
    m_rcIcon = QRect();
    GetBusyIconRect(placeholder, m_rcIcon);
    m_background = control() ? control()->palette().color(QPalette::Base) : QColor(Qt::white);
    UpdateBusy();
}

void CBusyIconTreeCtrl::OnBusyStep(bool tick, int, int)
{
    if (!tick)
        return;
    m_nFrame = (m_nFrame + 1) % kFrames;
    // The placeholder may have moved (rows above it scrolled or filled).
    GetBusyIconRect(Placeholder(), m_rcIcon);
    UpdateBusy();
}

void CBusyIconTreeCtrl::OnBusyStop()
{
    m_bBusy = false;
}

void CBusyIconTreeCtrl::PaintBusy(QPainter& painter)
{
    if (!m_bBusy || !m_bIcon || m_rcIcon.isEmpty())
        return;
    // Covers the previous frame, since the spokes are translucent.
    painter.fillRect(m_rcIcon, m_background);
    // Ten spokes, the one of the current frame darkest, fading behind it.
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(m_rcIcon).center();
    for (int spoke = 0; spoke < kFrames; ++spoke) {
        // Steps since the spoke was darkest; adding kFrames keeps it non-negative. At frame 2,
        // spoke 9 has age 3 and alpha 255 - 66 = 189.
        const int age = (m_nFrame - spoke + kFrames) % kFrames;
        painter.save();
        painter.translate(centre);
        painter.rotate(spoke * 360.0 / kFrames);
        painter.setPen(QPen(QColor(0x30, 0x30, 0x30, 255 - age * 22), 2.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -3.0), QPointF(0, -7.0));
        painter.restore();
    }
}

} // namespace dossola
