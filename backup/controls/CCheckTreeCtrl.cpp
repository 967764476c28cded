/*
 * Gives a Qt tree check boxes that answer to the Windows tree calls. The Qt check state of column
 * 0 is the one place a box is stored: GetItemState and SetItemState translate it to and from state
 * image bits, and GetCheck and SetCheck go through them. hook() adds the event filter for mouse
 * and Space and the connection that gives new items a box. A click on a box sets the item and all
 * its descendants, whereas Space and SetCheck change one item alone.
 */
#include "backup/controls/CCheckTreeCtrl.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace safekeep {

namespace {

// The handle is the item's own address under another type. Nothing is looked up here, so a handle
// from a caller has to pass ofTree first.
QTreeWidgetItem* treeItem(HTREEITEM handle)
{
    return reinterpret_cast<QTreeWidgetItem*>(handle);
}

// A handle is only followed once it is known to name an item of the tree.
bool ofTree(const QTreeWidget* tree, HTREEITEM handle)
{
    if (!tree || !handle)
        return false;
    // Compares addresses only and never follows the handle, so one whose item is gone is just not
    // found. Each call may walk the whole tree.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        if (*it == treeItem(handle))
            return true;
    return false;
}

// Only to measure where the style draws an item's box.
class BoxMeasure : public QStyledItemDelegate
{
public:
    QRect box(const QTreeWidget& tree, const QModelIndex& index) const
    {
        QStyleOptionViewItem option;
        option.initFrom(&tree);
        option.widget = &tree;
        option.rect = tree.visualRect(index);
        option.decorationSize = tree.iconSize().isValid() ? tree.iconSize() : QSize(16, 16);
        // Fills in the item's check state; without it the style would not know that there is a box
        // to place. The function is protected in Qt, hence the derived class.
        initStyleOption(&option, index);
        return tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &tree);
    }
};

// Mouse presses on the viewport go to the tree's click handling first: a
// press on a box is spent there, and so is the rest of that click.
class BoxClicks : public QObject
{
public:
    BoxClicks(QObject* parent, CCheckTreeCtrl* tree)
        : QObject(parent)
        , m_tree(tree)
    { }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Points are the viewport's: the tree itself only gives its keys.
        if (watched != parent() && event->type() != QEvent::KeyPress)
            return false;
        switch (event->type()) {
        // Qt reports the second press of a quick pair as a double click in place of a press. Both
        // have to count, or a fast second click on a box would be lost.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton)
                return false;
            m_spent = m_tree->OnLButtonDown(mouse->position().toPoint());
            return m_spent;
        }
        case QEvent::MouseButtonRelease:
            if (m_spent) {
                m_spent = false;
                // The tree never saw the press, so it must not see the release either.
                return true;
            }
            return false;
        case QEvent::KeyPress:
            // Space flips the current item's own box, as a tree with boxes does.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
                if (const HTREEITEM item = m_tree->GetSelectedItem())
                    m_tree->SetCheck(item, m_tree->GetCheck(item) ? FALSE : TRUE);
                // Spent even when there is no current item, which keeps Qt's own handling of Space
                // from acting as well.
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    CCheckTreeCtrl* m_tree;
    bool m_spent = false;
};

const QString kBoxFilterName = QStringLiteral("safekeep-box-clicks");

// New items come with a clear box, as in a tree made with check boxes.
void giveBoxes(QTreeWidgetItem* item)
{
    // An item that already has a check state keeps it.
    if (!item->data(0, Qt::CheckStateRole).isValid())
        item->setData(0, Qt::CheckStateRole, Qt::Unchecked);
    // An item can be inserted with children already attached, and the model then reports only the
    // inserted rows themselves.
    for (int i = 0; i < item->childCount(); ++i)
        giveBoxes(item->child(i));
}

} // namespace

BOOL CCheckTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CTreeCtrl::Create(style, rect, parent, id))
        return FALSE;
    hook();
    return TRUE;
}

void CCheckTreeCtrl::PreSubclassWindow()
{
    CTreeCtrl::PreSubclassWindow();
    hook();
}

void CCheckTreeCtrl::hook()
{
    QTreeWidget* tree = control();
    // The named filter marks a viewport as set up. Create and PreSubclassWindow both call this,
    // and the second call must not add another filter and connection.
    if (!tree || tree->viewport()->findChild<QObject*>(kBoxFilterName, Qt::FindDirectChildrenOnly))
        return;
    // The object lives with the viewport; the tree object outlives every
    // event the viewport gets (the page owns both and ends the widget first).
    auto* clicks = new BoxClicks(tree->viewport(), this);
    clicks->setObjectName(kBoxFilterName);
    tree->viewport()->installEventFilter(clicks);
    tree->installEventFilter(clicks);
    QObject::connect(
        tree->model(), &QAbstractItemModel::rowsInserted, tree, [tree](const QModelIndex& parent, int first, int last) {
            // An invalid parent index stands for the top level. The rows first to last are both
            // inclusive.
            QTreeWidgetItem* owner = parent.isValid() ? tree->itemFromIndex(parent) : nullptr;
            for (int row = first; row <= last; ++row) {
                QTreeWidgetItem* item = owner ? owner->child(row) : tree->topLevelItem(row);
                if (item)
                    giveBoxes(item);
            }
        });
    // The connection only hears of later insertions, so items already in the tree get their boxes
    // here.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        giveBoxes(tree->topLevelItem(i));
}

// Gives 0 both for a handle that is not in the tree and for an item without a box.
UINT CCheckTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const
{
    if (!ofTree(control(), item))
        return 0;
    const QVariant box = treeItem(item)->data(0, Qt::CheckStateRole);
    if (!box.isValid())
        return 0;
    const UINT state = box.toInt() == Qt::Checked ? kStateChecked : kStateUnchecked;
    return state & mask;
}

BOOL CCheckTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask)
{
    if (!ofTree(control(), item))
        return FALSE;
    // State image bits are the only ones kept here; a request for others succeeds without any
    // effect.
    if (!(mask & TVIS_STATEIMAGEMASK))
        return TRUE;
    // The image number sits in bits 12 to 15: 0x2000 gives 2, a checked box, and 0x1000 gives 1, a
    // clear one. Number 0 means no image, so the check state is removed and the box goes with it.
    const UINT image = (state & TVIS_STATEIMAGEMASK) >> 12;
    if (image == 0)
        treeItem(item)->setData(0, Qt::CheckStateRole, QVariant());
    else
        treeItem(item)->setData(0, Qt::CheckStateRole, image == 2 ? Qt::Checked : Qt::Unchecked);
    return TRUE;
}

BOOL CCheckTreeCtrl::SetCheck(HTREEITEM item, BOOL checked)
{
    return SetItemState(item, checked ? kStateChecked : kStateUnchecked, TVIS_STATEIMAGEMASK);
}

BOOL CCheckTreeCtrl::GetCheck(HTREEITEM item) const
{
    const UINT state = GetItemState(item, TVIS_STATEIMAGEMASK);
    // The range is state image 2. An item without a box yields 0 above and so counts as not
    // checked.
    return state >= 0x2000 && state <= 0x2FFF ? TRUE : FALSE;
}

QRect CCheckTreeCtrl::CheckBoxRect(HTREEITEM item) const
{
    QTreeWidget* tree = control();
    if (!ofTree(tree, item))
        return {};
    const QModelIndex index = tree->indexFromItem(treeItem(item));
    // No box means an empty rectangle, which contains no point, so HitTest can never report a hit
    // on it.
    if (!index.isValid() || !index.data(Qt::CheckStateRole).isValid())
        return {};
    return BoxMeasure().box(*tree, index);
}

// Takes a point in viewport coordinates. Without an item there it returns null and sets the flags
// to TVHT_NOWHERE; flags itself may be null.
HTREEITEM CCheckTreeCtrl::HitTest(QPoint at, UINT* flags) const
{
    UINT where = TVHT_NOWHERE;
    HTREEITEM hit = nullptr;
    if (QTreeWidget* tree = control()) {
        if (QTreeWidgetItem* item = tree->itemAt(at)) {
            hit = reinterpret_cast<HTREEITEM>(item);
            const QRect cell = tree->visualItemRect(item);
            // Tested before the label, since the rest of the cell would otherwise claim points
            // that lie on the box.
            if (CheckBoxRect(hit).contains(at))
                where = TVHT_ONITEMSTATEICON;
            else if (at.x() < cell.left())
                where = item->childCount() ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
            else
                where = TVHT_ONITEMLABEL;
        }
    }
    if (flags)
        *flags = where;
    return hit;
}

bool CCheckTreeCtrl::OnLButtonDown(QPoint at)
{
    UINT flags = 0;
    const HTREEITEM item = HitTest(at, &flags);
    if (!item || flags != TVHT_ONITEMSTATEICON)
        return false;
    // The clicked item alone decides the new value, and its whole subtree takes it: a clear parent
    // with one of three children checked ends up with all four checked.
    setSubtree(item, GetCheck(item) ? FALSE : TRUE);
    return true;
}

// Works downwards only; the boxes of the items above stay as they are.
void CCheckTreeCtrl::setSubtree(HTREEITEM item, BOOL checked)
{
    SetCheck(item, checked);
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child))
        setSubtree(child, checked);
}

} // namespace safekeep
