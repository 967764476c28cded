// Draws a CxListCtrl's rows: in the report view the row's small icon beside
// the first column's text, in the icon view a tile of the large icon (the
// selected picture when the row is selected) with up to two lines of label
// under it. Owned by its view; GUI thread only.
#pragma once

#include <QStyledItemDelegate>

class CxListCtrl;

class CxListItemDelegate : public QStyledItemDelegate
{
public:
    CxListItemDelegate(CxListCtrl* list, QObject* parent);

    // The list is going: draw plainly from now on.
    void detach() { m_list = nullptr; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // An edited label goes to the list, which may refuse it.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // The size of one tile (icon, gap, two lines of label) for a list.
    static QSize tileSize(const CxListCtrl& list, const QFontMetrics& metrics);

private:
    void paintTile(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    CxListCtrl* m_list;
};
