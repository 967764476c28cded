/*
 * Keeps the sidebar's two trees in step with the modules' items. Each inserted item gets a
 * heap-allocated SIDEBAR_ENTRY in m_entries that links it to its tree item and side, and the tree
 * item's data points back at that entry. CreateModuleTree fills the trees; adding, deleting and
 * renaming first ask the module's view through ask() and act on its reply, while moving and
 * selecting follow the items as they already stand. Removed items are not deleted at once but
 * collect in m_removed until FreeRemovedItems or the destructor runs.
 */
#include "host/panes/SidebarTreeOps.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/CImageList.h"
#include "compat/ui/CursorService.h"
#include "datamodel/CFunDLLInfo.h"
#include "host/panes/BarTreeRules.h"
#include "host/panes/CBarTreePair.h"
#include "host/panes/PaneMessages.h"
#include "sdk/CxLogMsg.h"

#include <QImage>

#include <algorithm>

namespace {

constexpr int kOpAdd = 2;
constexpr int kOpDelete = 3;
constexpr int kOpRename = 4;
constexpr COLORREF kMagenta = 0x00FF00FF;
// Nonzero, so AddTreeItem takes it as consent, yet its low three bytes are 0, so the new item is
// neither selected, shown by expanding its parent, nor opened for editing.
constexpr long kPlainAcceptance = static_cast<long>(0xFF000000u);

template<class... Args>
void log(const char16_t* format, const Args&... args)
{
    if (g_pDbgUI)
        g_pDbgUI->LogMsg(format, args...);
}

const char16_t* nameOf(const CFunItemInfo* item)
{
    return item ? static_cast<const char16_t*>(item->m_strName) : u"NULL";
}

// Returns a copy of the list, so callers can relink or remove children while they loop over the
// result.
std::vector<CFunItemInfo*> childrenOf(const CFunItemInfo* item)
{
    std::vector<CFunItemInfo*> out;
    const CxPtrList& list = item->m_Children;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        out.push_back(static_cast<CFunItemInfo*>(list.GetNext(pos)));
    return out;
}

// A child already listed keeps its place, so a view that linked it before replying causes no
// duplicate.
void appendChild(CFunItemInfo* parent, CFunItemInfo* child)
{
    if (parent && !parent->m_Children.Find(child))
        parent->m_Children.AddTail(child);
}

} // namespace

SidebarTreeOps::SidebarTreeOps(CBarTreePair& pair, CWnd* sidebar)
    : m_pair(pair)
    , m_pSidebar(sidebar)
{ }

SidebarTreeOps::~SidebarTreeOps()
{
    FreeRemovedItems();
}

// Deletes the items for good; no pointer to a removed item may be used after this call.
void SidebarTreeOps::FreeRemovedItems()
{
    for (CFunItemInfo* item : m_removed)
        delete item;
    m_removed.clear();
}

// Returns 0 only when the owner reports the item as PC side; a null item or one without an owner
// counts as side 1.
int SidebarTreeOps::sideOf(CFunItemInfo* item) const
{
    return item && item->m_pOwner && item->m_pOwner->IsPCSideItem(item) ? 0 : 1;
}

// A set m_consent answers in place of the view. An item without an owner yields 0, which adding,
// deleting and renaming all take as a refusal.
long SidebarTreeOps::ask(CFunItemInfo* item, int op)
{
    if (m_consent)
        return m_consent(item, op);
    return item && item->m_pOwner ? item->m_pOwner->_SendUpdateOpMsgToView(item, static_cast<PLATFORM_OP_TYPE>(op)) : 0;
}

SIDEBAR_ENTRY* SidebarTreeOps::FindEntry(const CFunItemInfo* item) const
{
    if (!item)
        return nullptr;
    for (const auto& entry : m_entries) {
        if (entry->pItem == item)
            return entry.get();
    }
    return nullptr;
}

SIDEBAR_ENTRY* SidebarTreeOps::FindEntry(HTREEITEM treeItem) const
{
    if (!treeItem)
        return nullptr;
    for (const auto& entry : m_entries) {
        if (entry->hTreeItem == treeItem)
            return entry.get();
    }
    return nullptr;
}

// The entry is created first because the tree item's data needs its address. It lives on the heap,
// so that address holds when m_entries grows. If the tree refuses the item, the entry is freed on
// return and nothing is recorded.
SIDEBAR_ENTRY* SidebarTreeOps::insert(CFunItemInfo* item, int side, HTREEITEM parent, DWORD attributes)
{
    auto entry = std::make_unique<SIDEBAR_ENTRY>();
    entry->pItem = item;
    entry->nSide = side;
    entry->hTreeItem = m_pair.InsertItem(
        side, item->m_strName, item->m_nImage, item->m_nSelImage, parent, TVI_LAST, entry.get(), attributes);
    if (!entry->hTreeItem)
        return nullptr;
    m_entries.push_back(std::move(entry));
    return m_entries.back().get();
}

// Frees the entry, so the caller's pointer is dead afterwards and no tree item still in use may
// carry it as data.
void SidebarTreeOps::dropEntry(SIDEBAR_ENTRY* entry)
{
    m_entries.erase(
        std::remove_if(m_entries.begin(), m_entries.end(), [entry](const auto& e) { return e.get() == entry; }),
        m_entries.end());
}

// Follows the items' own child lists, deepest first, and leaves the entry of the item itself to
// the caller. It touches no tree, so the tree items must be removed separately.
void SidebarTreeOps::dropSubtreeEntries(CFunItemInfo* item)
{
    for (CFunItemInfo* child : childrenOf(item)) {
        dropSubtreeEntries(child);
        if (SIDEBAR_ENTRY* entry = FindEntry(child))
            dropEntry(entry);
    }
}

// Walks the tree rather than the items' child lists, so it still finds everything displayed below
// a node after a view has relinked its items. The node's own entry is not included.
std::vector<SIDEBAR_ENTRY*> SidebarTreeOps::entriesBelow(const CBarTree& tree, HTREEITEM treeItem) const
{
    std::vector<SIDEBAR_ENTRY*> out;
    for (HTREEITEM at = tree.GetChildItem(treeItem); at; at = tree.GetNextSiblingItem(at)) {
        const auto deeper = entriesBelow(tree, at);
        out.insert(out.end(), deeper.begin(), deeper.end());
        if (SIDEBAR_ENTRY* entry = FindEntry(at))
            out.push_back(entry);
    }
    return out;
}

// Inserts the item and all its descendants to any depth. If an item cannot be inserted, its whole
// branch is left out, as there is no tree item to hang it on.
void SidebarTreeOps::insertSubtree(CFunItemInfo* item, int side, HTREEITEM parent)
{
    SIDEBAR_ENTRY* entry = insert(item, side, parent, keystone::ItemTreeAttributes(item->m_dwFlags));
    if (!entry)
        return;
    for (CFunItemInfo* child : childrenOf(item))
        insertSubtree(child, side, entry->hTreeItem);
}

// Takes ownership of the item and unlinks it from its parent's list. The search before adding
// keeps an item from being listed twice, which would delete it twice in FreeRemovedItems.
void SidebarTreeOps::keepRemoved(CFunItemInfo* item)
{
    // The list owns it now: its parent no longer does.
    if (item->m_pParent) {
        if (POSITION pos = item->m_pParent->m_Children.Find(item))
            item->m_pParent->m_Children.RemoveAt(pos);
    }
    if (std::find(m_removed.begin(), m_removed.end(), item) == m_removed.end())
        m_removed.push_back(item);
}

// Inserts three levels: the root, its children and their children. A child that cannot be inserted
// is skipped along with its own children, while a failed root ends the build with null.
SIDEBAR_ENTRY* SidebarTreeOps::CreateModuleTree(CFunItemInfo* root, int side)
{
    log(u"create tree item >>>\n");
    if (!root)
        return nullptr;
    SIDEBAR_ENTRY* rootEntry = insert(root, side, TVI_ROOT, keystone::ItemTreeAttributes(root->m_dwFlags));
    if (!rootEntry)
        return nullptr;
    for (CFunItemInfo* child : childrenOf(root)) {
        if (!child->m_strImageFile.IsEmpty() && !child->m_strSelImageFile.IsEmpty()) {
            CreateItemImages(child);
            // With the names emptied, building the tree again does not add the same pictures to
            // the image list a second time.
            child->m_strImageFile.Empty();
            child->m_strSelImageFile.Empty();
        }
        SIDEBAR_ENTRY* entry
            = insert(child, side, rootEntry->hTreeItem, keystone::ItemTreeAttributes(child->m_dwFlags));
        if (!entry)
            continue;
        log(u"\ttree item \"%s\"\n", nameOf(child));
        for (CFunItemInfo* grandchild : childrenOf(child)) {
            // At this level only label editing is taken from the flags; the other two levels go
            // through ItemTreeAttributes.
            const DWORD attributes = (grandchild->m_dwFlags & FUNITEM_TREE_A) ? keystone::kLabelEditable : 0;
            if (insert(grandchild, side, entry->hTreeItem, attributes))
                log(u"\t\ttree item \"%s\"\n", nameOf(grandchild));
        }
    }
    log(u"create tree item (parent: \"%s\") <<<\n", nameOf(root));
    return rootEntry;
}

void SidebarTreeOps::CreateItemImages(CFunItemInfo* item)
{
    log(u"create new sidebat image >>>\n");
    if (m_pImages) {
        const QSize size = m_pImages->imageSize();
        auto load = [&size](const CxString& file) {
            // Pictures of another size are scaled to the list's size. One that cannot be read is
            // returned null for the check below.
            QImage image(compat::ui::toQString(static_cast<const char16_t*>(file)));
            return image.isNull() || image.size() == size ? image : image.scaled(size);
        };
        const QImage normal = load(item->m_strImageFile);
        const QImage selected = load(item->m_strSelImageFile);
        // Both pictures must load before either is added, so the two indexes change together or
        // keep their old values.
        if (!normal.isNull() && !selected.isNull()) {
            item->m_nImage = m_pImages->Add(normal, kMagenta);
            item->m_nSelImage = m_pImages->Add(selected, kMagenta);
        } else {
            log(u"create new sidebat image: a picture of \"%s\" cannot be read\n", nameOf(item));
        }
    }
    log(u"create new sidebat image <<<\n");
}

// With an item given, the low word of wParam says whether to ask the view. Without one it is the
// kind passed to the active module for a new item. A refused item goes to keepRemoved in both
// cases, so the caller must not delete it.
void SidebarTreeOps::AddTreeItem(WPARAM wParam, CFunItemInfo* item)
{
    log(u"add tree item >>>\n");
    const int kind = static_cast<int>(wParam & 0xFFFF);
    bool askView = true;
    if (item) {
        askView = kind != 0;
    } else {
        if (!m_pActive) {
            log(u"add tree item (cancel) <<<\n");
            return;
        }
        item = m_pActive->NewFunItemInfo(m_pActive->GetCurItemInfo(), kind, nullptr, nullptr, nullptr, false);
        if (!item) {
            log(u"add tree item (cancel) <<<\n");
            return;
        }
    }
    CFunItemInfo* parent = item->m_pParent;
    int side = sideOf(parent);

    const long reply = askView ? ask(item, kOpAdd) : kPlainAcceptance;
    if (reply == 0) {
        keepRemoved(item);
        log(u"add tree item (cancel) <<<\n");
        return;
    }

    // The item and those of its ancestors not yet in the tree, topmost first.
    std::vector<CFunItemInfo*> chain;
    // Climbs until the parent is already in the tree. If A is there but B below it and C below B
    // are not, adding C gives the chain B, C. A chain whose top has no parent in the tree inserts
    // nothing.
    for (CFunItemInfo* at = item; at; at = at->m_pParent) {
        chain.insert(chain.begin(), at);
        if (!at->m_pParent || FindEntry(at->m_pParent))
            break;
    }
    // A parent not yet in the tree is not found under the module's roots;
    // the side is that of the ancestor that is.
    if (SIDEBAR_ENTRY* anchor = FindEntry(chain.front()->m_pParent))
        side = anchor->nSide;
    SIDEBAR_ENTRY* last = nullptr;
    for (CFunItemInfo* at : chain) {
        SIDEBAR_ENTRY* parentEntry = FindEntry(at->m_pParent);
        if (!parentEntry)
            break;
        SIDEBAR_ENTRY* entry = insert(at, side, parentEntry->hTreeItem, keystone::ItemTreeAttributes(at->m_dwFlags));
        if (!entry)
            break;
        appendChild(at->m_pParent, at);
        last = entry;
    }

    if (last) {
        CBarTree* tree = m_pair.GetTree(side);
        // Each low byte of the reply asks for one step: the lowest selects the item, the second
        // expands its parent, the third opens the label for editing. 0x00000100 only expands;
        // 0x00010101 does all three.
        const auto bits = static_cast<unsigned long>(reply);
        if (bits & 0x0000FF00u) {
            if (HTREEITEM up = tree->GetParentItem(last->hTreeItem))
                tree->Expand(up, TVE_EXPAND);
        }
        if (bits & 0x000000FFu) {
            tree->SelectItem(last->hTreeItem);
            tree->EnsureVisible(last->hTreeItem);
        }
        if (bits & 0x00FF0000u)
            tree->EditLabel(last->hTreeItem);
    }
    log(u"add tree item (%s) <<<\n", nameOf(item));
}

// Reply 1 removes the item with everything below it, reply 2 removes it and moves its children up
// one level, and anything else cancels. A null item stands for the active module's current one.
void SidebarTreeOps::DeleteTreeItem(CFunItemInfo* item)
{
    log(u"delete tree item >>>\n");
    CWaitCursor wait;
    if (!item && m_pActive)
        item = m_pActive->GetCurItemInfo();
    SIDEBAR_ENTRY* entry = FindEntry(item);
    if (!entry) {
        log(u"delete tree item (cancel) <<<\n");
        return;
    }
    const int side = entry->nSide;
    CBarTree* tree = m_pair.GetTree(side);
    HTREEITEM treeItem = entry->hTreeItem;
    HTREEITEM parentTreeItem = tree->GetParentItem(treeItem);

    const long reply = ask(item, kOpDelete);
    if (reply != 1 && reply != 2) {
        log(u"delete tree item (cancel) <<<\n");
        return;
    }

    // The cancelling returns all lie above this line, so redrawing is always switched on again at
    // the end.
    tree->SetRedraw(false);
    // The children as the tree shows them: the view may already have moved
    // them to the item's parent among its own items before it answered.
    std::vector<CFunItemInfo*> children;
    for (HTREEITEM at = tree->GetChildItem(treeItem); at; at = tree->GetNextSiblingItem(at)) {
        if (SIDEBAR_ENTRY* child = FindEntry(at); child && child->pItem)
            children.push_back(child->pItem);
    }
    // The selection moves before the deletion, while the siblings can still be walked: next
    // sibling, else previous, else parent. Deleting the selected C from A, B, C finds no next, so
    // the loop stops at C with B as previous.
    if (tree->GetSelectedItem() == treeItem) {
        HTREEITEM next = tree->GetNextSiblingItem(treeItem);
        if (!next) {
            // The previous sibling, else the parent.
            HTREEITEM previous = nullptr;
            for (HTREEITEM at = parentTreeItem ? tree->GetChildItem(parentTreeItem) : tree->GetRootItem();
                 at && at != treeItem; at = tree->GetNextSiblingItem(at))
                previous = at;
            next = previous ? previous : parentTreeItem;
        }
        if (next) {
            tree->SelectItem(next);
            tree->EnsureVisible(next);
        }
    }

    // Every entry below the tree item goes with it, whoever holds its item now.
    const std::vector<SIDEBAR_ENTRY*> below = entriesBelow(*tree, treeItem);
    // The entries below are dropped only after DeleteItem, so the data of those tree items points
    // at live entries while they are being removed.
    tree->SetItemData(treeItem, 0);
    tree->DeleteItem(treeItem);
    for (SIDEBAR_ENTRY* gone : below)
        dropEntry(gone);
    dropEntry(entry);

    if (reply == 2) {
        // The children move up under the item's parent, after its children,
        // each with what it holds.
        CFunItemInfo* parent = item->m_pParent;
        // Displayed children come first in display order; those the item lists but the tree did
        // not show follow.
        for (CFunItemInfo* child : childrenOf(item)) {
            if (std::find(children.begin(), children.end(), child) == children.end())
                children.push_back(child);
        }
        // Emptied so that the removed item no longer lists children that now belong to its parent.
        item->m_Children.RemoveAll();
        for (CFunItemInfo* child : children) {
            child->m_pParent = parent;
            appendChild(parent, child);
            if (parentTreeItem)
                insertSubtree(child, side, parentTreeItem);
        }
    }
    // The item is only set aside, so the log line after this can still read its name.
    keepRemoved(item);
    log(u"delete tree item (%s) <<<\n", nameOf(item));
    tree->SetRedraw(true);
}

// Expects m_pParent to name the new parent already; that parent's entry decides the target side,
// which may be the other tree.
void SidebarTreeOps::MoveTreeItem(CFunItemInfo* item)
{
    CWaitCursor wait;
    log(u"move tree item >>>\n");
    SIDEBAR_ENTRY* entry = FindEntry(item);
    SIDEBAR_ENTRY* target = item ? FindEntry(item->m_pParent) : nullptr;
    if (!entry || !target) {
        log(u"move tree item <<<\n");
        return;
    }
    const int side = target->nSide;
    CBarTree* oldTree = m_pair.GetTree(entry->nSide);
    CBarTree* tree = m_pair.GetTree(side);
    tree->SetRedraw(false);
    const std::vector<CFunItemInfo*> children = childrenOf(item);
    for (CFunItemInfo* child : children) {
        if (SIDEBAR_ENTRY* childEntry = FindEntry(child)) {
            // The data is cleared and the tree item deleted before the entries are dropped, so no
            // tree item is left pointing at a freed entry.
            oldTree->SetItemData(childEntry->hTreeItem, 0);
            oldTree->DeleteItem(childEntry->hTreeItem);
        }
        dropSubtreeEntries(child);
        if (SIDEBAR_ENTRY* childEntry = FindEntry(child))
            dropEntry(childEntry);
    }
    HTREEITEM oldTreeItem = entry->hTreeItem;
    // The same entry is handed to the new tree item, so pointers to it stay valid across the move.
    HTREEITEM moved = m_pair.InsertItem(side, item->m_strName, item->m_nImage, item->m_nSelImage, target->hTreeItem,
        TVI_LAST, entry, keystone::ItemTreeAttributes(item->m_dwFlags));
    if (moved) {
        entry->hTreeItem = moved;
        entry->nSide = side;
        for (CFunItemInfo* child : children)
            insert(child, side, moved, keystone::ItemTreeAttributes(child->m_dwFlags));
        tree->SelectItem(moved);
        tree->EnsureVisible(moved);
        // Both tree items share the entry until here. Clearing the old one's data first keeps its
        // deletion from reaching the entry, and the selection is already on the new item.
        oldTree->SetItemData(oldTreeItem, 0);
        oldTree->DeleteItem(oldTreeItem);
    }
    tree->SetRedraw(true);
    log(u"move tree item <<<\n");
}

// When unselecting, the item only decides which tree loses its selection; it needs no entry.
void SidebarTreeOps::SelectTreeItem(bool select, CFunItemInfo* item)
{
    log(u"select tree item (%s) >>>\n", select ? u"select" : u"unselect");
    CBarTree* tree = m_pair.GetTree(sideOf(item));
    if (select) {
        SIDEBAR_ENTRY* entry = FindEntry(item);
        if (!entry) {
            log(u"select tree item (cancel-1) <<<\n");
            return;
        }
        // An item below a parent needs that parent expanded to be seen; a root is expanded itself.
        // A parent without an entry cancels the selection.
        if (item->m_pParent) {
            SIDEBAR_ENTRY* parent = FindEntry(item->m_pParent);
            if (!parent) {
                log(u"select tree item (cancel-2) <<<\n");
                return;
            }
            tree->Expand(parent->hTreeItem, TVE_EXPAND);
        } else {
            tree->Expand(entry->hTreeItem, TVE_EXPAND);
        }
        tree->SelectItem(entry->hTreeItem);
        tree->EnsureVisible(entry->hTreeItem);
    } else {
        tree->SelectItem(nullptr);
    }
    log(u"select tree item (%s) <<<\n", nameOf(item));
}

// The name is changed before the view is asked, because the view reads the new name from the item.
// Null text or an unknown tree item ends here without asking.
void SidebarTreeOps::RenameTreeItem(HTREEITEM treeItem, const char16_t* text)
{
    log(u"rename tree item (%s) >>>\n", text ? text : u"");
    SIDEBAR_ENTRY* entry = FindEntry(treeItem);
    if (entry && entry->pItem && text) {
        CFunItemInfo* item = entry->pItem;
        // A copy taken before the change, needed to restore the name after a refusal.
        const CxString old = item->m_strName;
        log(u"\t%s --> %s\n", static_cast<const char16_t*>(old), text);
        item->m_strName = text;
        // A module reads the new name from the node's name or from its
        // pending name; the pending name does not outlive the question.
        item->m_strLast = text;
        const long accepted = ask(item, kOpRename);
        item->m_strLast = u"";
        if (accepted == 0) {
            // Refused: the old name stays even when the view forgot to keep it.
            item->m_strName = old;
            // Posted, so the label is reset only after the current message is done.
            // SetTreeItemText looks the handle up again and cancels if its entry has gone by then.
            if (m_pSidebar)
                m_pSidebar->PostMessage(WM_SET_TREE_ITEM_TEXT, 0, reinterpret_cast<LPARAM>(treeItem));
        }
    }
    log(u"rename tree item <<<\n");
}

void SidebarTreeOps::SetTreeItemText(HTREEITEM treeItem)
{
    log(u"set tree item text >>>\n");
    SIDEBAR_ENTRY* entry = FindEntry(treeItem);
    if (!entry) {
        log(u"set tree item text (cancel-1) <<<\n");
        return;
    }
    if (!entry->pItem) {
        log(u"set tree item text (cancel-2) <<<\n");
        return;
    }
    m_pair.GetTree(entry->nSide)->SetItemText(treeItem, entry->pItem->m_strName);
    log(u"set tree item text <<<\n");
}

// Only opens the label editor; the item's name is changed in RenameTreeItem.
void SidebarTreeOps::EditTreeItemLabel(CFunItemInfo* item)
{
    log(u"rename tree item (old:%s) >>>\n", nameOf(item));
    if (SIDEBAR_ENTRY* entry = FindEntry(item))
        m_pair.GetTree(sideOf(item))->EditLabel(entry->hTreeItem);
    log(u"rename tree item (new:%s) <<<\n", nameOf(item));
}
