// How a sidebar tree draws and edits its items: the grey row, the skin's
// selection bar under the row and the label and the expand glyph at the
// row's left on the selected item, the item's images from the tree's image
// list, and the label edit box limited to 35 characters whose result the
// tree checks. GUI thread only.
#pragma once

#include <QStyledItemDelegate>

class CBarTree;

namespace keystone {

class BarTreeDelegate : public QStyledItemDelegate
{
public:
    static constexpr int kImageRole = Qt::UserRole + 1;
    static constexpr int kSelectedImageRole = Qt::UserRole + 2;

    BarTreeDelegate(CBarTree* tree, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

private:
    CBarTree* m_tree;
};

} // namespace keystone
