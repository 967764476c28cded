// The sidebar's tree operations: a module's items put into the tree pair at
// start, and the additions, deletions, moves, selections and renames that
// module views ask for while the host runs. Additions, deletions and
// renames ask the module's view for consent (WM_UPDATE_OP). Keeps the entry
// list (one SIDEBAR_ENTRY per tree item) and owns every item whose addition
// was refused or that was deleted, until it is destroyed. GUI thread only.
#pragma once

#include "keystonepanes_export.h"

#include "compat/ui/CWnd.h"
#include "host/panes/SidebarEntry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CBarTree;
class CBarTreePair;
class CFunDLLInfo;
class CFunItemInfo;
class CImageList;

class KEYSTONEPANES_EXPORT SidebarTreeOps
{
public:
    // The view's reply to WM_UPDATE_OP (op, item).
    using Consent = std::function<long(CFunItemInfo* item, int op)>;

    // sidebar gets the posted WM_SET_TREE_ITEM_TEXT and hands it back to
    // SetTreeItemText.
    SidebarTreeOps(CBarTreePair& pair, CWnd* sidebar);
    ~SidebarTreeOps();
    SidebarTreeOps(const SidebarTreeOps&) = delete;
    SidebarTreeOps& operator=(const SidebarTreeOps&) = delete;

    // Default: the module view of the item's descriptor.
    void SetConsent(Consent consent) { m_consent = std::move(consent); }
    // The module an addition or deletion without an item works on.
    void SetActiveModule(CFunDLLInfo* module) { m_pActive = module; }
    // The sidebar's image list, where items' own pictures are added.
    void SetImageList(CImageList* images) { m_pImages = images; }

    SIDEBAR_ENTRY* CreateModuleTree(CFunItemInfo* root, int side);
    // Adds the item's two picture files to the image list and points the
    // item at them; an unreadable picture is logged and changes nothing.
    void CreateItemImages(CFunItemInfo* item);
    void AddTreeItem(WPARAM wParam, CFunItemInfo* item);
    void DeleteTreeItem(CFunItemInfo* item);
    void MoveTreeItem(CFunItemInfo* item);
    void SelectTreeItem(bool select, CFunItemInfo* item);
    void RenameTreeItem(HTREEITEM treeItem, const char16_t* text);
    void SetTreeItemText(HTREEITEM treeItem);
    void EditTreeItemLabel(CFunItemInfo* item);

    SIDEBAR_ENTRY* FindEntry(const CFunItemInfo* item) const;
    SIDEBAR_ENTRY* FindEntry(HTREEITEM treeItem) const;
    const std::vector<std::unique_ptr<SIDEBAR_ENTRY>>& entries() const { return m_entries; }
    const std::vector<CFunItemInfo*>& removedItems() const { return m_removed; }
    // Frees the items taken out of the trees; they tell their module when
    // they go, so this runs while the modules are still loaded.
    void FreeRemovedItems();

private:
    int sideOf(CFunItemInfo* item) const;
    long ask(CFunItemInfo* item, int op);
    SIDEBAR_ENTRY* insert(CFunItemInfo* item, int side, HTREEITEM parent, DWORD attributes);
    void dropEntry(SIDEBAR_ENTRY* entry);
    // Removes the entries of every item below item.
    void dropSubtreeEntries(CFunItemInfo* item);
    // The entries of the tree items below treeItem, deepest first.
    std::vector<SIDEBAR_ENTRY*> entriesBelow(const CBarTree& tree, HTREEITEM treeItem) const;
    // Inserts item under parent and its children below it, each with an entry.
    void insertSubtree(CFunItemInfo* item, int side, HTREEITEM parent);
    void keepRemoved(CFunItemInfo* item);

    CBarTreePair& m_pair;
    CWnd* m_pSidebar;
    CFunDLLInfo* m_pActive = nullptr;
    CImageList* m_pImages = nullptr;
    Consent m_consent;
    std::vector<std::unique_ptr<SIDEBAR_ENTRY>> m_entries;
    std::vector<CFunItemInfo*> m_removed;
};
