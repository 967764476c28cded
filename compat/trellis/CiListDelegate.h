// Paints a CiList's cells through the list's DrawItem and gives every row
// the list's item height. Owned by its tree widget; GUI thread only.
#pragma once

#include <QStyledItemDelegate>

class CiList;

class CiListDelegate : public QStyledItemDelegate
{
public:
    CiListDelegate(CiList* list, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The list is going: draw plainly from now on.
    void detach() { m_list = nullptr; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CiList* m_list;
};
