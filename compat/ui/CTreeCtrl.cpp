/*
 * Wraps a QTreeWidget in a tree interface whose handles are item addresses cast to HTREEITEM. A
 * handle is turned back with itemOf and looked up with belongs, which walks the tree, so such
 * calls slow down as the tree grows. Item data and picture numbers live in the item's own data
 * roles, and showItemImage builds the icon from those numbers and m_images.
 */
#include "compat/ui/CTreeCtrl.h"

#include "compat/ui/CImageList.h"
#include "compat/ui/ControlNotifier.h"
#include "compat/ui/DialogBuilder.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// The three TVI_ constants are markers, not addresses, and become null. Other values are cast
// unchecked, so the result needs belongs before it is dereferenced.
QTreeWidgetItem* itemOf(HTREEITEM handle)
{
    if (handle == TVI_ROOT || handle == TVI_FIRST || handle == TVI_LAST)
        return nullptr;
    return reinterpret_cast<QTreeWidgetItem*>(handle);
}

HTREEITEM handleOf(QTreeWidgetItem* item)
{
    return reinterpret_cast<HTREEITEM>(item);
}

// The item's picture numbers, beside its data.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;

} // namespace

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!parent || !parent->widget() || widget())
        return FALSE;
    compat::DialogControl description;
    description.kind = compat::ControlKind::TreeView;
    description.id = static_cast<int>(id);
    QWidget* made = compat::ui::createControlAt(parent->widget(), description, style, rect);
    return made && Attach(made);
}

QTreeWidget* CTreeCtrl::control() const
{
    return qobject_cast<QTreeWidget*>(widget());
}

// Handles are only trusted when they name an item of this tree.
static bool belongs(QTreeWidget* tree, QTreeWidgetItem* item)
{
    if (!tree || !item)
        return false;
    // Compares addresses only and does not read through item, so the handle of a deleted item can
    // be looked up too.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (*it == item)
            return true;
    }
    return false;
}

HTREEITEM CTreeCtrl::InsertItem(const char16_t* text, HTREEITEM parent, HTREEITEM after)
{
    QTreeWidget* tree = control();
    if (!tree)
        return nullptr;
    // TVI_ROOT and null both give a null parentItem, which means the top level from here on.
    QTreeWidgetItem* parentItem = itemOf(parent);
    if (parentItem && !belongs(tree, parentItem))
        return nullptr;
    auto* item = new QTreeWidgetItem;
    item->setText(0, compat::ui::toQString(text ? text : u""));
    const int count = parentItem ? parentItem->childCount() : tree->topLevelItemCount();
    // Appending is the default: TVI_LAST, null and an item under another parent leave index at
    // count.
    int index = count;
    if (after == TVI_FIRST) {
        index = 0;
    } else if (QTreeWidgetItem* previous = itemOf(after); previous && previous->parent() == parentItem) {
        // After a sibling at index 2 the new item goes to 3, and the later ones move down.
        index = (parentItem ? parentItem->indexOfChild(previous) : tree->indexOfTopLevelItem(previous)) + 1;
    }
    if (parentItem)
        parentItem->insertChild(index, item);
    else
        tree->insertTopLevelItem(index, item);
    return handleOf(item);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM handle)
{
    QTreeWidget* tree = control();
    // Tested before itemOf, which would turn TVI_ROOT into null and make the call fail.
    if (handle == TVI_ROOT)
        return DeleteAllItems();
    QTreeWidgetItem* item = itemOf(handle);
    if (!belongs(tree, item))
        return FALSE;
    // Deleting the item takes it out of the tree and destroys its children, so their handles end
    // with it.
    delete item;
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems()
{
    if (QTreeWidget* tree = control())
        tree->clear();
    // TRUE even when no tree is attached.
    return TRUE;
}

std::u16string CTreeCtrl::GetItemText(HTREEITEM handle) const
{
    QTreeWidgetItem* item = itemOf(handle);
    return belongs(control(), item) ? compat::ui::fromQString(item->text(0)) : std::u16string();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM handle, const char16_t* text)
{
    QTreeWidgetItem* item = itemOf(handle);
    if (!belongs(control(), item))
        return FALSE;
    item->setText(0, compat::ui::toQString(text ? text : u""));
    return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM handle) const
{
    QTreeWidgetItem* item = itemOf(handle);
    // An item without data also reads as 0, so 0 alone does not tell that the handle was refused.
    return belongs(control(), item) ? static_cast<DWORD_PTR>(item->data(0, Qt::UserRole).toULongLong()) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM handle, DWORD_PTR data)
{
    QTreeWidgetItem* item = itemOf(handle);
    if (!belongs(control(), item))
        return FALSE;
    item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

HTREEITEM CTreeCtrl::GetRootItem() const
{
    QTreeWidget* tree = control();
    return tree && tree->topLevelItemCount() ? handleOf(tree->topLevelItem(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM handle) const
{
    QTreeWidgetItem* item = itemOf(handle);
    // A top-level item has no parent, so null means either that or a refused handle.
    return belongs(control(), item) ? handleOf(item->parent()) : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM handle) const
{
    QTreeWidget* tree = control();
    if (!tree)
        return nullptr;
    // Null counts as the root. A walk over one level can start here with TVI_ROOT and go on with
    // GetNextSiblingItem until it returns null.
    if (handle == TVI_ROOT || !handle)
        return GetRootItem();
    QTreeWidgetItem* item = itemOf(handle);
    return belongs(tree, item) && item->childCount() ? handleOf(item->child(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM handle) const
{
    QTreeWidget* tree = control();
    QTreeWidgetItem* item = itemOf(handle);
    if (!belongs(tree, item))
        return nullptr;
    QTreeWidgetItem* parent = item->parent();
    const int index = parent ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item);
    // Past the last sibling both lookups return null, which ends such a walk.
    QTreeWidgetItem* next = parent ? parent->child(index + 1) : tree->topLevelItem(index + 1);
    return handleOf(next);
}

HTREEITEM CTreeCtrl::GetSelectedItem() const
{
    QTreeWidget* tree = control();
    return tree ? handleOf(tree->currentItem()) : nullptr;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM handle)
{
    QTreeWidget* tree = control();
    if (!tree)
        return FALSE;
    QTreeWidgetItem* item = itemOf(handle);
    // A null item, from a null handle or TVI_ROOT, passes and clears the current item.
    if (item && !belongs(tree, item))
        return FALSE;
    tree->setCurrentItem(item);
    return TRUE;
}

BOOL CTreeCtrl::Expand(HTREEITEM handle, UINT code)
{
    QTreeWidgetItem* item = itemOf(handle);
    if (!belongs(control(), item))
        return FALSE;
    // The code is compared whole, not by bits, since TVE_TOGGLE (3) contains the bits of both
    // TVE_COLLAPSE (1) and TVE_EXPAND (2). A toggle on an open item gives false and collapses it.
    const bool expand = code == TVE_EXPAND || (code == TVE_TOGGLE && !item->isExpanded());
    item->setExpanded(expand);
    return TRUE;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM handle) const
{
    QTreeWidgetItem* item = itemOf(handle);
    // Counts the real children; an expander forced by SetItemHasChildren makes no difference here.
    return belongs(control(), item) && item->childCount() > 0 ? TRUE : FALSE;
}

BOOL CTreeCtrl::SetItemHasChildren(HTREEITEM handle, BOOL children)
{
    QTreeWidgetItem* item = itemOf(handle);
    if (!belongs(control(), item))
        return FALSE;
    item->setChildIndicatorPolicy(
        children ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    return TRUE;
}

UINT CTreeCtrl::GetCount() const
{
    UINT count = 0;
    if (QTreeWidget* tree = control()) {
        // Visits items at all levels, those in collapsed branches included.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            ++count;
    }
    return count;
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM handle)
{
    QTreeWidget* tree = control();
    QTreeWidgetItem* item = itemOf(handle);
    if (!belongs(tree, item))
        return FALSE;
    tree->scrollToItem(item);
    return TRUE;
}

BOOL CTreeCtrl::EditLabel(HTREEITEM handle)
{
    QTreeWidget* tree = control();
    QTreeWidgetItem* item = itemOf(handle);
    if (!belongs(tree, item))
        return FALSE;
    return compat::ui::editItemLabel(tree, item, item->text(0), false) ? TRUE : FALSE;
}

CImageList* CTreeCtrl::SetImageList(CImageList* list, int kind)
{
    if (kind != TVSIL_NORMAL)
        return nullptr;
    CImageList* previous = m_images;
    // Set before the loop below, as showItemImage reads m_images.
    m_images = list;
    if (QTreeWidget* tree = control()) {
        if (list && list->imageSize().isValid())
            tree->setIconSize(list->imageSize());
        // Each icon is rebuilt from the item's stored numbers. A null list clears the icons but
        // leaves the numbers, so a later list brings the pictures back.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            showItemImage(*it);
    }
    return previous;
}

CImageList* CTreeCtrl::GetImageList(int kind) const
{
    return kind == TVSIL_NORMAL ? m_images : nullptr;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM handle, int image, int selectedImage)
{
    QTreeWidgetItem* item = itemOf(handle);
    if (!belongs(control(), item))
        return FALSE;
    // The numbers are stored even without an image list; the pictures then appear once
    // SetImageList is called.
    item->setData(0, kImageRole, image);
    item->setData(0, kSelectedImageRole, selectedImage);
    showItemImage(item);
    return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM handle, int& image, int& selectedImage) const
{
    image = selectedImage = 0;
    QTreeWidgetItem* item = itemOf(handle);
    if (!belongs(control(), item))
        return FALSE;
    // An item never given numbers reads as 0 and 0 with TRUE, the same as one set to picture 0.
    image = item->data(0, kImageRole).toInt();
    selectedImage = item->data(0, kSelectedImageRole).toInt();
    return TRUE;
}

void CTreeCtrl::showItemImage(QTreeWidgetItem* item) const
{
    const QVariant image = item->data(0, kImageRole);
    // isValid tells a number never set from a stored 0; toInt() gives 0 for both, and the item
    // would show picture 0.
    if (!m_images || !image.isValid()) {
        item->setIcon(0, QIcon());
        return;
    }
    // A number outside the list shows nothing, as a null pixmap.
    QIcon icon;
    const QPixmap normal = m_images->pixmap(image.toInt());
    const QPixmap selected = m_images->pixmap(item->data(0, kSelectedImageRole).toInt());
    if (!normal.isNull())
        icon.addPixmap(normal, QIcon::Normal);
    if (!selected.isNull())
        icon.addPixmap(selected, QIcon::Selected);
    item->setIcon(0, icon);
}
