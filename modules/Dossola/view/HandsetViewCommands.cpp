// The handset view's commands, context menus, keys and label edits: each
// hands the list's selection to the pane and lets the pane run the
// requests.
#include "compat/trellis/ListDefs.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/UiStrings.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/handset/FileTypes.h"
#include "modules/Dossola/handset/FolderTips.h"
#include "modules/Dossola/pc/CDossolaView.h"
#include "modules/Dossola/view/CHandSetView.h"
#include "sdk/ModuleMessages.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

using namespace dossola;

// Copies the list's selection into the `selected` flag of each CHandSetFile, reached through the
// item data. The menu, clipboard, delete, rename and drag handlers call it before they turn to the
// pane, because the pane works on its rows and not on the list control; without it they would act
// on an earlier selection.
void CHandSetView::SyncSelection()
{
    for (int i = 0; i < m_wndList.GetItemCount(); ++i) {
        if (auto* row = reinterpret_cast<CHandSetFile*>(m_wndList.GetItemData(i)))
            row->selected = (m_wndList.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    }
}

void CHandSetView::showMenu(const std::vector<MenuEntry>& entries, QPoint screen)
{
    TrackMenuEntries(entries, TPM_RIGHTBUTTON, screen, this);
}

// Marks the handset as the active side first, so a click on empty tree space still switches sides
// although no menu follows. The two flags are set as a pair, one to 1 and the other to 0.
void CHandSetView::ShowTreeMenu(HTREEITEM item, QPoint screen)
{
    if (CDossolaDoc* doc = Document()) {
        doc->m_bHandsetActive = 1;
        doc->m_bPCActive = 0;
    }
    if (!item)
        return;
    // Selecting opens the folder, which may fill the tree again: the item
    // is read first.
    auto* folder = reinterpret_cast<CHandSetFolder*>(m_wndTree.GetItemData(item));
    m_wndTree.SelectItem(item);
    // The selection has moved by now even when the handset is not ready; only the menu is held
    // back.
    if (!m_pane->IsHandsetReady())
        return;
    // An item with null data stands for the root. This is noted before `folder` is replaced by the
    // root folder, since afterwards the two cases could not be told apart.
    const bool root = !folder;
    if (root)
        folder = m_pane->m_pRootFolder;
    if (folder)
        showMenu(TreeMenuEntries(*folder, root), screen);
}

void CHandSetView::ShowListMenu(QPoint screen)
{
    if (CDossolaDoc* doc = Document()) {
        doc->m_bHandsetActive = 1;
        doc->m_bPCActive = 0;
    }
    if (!m_pane->IsHandsetReady())
        return;
    // The flags must be fresh before SelectedRows is asked, or the menu would be built for other
    // rows than the marked ones.
    SyncSelection();
    std::vector<const CHandSetFile*> selected;
    for (const CHandSetFile* row : m_pane->SelectedRows())
        selected.push_back(row);
    const CDossolaDoc* doc = Document();
    // The last argument says whether a PC folder is known; having no document counts as having
    // none.
    showMenu(ListMenuEntries(selected, m_pane->m_pCurFolder, doc && !doc->m_strPCFolder.empty()), screen);
}

// Takes the place from the cursor, as the header argument is not used. itemAt expects viewport
// coordinates, hence the mapping; a click beside the items gives null, which ShowTreeMenu accepts.
void CHandSetView::OnTreeRightClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    QTreeWidget* tree = m_wndTree.control();
    const QPoint screen = QCursor::pos();
    QTreeWidgetItem* item = tree ? tree->itemAt(tree->viewport()->mapFromGlobal(screen)) : nullptr;
    ShowTreeMenu(reinterpret_cast<HTREEITEM>(item), screen);
}

// wParam names the window the menu is asked for. Whichever it is, the handset becomes the active
// side and the PC list loses its selection; a menu opens here only for the tree, placed by its
// current item and not by the mouse.
LRESULT CHandSetView::OnContextMenu(WPARAM wParam, LPARAM)
{
    CDossolaDoc* doc = Document();
    if (doc) {
        doc->m_bHandsetActive = 1;
        doc->m_bPCActive = 0;
        // Index -1 addresses all the items at once, so this clears the whole PC selection.
        if (doc->m_pPCView)
            doc->m_pPCView->m_wndFileList.SetItemState(-1, 0, LVIS_SELECTED);
    }
    QTreeWidget* tree = m_wndTree.control();
    if (tree && reinterpret_cast<HWND>(wParam) == m_wndTree.m_hWnd) {
        QTreeWidgetItem* item = tree->currentItem();
        ShowTreeMenu(reinterpret_cast<HTREEITEM>(item), KeyboardMenuPoint(*tree, item));
    }
    return 0;
}

// lParam points to the list's LISTMSGINFO, whose x and y are passed on as screen coordinates; a
// null pointer is ignored.
LRESULT CHandSetView::OnListRightClick(WPARAM, LPARAM lParam)
{
    const auto* info = reinterpret_cast<const LISTMSGINFO*>(lParam);
    if (info)
        ShowListMenu(QPoint(info->x, info->y));
    return 0;
}

void CHandSetView::OnTreeKeyDown(NMHDR* header, LRESULT* result)
{
    *result = 0;
    if (reinterpret_cast<NMTVKEYDOWN*>(header)->wVKey == VK_DELETE)
        OnDeleteFolder();
}

void CHandSetView::OnListKeyDown(NMHDR* header, LRESULT* result)
{
    *result = 0;
    if (reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey == VK_DELETE)
        OnDeleteFiles();
}

void CHandSetView::OnDownload()
{
    SyncSelection();
    m_pane->DownloadSelected();
}

void CHandSetView::OnDeleteFiles()
{
    SyncSelection();
    // The Delete key arrives here with nothing marked too; the pane is then not asked at all.
    if (!m_pane->SelectedRows().empty())
        m_pane->DeleteSelected();
}

void CHandSetView::OnCopy()
{
    SyncSelection();
    m_pane->CopySelected();
}

void CHandSetView::OnCut()
{
    SyncSelection();
    m_pane->CutSelected();
}

// Finds the line edit of a label edit in progress by searching the children of the tree, then of
// the list. Hidden editors are passed over, and null means that no edit is open.
QLineEdit* CHandSetView::OpenLabelEditor() const
{
    for (QWidget* view : {m_wndTree.widget(), m_wndList.widget()}) {
        if (!view)
            continue;
        for (QLineEdit* editor : view->findChildren<QLineEdit*>())
            if (editor->isVisible())
                return editor;
    }
    return nullptr;
}

void CHandSetView::OnPaste()
{
    // Any of the three flags means that a name is being typed, in the tree or in the list.
    if (m_pane->m_bTreeLabelEdit || m_pane->m_bListLabelEdit || m_pane->m_bNewFolderPending) {
        // The paste goes to the name being edited: plain text, and only a
        // text that could be one name.
        QLineEdit* editor = OpenLabelEditor();
        const QClipboard* clipboard = QGuiApplication::clipboard();
        if (!editor || !clipboard)
            return;
        const std::u16string text = clipboard->text().toStdU16String();
        if (IsOneComponent(text) && !HasInvalidNameChar(text))
            editor->insert(QString::fromStdU16String(text));
        // Leaves even when the text was refused, so a paste during an edit does not turn into a
        // paste of files.
        return;
    }
    SyncSelection();
    m_pane->Paste();
}

void CHandSetView::OnTimer(UINT_PTR id)
{
    if (id == kHintTimer)
        OnHintTimer();
}

// Shows the selected folder's storage space in the host's status text, total and free in turn. The
// root item has null data, so no hint is sent for it.
void CHandSetView::OnHintTimer()
{
    HTREEITEM item = m_wndTree.GetSelectedItem();
    const auto* folder = reinterpret_cast<const CHandSetFolder*>(item ? m_wndTree.GetItemData(item) : 0);
    CWnd* main = AfxGetMainWnd();
    // The host shows one status text: a page out of sight leaves it alone.
    if (!m_pane->IsHandsetReady() || !folder || !main || !IsWindowVisible())
        return;
    std::u16string total, free;
    StorageSpaceTexts(total, free, folder);
    // The flag is read before it is flipped: starting from false, one tick shows the total, the
    // next the free space, then the total again.
    const std::u16string hint = m_bHintFree ? free : total;
    m_bHintFree = !m_bHintFree;
    // Sent, not posted: the host copies the text before this one goes, and
    // a tick that comes before the host reads cannot change what it reads.
    main->SendMessage(modmsg::WM_STATUS_HINT, modmsg::kHintStorageSpace, reinterpret_cast<LPARAM>(hint.c_str()));
}

void CHandSetView::OnRefresh()
{
    m_pane->Refresh();
}

void CHandSetView::OnDeleteFolder()
{
    HTREEITEM item = m_wndTree.GetSelectedItem();
    auto* folder = reinterpret_cast<CHandSetFolder*>(item ? m_wndTree.GetItemData(item) : 0);
    // The root item carries no folder, so it cannot be deleted from here.
    if (folder)
        m_pane->DeleteFolder(folder);
}

// Opens the label editor on the first selected row. The old name is kept in m_strEditName for
// OnListEndLabelEdit to compare with. m_bListLabelEdit goes up before the editor opens, since
// OnPaste and PrepareListDrag go by it, and comes down again if no editor opens.
void CHandSetView::OnRenameFile()
{
    if (!m_pane->IsHandsetReady())
        return;
    SyncSelection();
    if (CDossolaDoc* doc = Document())
        doc->ClearClipFlags();
    // Starting from -1 searches from the first row on; a negative answer means that nothing is
    // selected.
    m_nEditRow = m_wndList.GetNextItem(-1, LVNI_SELECTED);
    if (m_nEditRow < 0)
        return;
    m_strEditName = m_wndList.GetItemText(m_nEditRow, 0);
    m_pane->m_bListLabelEdit = true;
    if (!m_wndList.EditLabel(m_nEditRow))
        m_pane->m_bListLabelEdit = false;
}

void CHandSetView::OnRenameFolder()
{
    HTREEITEM item = m_wndTree.GetSelectedItem();
    // Null data marks the root item, which cannot be renamed.
    if (!item || !m_wndTree.GetItemData(item) || !m_pane->IsHandsetReady())
        return;
    if (CDossolaDoc* doc = Document())
        doc->ClearClipFlags();
    m_hEditItem = item;
    m_strEditName = m_wndTree.GetItemText(item);
    m_pane->m_bTreeLabelEdit = true;
    if (!m_wndTree.EditLabel(item)) {
        m_pane->m_bTreeLabelEdit = false;
        m_hEditItem = nullptr;
    }
}

// Puts a provisional item with a proposed name into the tree and opens its editor.
// m_bNewFolderPending blocks a second start and tells OnTreeEndLabelEdit to create a folder, not
// to rename one.
void CHandSetView::OnNewFolder()
{
    HTREEITEM parent = m_wndTree.GetSelectedItem();
    if (!parent || !m_pane->IsHandsetReady() || m_pane->m_bNewFolderPending)
        return;
    if (CDossolaDoc* doc = Document())
        doc->ClearClipFlags();
    m_strEditName = m_pane->ProposeNewFolderName();
    m_pane->m_bNewFolderPending = true;
    // The parent is remembered now, because the selection moves to the provisional item below.
    // With no selected folder the new one goes under the root.
    m_pNewFolderParent = m_pane->m_pSelectedFolder ? m_pane->m_pSelectedFolder : m_pane->m_pRootFolder;
    // The new item is only a name until the edit ends; the folder is made
    // on the phone then.
    m_bFilling = true;
    m_hEditItem = m_wndTree.InsertItem(m_strEditName.c_str(), parent);
    // A new folder is a plain one: kind 12 under a folder, 0 under the root.
    const int image = FolderIconIndex(parent == m_hRootItem ? 0 : 12);
    // The second picture is for the selected state and follows the normal one: if the index is 4,
    // the item shows 4, and 5 when selected.
    m_wndTree.SetItemImage(m_hEditItem, image, image + 1);
    m_wndTree.Expand(parent, TVE_EXPAND);
    m_wndTree.SelectItem(m_hEditItem);
    m_bFilling = false;
    // Without an editor no end-of-edit notification would clean up, so the pending flag is dropped
    // and the tree filled again here.
    if (!m_wndTree.EditLabel(m_hEditItem)) {
        m_pane->m_bNewFolderPending = false;
        Fill();
    }
}

// Ends both a rename and a new folder. What the deferred step needs is copied out first, as the
// record and its text belong to the notification.
void CHandSetView::OnTreeEndLabelEdit(NMHDR* header, LRESULT* result)
{
    // The tree is filled again afterwards, so the edited item keeps no text
    // of its own.
    *result = 0;
    const auto* record = reinterpret_cast<NMTVDISPINFO*>(header);
    // Read before the flag is cleared; it decides between creating and renaming below.
    const bool newFolder = m_pane->m_bNewFolderPending;
    m_pane->m_bNewFolderPending = false;
    m_pane->m_bTreeLabelEdit = false;
    auto* folder = reinterpret_cast<CHandSetFolder*>(record->item.lParam);
    // A null text is how the control reports a cancelled edit, as distinct from an empty name.
    const bool cancelled = !record->item.pszText;
    const std::u16string name = cancelled ? std::u16string() : std::u16string(record->item.pszText);
    m_hEditItem = nullptr;
    CHandSetFolder* parent = m_pNewFolderParent;
    m_pNewFolderParent = nullptr;
    // The items change only after the tree is done with its editor. An
    // edit that ends by a click elsewhere keeps the name it shows.
    m_laterFolders.push_back(parent);
    m_laterFolders.push_back(folder);
    // A new folder is created even when the proposed name was left as it was, while a rename to
    // the same name asks nothing of the phone. Fill runs in each case, also after a cancel, when
    // the provisional item has to go.
    QTimer::singleShot(0, this, [this, newFolder, parent, folder, cancelled, name] {
        if (!cancelled && newFolder)
            m_pane->NewFolder(name, parent);
        else if (!cancelled && folder && name != m_strEditName)
            m_pane->RenameFolder(folder, name);
        forgetLater(m_laterFolders, parent);
        forgetLater(m_laterFolders, folder);
        Fill();
    });
}

void CHandSetView::OnListEndLabelEdit(NMHDR* header, LRESULT* result)
{
    *result = 0; // the list shows the row's name, which the pane changes
    const auto* record = reinterpret_cast<NMLVDISPINFO*>(header);
    m_pane->m_bListLabelEdit = false;
    auto* row = reinterpret_cast<CHandSetFile*>(record->item.lParam);
    const std::u16string name = record->item.pszText ? std::u16string(record->item.pszText) : std::u16string();
    // Cancelled, without a row, or unchanged: there is nothing to rename, and the list is filled
    // again only if m_bRefillAfterEdit asks for it.
    if (!record->item.pszText || !row || name == m_strEditName) {
        if (m_bRefillAfterEdit)
            QTimer::singleShot(0, this, [this] { Fill(); });
        return;
    }
    m_laterRows.push_back(row);
    // Deferred to the event loop, so that the rename and the refill run after the list has
    // finished with its editor.
    QTimer::singleShot(0, this, [this, row, name] {
        m_pane->RenameFile(row, name);
        forgetLater(m_laterRows, row);
        Fill();
    });
}
