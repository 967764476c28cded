/*
 * Draws each section of the list's header in layers, from back to front: gradient, column picture
 * or tint, lines, sort arrow, column image and caption. The mouse handlers record which section is
 * hovered or pressed and ask for a repaint; paintSection reads that state together with the list's
 * colours, pictures and sort column. Each handler then passes the event to QHeaderView, which
 * keeps its own mouse handling. Once detach has cleared the list pointer, painting falls back to
 * QHeaderView.
 */
#include "compat/trellis/CiListHeader.h"

#include "compat/trellis/CiList.h"
#include "compat/trellis/ViewPictures.h"
#include "compat/ui/CImageList.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeWidget>

using compat::trellis::fromColorRef;

CiListHeader::CiListHeader(CiList* list, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
    , m_list(list)
{
    setSectionsClickable(true);
    setMouseTracking(true);
    setHighlightSections(false);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// The text rectangle shrinks as parts are placed: the arrow takes its right end, the image its
// left, and the caption is elided to what remains. Arrow and image must therefore come before the
// caption.
void CiListHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!m_list) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    painter->save();
    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    fill.setColorAt(0, fromColorRef(m_list->m_crHeaderTop));
    fill.setColorAt(1, fromColorRef(m_list->m_crHeaderBottom));
    painter->fillRect(rect, fill);

    const auto pictures = m_list->m_headerPictures.find(logicalIndex);
    if (pictures != m_list->m_headerPictures.end()) {
        // Pressed wins over hover. A column with an entry here gets no tint, even when its picture
        // turns out null.
        const UINT id = logicalIndex == m_pressed ? pictures->second.pressed
            : logicalIndex == m_hover             ? pictures->second.hover
                                                  : pictures->second.normal;
        const QPixmap face = m_list->picture(id);
        if (!face.isNull())
            painter->drawPixmap(rect, face);
    } else if (logicalIndex == m_pressed) {
        painter->fillRect(rect, QColor(0, 0, 0, 24));
    } else if (logicalIndex == m_hover) {
        painter->fillRect(rect, QColor(255, 255, 255, 120));
    }
    // The lines darken the gradient's lower colour so they show on any header.
    painter->setPen(fromColorRef(m_list->m_crHeaderLine).darker(115));
    painter->drawLine(rect.topRight() + QPoint(0, 3), rect.bottomRight() - QPoint(0, 3));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());

    QRect text = rect.adjusted(
        m_list->m_nCellLeftOffset + (logicalIndex == m_pressed ? 1 : 0), logicalIndex == m_pressed ? 1 : 0, -4, 0);
    // The sign of the sort order gives the direction, and 0 means no arrow.
    if (logicalIndex == m_list->m_nSortColumn && m_list->m_nSortOrder != 0) {
        const bool ascending = m_list->m_nSortOrder > 0;
        const QPixmap arrow = m_list->picture(ascending ? m_list->m_nSortAsc : m_list->m_nSortDesc);
        const QSize size = arrow.isNull() ? QSize(9, 5) : arrow.size();
        // With a right edge of 199 and the 9 by 5 fallback arrow, place starts at 199 - 9 - 6 =
        // 184 and the text area ends at 180.
        const QRect place(
            rect.right() - size.width() - 6, rect.center().y() - size.height() / 2, size.width(), size.height());
        if (!arrow.isNull()) {
            painter->drawPixmap(place.topLeft(), arrow);
        } else {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fromColorRef(m_list->m_crHeaderText));
            // QRect's right and bottom are the last pixels inside, so 1 is added to reach the
            // outer edge: top 10 and height 5 give bottom 14 and a triangle down to 15.
            const QPolygonF up({QPointF(place.left(), place.bottom() + 1),
                QPointF(place.right() + 1, place.bottom() + 1), QPointF(place.center().x() + 0.5, place.top())});
            const QPolygonF down({QPointF(place.left(), place.top()), QPointF(place.right() + 1, place.top()),
                QPointF(place.center().x() + 0.5, place.bottom() + 1)});
            painter->drawPolygon(ascending ? up : down);
        }
        text.setRight(place.left() - 4);
    }
    // The column's picture stands before its caption.
    if (const CImageList* images = m_list->GetImageList(LVSIL_SMALL);
        images && m_list->GetColumnImage(logicalIndex) >= 0) {
        const QPixmap image = images->pixmap(m_list->GetColumnImage(logicalIndex));
        // An image that is not narrower than the remaining text area is left out, and the caption
        // keeps the space.
        if (!image.isNull() && image.width() < text.width()) {
            painter->drawPixmap(text.left(), rect.center().y() - image.height() / 2 + 1, image);
            text.setLeft(text.left() + image.width() + 4);
        }
    }
    const QString caption = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    painter->setPen(isEnabled() ? fromColorRef(m_list->m_crHeaderText) : QColor(0xA8, 0xA8, 0xA8));
    // The low two bits hold the alignment, so other format flags must be masked off before
    // comparing. Anything but right or centre is drawn left.
    const int format = m_list->GetColumnFormat(logicalIndex) & 0x3;
    const Qt::Alignment align = Qt::AlignVCenter
        | (format == LVCFMT_RIGHT         ? Qt::AlignRight
                : format == LVCFMT_CENTER ? Qt::AlignHCenter
                                          : Qt::AlignLeft);
    painter->drawText(text, static_cast<int>(align), fontMetrics().elidedText(caption, Qt::ElideRight, text.width()));
    painter->restore();
}

void CiListHeader::mouseMoveEvent(QMouseEvent* event)
{
    const int at = logicalIndexAt(event->position().toPoint());
    // Repaints when the pointer enters another section, not on every move within one.
    if (at != m_hover) {
        m_hover = at;
        viewport()->update();
    }
    QHeaderView::mouseMoveEvent(event);
}

void CiListHeader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // logicalIndexAt gives -1 outside the sections, which matches no section in paintSection.
        m_pressed = logicalIndexAt(event->position().toPoint());
        viewport()->update();
    }
    QHeaderView::mousePressEvent(event);
}

void CiListHeader::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = -1;
    viewport()->update();
    QHeaderView::mouseReleaseEvent(event);
}

void CiListHeader::leaveEvent(QEvent* event)
{
    m_hover = -1;
    viewport()->update();
    QHeaderView::leaveEvent(event);
}
