/*
 * Connects Qt's item painting to CiList: each cell to be painted is packed into a CiListDrawItem
 * and handed to the list's virtual DrawItem, and the list's item height sets the row height.
 * Without a list or its tree, painting falls back to Qt's own.
 */
#include "compat/trellis/CiListDelegate.h"

#include "compat/trellis/CiList.h"

#include <QHeaderView>
#include <QPainter>
#include <QTreeWidget>

#include <algorithm>

CiListDelegate::CiListDelegate(CiList* list, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_list(list)
{ }

void CiListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QTreeWidget* tree = m_list ? m_list->control() : nullptr;
    if (!tree) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QHeaderView* header = tree->header();
    CiListDrawItem item;
    item.painter = painter;
    item.itemID = index.row();
    item.subItem = index.column();
    item.rcCell = option.rect;
    const int left = header->sectionViewportPosition(header->logicalIndex(0));
    // The row spans all columns or the rest of the viewport, whichever is wider. Scrolled by 50,
    // left is -50; with 800 of columns in a 500 viewport the width is max(800, 550) = 800.
    item.rcItem = QRect(
        left, option.rect.top(), std::max(header->length(), tree->viewport()->width() - left), option.rect.height());
    item.selected = option.state & QStyle::State_Selected;
    item.hover = option.state & QStyle::State_MouseOver;
    item.disabled = !(option.state & QStyle::State_Enabled);
    item.itemData = m_list->GetItemData(item.itemID);
    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(option.font);
    m_list->DrawItem(item);
    painter->restore();
}

QSize CiListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize hint = QStyledItemDelegate::sizeHint(option, index);
    if (m_list)
        hint.setHeight(m_list->GetItemHeight());
    return hint;
}
