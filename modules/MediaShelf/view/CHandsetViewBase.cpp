/*
 * Runs the handset page's messages for the media views built on it: page switches, the phone
 * linking and going, reloads, sidebar nodes, command states and keys. A link posts a reload, which
 * takes the lock and leaves the reading to the ReloadPhone hook; a lost link takes out the sidebar
 * nodes, the folders and the list rows in turn. A sidebar selection reaches OnUpdateOp, which
 * picks the page, lays it out and fills the list through ShowFolderList or SelectHandsetFolder. In
 * the folder list the rows' item data are node pointers, so m_bFolderList has to be checked before
 * item data is read as one.
 */
#include "modules/MediaShelf/view/CHandsetViewBase.h"

#include "compat/trellis/ListDefs.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CWinApp.h"
#include "compat/win/Messages.h"
#include "datamodel/CFunDLLInfo.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/MediaShelf/CTransferProgressDlg.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/view/HandsetCell.h"
#include "modules/MediaShelf/view/MediaViewMessages.h"
#include "sdk/ModuleMessages.h"

#include <QResizeEvent>
#include <QTimer>

#include <utility>

namespace mediashelf {

namespace {

// How soon a reload that found the phone in another module's hands tries again.
constexpr int kHandsetReloadRetryMs = 250;
constexpr UINT kHandsetKeyF1 = 0x70;
// The host's Help Topics command.
constexpr WPARAM kHandsetHelpTopics = 57670;

} // namespace

BEGIN_MESSAGE_MAP(CHandsetViewBase, CFormView)
ON_MESSAGE(modmsg::WM_WINDOW_READY, &CHandsetViewBase::OnWindowReadyMsg)
ON_MESSAGE(modmsg::WM_ENGINE_CONNECT, &CHandsetViewBase::OnEngineConnectMsg)
ON_MESSAGE(modmsg::WM_RELOAD_HANDSET, &CHandsetViewBase::OnReloadHandset)
ON_MESSAGE(modmsg::WM_UPDATE_OP, &CHandsetViewBase::OnUpdateOp)
ON_MESSAGE(WM_SELECT_HANDSET_FOLDER, &CHandsetViewBase::OnSelectHandsetFolderMsg)
ON_MESSAGE(WM_CXLIST_DBLCLK, &CHandsetViewBase::OnListDblClk)
ON_MESSAGE(modmsg::WM_QUERY_CMD_UI, &CHandsetViewBase::OnQueryCmdUI)
END_MESSAGE_MAP()

CHandsetViewBase::CHandsetViewBase(UINT formId, std::array<std::int32_t, 4> funcButton, HandsetCommands commands)
    : CFormView(formId)
    , m_funcButton(funcButton)
    , m_commands(commands)
{
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void CHandsetViewBase::StartStorePurge()
{
    // The flag is set before the worker is made, so a null result from MakeStorePurge also counts
    // as started and is not asked for again.
    if (std::exchange(m_bPurgeStarted, true))
        return;
    m_pCleanupThread = MakeStorePurge();
}

void CHandsetViewBase::LoadHeaderBand()
{
    // Without a skin module or its bitmap, m_toolBar keeps what it had.
    if (HBITMAP band = g_hSkinInstance ? LoadBitmap(g_hSkinInstance, u"PANEL_TOOLBAR_BMP") : nullptr) {
        m_toolBar = BitmapImage(band);
        DeleteObject(band);
    }
}

LRESULT CHandsetViewBase::OnWindowReadyMsg(WPARAM, LPARAM)
{
    // The flag goes up before the hook, so OnWindowReady already sees it set. The layout comes
    // last, so it works with whatever the hook set up.
    m_bWindowReady = true;
    OnWindowReady();
    RECT client{};
    GetClientRect(&client);
    LayoutControls(client.right, client.bottom);
    return 0;
}

void CHandsetViewBase::resizeEvent(QResizeEvent* event)
{
    CFormView::resizeEvent(event);
    // Sizes that arrive before m_bInitialised is set lay nothing out; OnWindowReadyMsg lays out
    // once without asking the flag.
    if (m_bInitialised)
        LayoutControls(event->size().width(), event->size().height());
}

void CHandsetViewBase::NotifyMain(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(message, wParam, lParam);
}

// Op 1 carries a node, whose kind gives the page; ops 8 and 9 carry the page number itself, -1 for
// none. Op 8 with 3 while page 0 shows sets the previous page to 0 and the current one to 3 and
// lays out, but leaves the list alone, since there is no node to open.
LRESULT CHandsetViewBase::OnUpdateOp(WPARAM op, LPARAM param)
{
    // A selection that comes while the lock is taken is dropped, not tried again as a reload is.
    AutoSyncLock lock = LockHandler();
    if (!lock)
        return 0;
    int mode = m_nViewMode;
    CFunItemInfo* node = nullptr;
    if (op == 1) {
        node = reinterpret_cast<CFunItemInfo*>(param);
        if (!node)
            return 0;
        mode = PageOfNode(node->m_nKind);
    } else if (op == 8 || op == 9) {
        if (static_cast<int>(param) == -1)
            return 0;
        mode = static_cast<int>(param);
    } else {
        return 0;
    }
    // The previous page is recorded on a real change only, so going from folder to folder on one
    // page keeps it.
    if (mode != m_nViewMode) {
        m_nPrevViewMode = m_nViewMode;
        m_nViewMode = mode;
        RECT client{};
        GetClientRect(&client);
        LayoutControls(client.right, client.bottom);
    }
    // The handset page shows first: its list fits its spacing to the rows
    // it gets.
    if (node && mode == kHandsetPage) {
        CFunItemInfo* root = HandsetRoot();
        if (root && node == root)
            ShowFolderList(node);
        else
            SelectHandsetFolder(static_cast<const char16_t*>(node->m_strDir));
    }
    return 0;
}

LRESULT CHandsetViewBase::OnEngineConnectMsg(WPARAM connected, LPARAM)
{
    if (connected) {
        // Posted, not called, so the reload runs after this handler has returned and takes the
        // lock for itself.
        PostMessage(modmsg::WM_RELOAD_HANDSET);
        return 0;
    }
    // Clearing the flag first makes a retry timer that is still running post nothing. The nodes go
    // before the folders because each was made with a pointer to its folder's data, and the rows
    // go too because their item data may point at nodes just removed.
    m_bReloadPending = false;
    RemoveHandsetTreeItems();
    ForgetPhoneFolders();
    m_list.DeleteAllItems();
    return 0;
}

int CHandsetViewBase::RunTransfer(
    JobList* jobs, int transferKind, bool visible, int operType, std::uint32_t kind, TransferLog* log, bool* linkLost)
{
    CTransferProgressDlg dialog(Records(), this, transferKind, visible, log != nullptr, log);
    dialog.m_pOwnerWnd = this;
    dialog.m_pJobList = jobs;
    // An operType of 0 keeps the dialog's own default.
    if (operType)
        dialog.m_nOperType = operType;
    dialog.m_nMediaKind = kind;
    const int answer = static_cast<int>(dialog.DoModal());
    if (linkLost)
        *linkLost = dialog.m_bLinkLost;
    // The dialog ends without a word when the phone goes. A run that keeps
    // a log (the sync) writes it there instead.
    if (transferKind == 1 && visible && !log && dialog.PhoneVanished())
        OnPhoneGoneInDownload();
    return answer;
}

LRESULT CHandsetViewBase::OnReloadHandset(WPARAM, LPARAM)
{
    AutoSyncLock lock = LockHandler();
    if (!lock) {
        // Another module reads the phone now; dropping the reload would
        // leave the handset side empty until the next link.
        m_bReloadPending = true;
        // The view is the timer's context, so the timer dies with it. The flag is read again when
        // the timer fires: a lost link or a reload that got through meanwhile has cleared it. A
        // retry that finds the lock still taken comes back here and sets the next timer.
        QTimer::singleShot(kHandsetReloadRetryMs, this, [this] {
            if (m_bReloadPending)
                PostMessage(modmsg::WM_RELOAD_HANDSET);
        });
        return 0;
    }
    // The lock lasts to the end of the handler, which is what ReloadPhone relies on.
    m_bReloadPending = false;
    ReloadPhone();
    return 0;
}

void CHandsetViewBase::ShowFolderList(CFunItemInfo* node)
{
    // The mode and the cleared list stand even when node is null: the page then shows an empty
    // folder list.
    m_bFolderList = true;
    m_list.DeleteAllItems();
    PrepareFolderRows();
    // Folders keep the phone's order.
    m_list.ModifyStyle(LVS_SORTASCENDING | LVS_SORTDESCENDING, 0);
    if (!node)
        return;
    int row = 0;
    for (int i = 0; i < node->m_Children.GetCount(); ++i) {
        auto* child = static_cast<CFunItemInfo*>(node->m_Children.GetItem(i));
        m_list.InsertItem(row, child->m_strName, 0);
        // OnListDblClk reads this pointer back to find the folder to open.
        m_list.SetItemData(row, reinterpret_cast<DWORD_PTR>(child));
        ++row;
    }
    if (bool& tried = FolderSpacingTried(); !tried) {
        // The module's first folder list fits the spacing whatever the view
        // shows now.
        tried = true;
        // FitIconSpacing does nothing off the handset page, so the mode is swapped for this one
        // call and put back, with no layout and no change to the previous page.
        const int mode = std::exchange(m_nViewMode, kHandsetPage);
        FitIconSpacing();
        m_nViewMode = mode;
    }
}

void CHandsetViewBase::FitIconSpacing()
{
    // A fit that found no room leaves the flag false, so a later call tries again.
    if (m_nViewMode != kHandsetPage || m_bSpacingFitted || m_list.GetItemCount() == 0)
        return;
    m_bSpacingFitted = FitIconSpacingToFirstRow(m_list);
}

void CHandsetViewBase::RemoveHandsetTreeItems()
{
    CFunItemInfo* root = HandsetRoot();
    if (!root)
        return;
    // The node is unlinked before the host hears of it, so the loop ends whatever the host does
    // with the message.
    while (root->m_Children.GetCount() > 0) {
        auto* node = static_cast<CFunItemInfo*>(root->m_Children.RemoveHead());
        // The host deletes the node with its sidebar item; without a host
        // nobody else holds it.
        if (CWnd* main = AfxGetMainWnd())
            main->SendMessage(modmsg::WM_DELETE_TREE_ITEM, 0, reinterpret_cast<LPARAM>(node));
        else
            delete node;
    }
}

void CHandsetViewBase::AddHandsetFolderNode(
    const std::u16string& name, const std::u16string& key, void* folder, bool system, bool askView)
{
    CFunItemInfo* root = HandsetRoot();
    // The root's owner makes the nodes, so a root without one gets none.
    if (!root || !root->m_pOwner || root->FindItemByDir(key.c_str(), 1))
        return;
    CFunItemInfo* node
        = root->m_pOwner->NewFunItemInfo(root, kNodeDirectory, name.c_str(), key.c_str(), folder, system);
    if (!node)
        return;
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(modmsg::WM_ADD_TREE_ITEM, askView ? 1 : 0, reinterpret_cast<LPARAM>(node));
    else
        root->m_Children.AddTail(node);
}

std::vector<int> CHandsetViewBase::SelectedRows() const
{
    std::vector<int> rows;
    for (int i = m_list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_list.GetNextItem(i, LVNI_SELECTED))
        rows.push_back(i);
    return rows;
}

std::u16string CHandsetViewBase::PhoneItemName(int index) const
{
    // Rows are matched by item data because a row's place in the list need not be its index: if
    // row 2 carries 5, index 5 gives the text of row 2. An index no row carries gives an empty
    // name.
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        if (m_list.GetItemData(i) == static_cast<DWORD_PTR>(index))
            return m_list.GetItemText(i, 0);
    return {};
}

LRESULT CHandsetViewBase::OnSelectHandsetFolderMsg(WPARAM wParam, LPARAM)
{
    AutoSyncLock lock = LockHandler();
    if (!lock)
        return 0;
    auto* node = reinterpret_cast<CFunItemInfo*>(wParam);
    // A null node is passed on as an empty key.
    SelectHandsetFolder(node ? std::u16string(static_cast<const char16_t*>(node->m_strDir)) : std::u16string());
    return 0;
}

LRESULT CHandsetViewBase::OnListDblClk(WPARAM, LPARAM)
{
    AutoSyncLock lock = LockHandler();
    CFunItemInfo* root = HandsetRoot();
    if (!lock || !m_bFolderList || !root)
        return 0;
    const auto rows = SelectedRows();
    if (rows.size() != 1)
        return 0;
    auto* node = reinterpret_cast<CFunItemInfo*>(m_list.GetItemData(rows.front()));
    // The pointer is looked up among the root's children before it is followed, so a row whose
    // node has left the tree does nothing.
    if (!node || root->m_Children.Find(node) == nullptr)
        return 0;
    // With a host the sidebar is asked to select the node; without one the folder opens directly.
    if (AfxGetMainWnd())
        NotifyMain(modmsg::WM_SELECT_TREE_ITEM, 1, reinterpret_cast<LPARAM>(node));
    else
        SelectHandsetFolder(static_cast<const char16_t*>(node->m_strDir));
    return 0;
}

LRESULT CHandsetViewBase::OnQueryCmdUI(WPARAM id, LPARAM param)
{
    auto* cmdUI = reinterpret_cast<CCmdUI*>(param);
    if (!cmdUI)
        return 0;
    if (m_nViewMode != kHandsetPage) {
        cmdUI->Enable(FALSE);
        return 0;
    }
    const auto command = static_cast<UINT>(id);
    // The button stays off in the folder list even when the selection could be deleted; the delete
    // command has no such limit. The ids are members set at construction, not constants, hence the
    // chain of ifs.
    if (command == m_commands.deleteButton)
        cmdUI->Enable(CanDeleteSelection() && !m_bFolderList);
    else if (command == m_commands.deleteCommand)
        cmdUI->Enable(CanDeleteSelection());
    else if (command == m_commands.refreshSidebar)
        cmdUI->Enable(TRUE);
    else
        cmdUI->Enable(DownloadCommandEnabled(command));
    return 0;
}

void CHandsetViewBase::OnHandsetKey(UINT key)
{
    // F1 comes before the page check, so help works on the other pages too.
    if (key == kHandsetKeyF1) {
        if (CWnd* main = AfxGetMainWnd())
            main->PostMessage(WM_COMMAND, kHandsetHelpTopics, 0);
        return;
    }
    if (m_nViewMode != kHandsetPage || !m_list.IsWindowVisible())
        return;
    if (key == 'A') {
        for (int row = 0; row < m_list.GetItemCount(); ++row)
            m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    } else if (key == VK_DELETE && CanDeleteSelection()) {
        OnDeleteSelected();
    }
}

} // namespace mediashelf
