/*
 * Lets the base list draw a cell, then paints the row's icon centred over it in the first column.
 * The header click handler does nothing and returns 0.
 */
#include "modules/Tunewick/view/MusicSongList.h"

#include <QIcon>
#include <QPainter>
#include <QTreeWidget>

namespace tunewick {

BEGIN_MESSAGE_MAP(MusicSongList, CiList)
ON_MESSAGE(WM_LIST_COLUMN_CLICK, &MusicSongList::OnColumnClick)
END_MESSAGE_MAP()

void MusicSongList::DrawItem(CiListDrawItem& item)
{
    CiList::DrawItem(item);
    if (item.subItem != 0 || !item.painter)
        return;
    QTreeWidget* tree = control();
    const QTreeWidgetItem* row = tree ? tree->topLevelItem(item.itemID) : nullptr;
    if (!row || row->icon(0).isNull())
        return;
    // An 11-pixel icon in a 20-pixel cell starts 4 pixels in.
    const QSize size = tree->iconSize().isValid() ? tree->iconSize() : QSize(11, 11);
    const QRect place(item.rcCell.left() + (item.rcCell.width() - size.width()) / 2,
        item.rcCell.top() + (item.rcCell.height() - size.height()) / 2, size.width(), size.height());
    row->icon(0).paint(item.painter, place);
}

} // namespace tunewick
