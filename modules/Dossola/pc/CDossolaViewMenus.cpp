// The PC pane's clicks and context menus: a click or right click marks the
// pane as the one the user works in; the menus offer what the folder, the
// selection, the clipboard and the phone folder allow, and their commands
// reach the pane's handlers.
#include "compat/trellis/ListDefs.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/pc/CDossolaView.h"
#include "modules/Dossola/view/CHandSetView.h"

#include <QCursor>
#include <QTreeWidget>

#include <filesystem>

using namespace dossola;
namespace fs = std::filesystem;

namespace {

// Only the left button chooses in the tree's menu.
constexpr UINT kLeftButtonMenu = 0;

// Compares the whole name without regard to case: "Target.lnk" matches, "my target.lnk" does not.
bool isFolderShortcut(const std::u16string& name)
{
    return QString::fromStdU16String(name).toUpper() == QStringLiteral("TARGET.LNK");
}

// Judges by the owner's write bit. A missing path or a failed query comes back through ec as false
// rather than as an exception.
bool writableFolder(const std::u16string& folder)
{
    std::error_code ec;
    const fs::file_status status = fs::status(fs::path(folder), ec);
    return !ec && fs::is_directory(status) && (status.permissions() & fs::perms::owner_write) != fs::perms::none;
}

} // namespace

// The two active flags are set as a pair so that one pane has the commands. Raising
// m_bUploadEnabled matters to OnUpdateUpload, which takes it as its starting value.
void CDossolaView::markPcActive()
{
    if (CDossolaDoc* doc = Document()) {
        doc->m_bPCActive = 1;
        doc->m_bHandsetActive = 0;
        doc->m_bUploadEnabled = 1;
    }
}

// Row -1 addresses all rows at once, following the Win32 list control's convention.
void CDossolaView::clearHandsetSelection()
{
    if (CHandSetView* handset = handsetView(); handset && handset->m_wndList.widget())
        handset->m_wndList.SetItemState(-1, 0, LVIS_SELECTED);
}

void CDossolaView::OnTreeClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    if (CDossolaDoc* doc = Document())
        doc->PcClicked();
    // A click in the tree drops the file selection of this pane; a click in the list drops the
    // phone's instead.
    m_wndFileList.SetItemState(-1, 0, LVIS_SELECTED);
}

void CDossolaView::OnListClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    if (CDossolaDoc* doc = Document())
        doc->PcClicked();
    clearHandsetSelection();
}

void CDossolaView::OnTreeRightClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    QTreeWidget* tree = m_wndFolderTree.control();
    // The notification header carries no position, so the cursor is asked. Over a blank part of
    // the tree the item is null, and the menu then applies to the item already current.
    const QPoint screen = QCursor::pos();
    ShowTreeMenu(tree ? tree->itemAt(tree->viewport()->mapFromGlobal(screen)) : nullptr, screen);
}

LRESULT CDossolaView::OnListRightClick(WPARAM, LPARAM lParam)
{
    const auto* info = reinterpret_cast<const LISTMSGINFO*>(lParam);
    if (info)
        ShowListMenu(QPoint(info->x, info->y));
    return 0;
}

// wParam holds the window the request came from. The menu is placed by the current tree item or by
// the first selected row, with null passed when there is none.
LRESULT CDossolaView::OnContextMenu(WPARAM wParam, LPARAM)
{
    const auto from = reinterpret_cast<HWND>(wParam);
    if (QTreeWidget* tree = m_wndFolderTree.control(); tree && from == m_wndFolderTree.m_hWnd) {
        QTreeWidgetItem* item = currentTreeItem();
        ShowTreeMenu(item, KeyboardMenuPoint(*tree, item));
    } else if (QTreeWidget* list = m_wndFileList.control(); list && from == m_wndFileList.m_hWnd) {
        const std::vector<int> rows = SelectedRows();
        ShowListMenu(KeyboardMenuPoint(*list, rows.empty() ? nullptr : list->topLevelItem(rows.front())));
    }
    return 0;
}

PcTreeMenuState CDossolaView::TreeMenuState() const
{
    PcTreeMenuState state;
    QTreeWidgetItem* item = currentTreeItem();
    state.currentFolder = !m_strCurFolder.empty();
    // True when the list holds exactly one row and that row is the shortcut; a second file beside
    // it makes this false.
    state.onlyFolderShortcut = m_rows.size() == 1 && isFolderShortcut(m_rows.front()->name);
    state.topLevel = item && !item->parent();
    state.itemHasFolder = item && !m_wndFolderTree.ItemKey(reinterpret_cast<HTREEITEM>(item)).empty();
    state.folderWritable = state.currentFolder && writableFolder(m_strCurFolder);
    const CDossolaDoc* doc = Document();
    state.clipValid = doc && doc->m_bClipValid;
    return state;
}

// Without a phone view the handset fields keep the defaults of PcListMenuState.
PcListMenuState CDossolaView::ListMenuState() const
{
    PcListMenuState state;
    state.selected = SelectedRows().size();
    state.currentFolder = !m_strCurFolder.empty();
    const CDossolaDoc* doc = Document();
    state.clipValid = doc && doc->m_bClipValid;
    if (CHandSetView* handset = handsetView()) {
        HandsetPane& pane = handset->Pane();
        state.handsetReady = pane.IsHandsetReady();
        const HTREEITEM item = handset->m_wndTree.GetSelectedItem();
        // A selected item with zero data is the phone's root, the same reading as in
        // uploadTargetFolder.
        state.handsetRootSelected = item && !handset->m_wndTree.GetItemData(item);
        // With no current phone folder this counts as listed; otherwise the folder's kPermListed
        // bit decides.
        state.handsetFolderListed = !pane.m_pCurFolder || (pane.m_pCurFolder->obj.dwPermission & kPermListed);
    }
    return state;
}

void CDossolaView::ShowTreeMenu(QTreeWidgetItem* item, QPoint screen)
{
    markPcActive();
    // The item is made current before TreeMenuState runs, because the state is read from the
    // current item and the current folder, not from the item passed in.
    if (QTreeWidget* tree = m_wndFolderTree.control(); tree && item)
        tree->setCurrentItem(item);
    TrackMenuEntries(PcTreeMenuEntries(TreeMenuState()), kLeftButtonMenu, screen, this);
}

void CDossolaView::ShowListMenu(QPoint screen)
{
    // The phone's selection is cleared before the menu opens, so its commands start with files
    // chosen in this pane alone.
    markPcActive();
    clearHandsetSelection();
    TrackMenuEntries(PcListMenuEntries(ListMenuState()), TPM_RIGHTBUTTON, screen, this);
}
