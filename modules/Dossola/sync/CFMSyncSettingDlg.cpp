/*
 * Lets the user pick a PC folder, a phone folder and a direction for a sync, starting from the
 * values already in the members. The PC tree loads on a worker, so the walk to the saved path runs
 * in steps, resumed by onLoadFinished. The phone tree is filled from replies: the root's arrives
 * as a window message, a deeper folder's through a modal progress dialog when it is first
 * selected. OK is enabled once both trees give a path, and OnOK writes the choice back to the
 * members.
 */
#include "modules/Dossola/sync/CFMSyncSettingDlg.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/CursorService.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/UiStrings.h"
#include "datamodel/SundrixGlobals.h"
#include "dossola_ids.h"
#include "modules/Dossola/handset/MessageText.h"
#include "modules/Dossola/sync/SyncPlan.h"
#include "modules/Dossola/view/CFMProgressDlg.h"
#include "modules/Dossola/view/PaneSkin.h"

#include <QTreeWidget>

using namespace dossola;

BEGIN_MESSAGE_MAP(CFMSyncSettingDlg, CDialog)
ON_MESSAGE(WM_FMGR_REPLY, &CFMSyncSettingDlg::OnFmgrReply)
ON_NOTIFY(TVN_SELCHANGED, dossola::ids::kHandsetTree, &CFMSyncSettingDlg::OnHandsetSelChanged)
END_MESSAGE_MAP()

CFMSyncSettingDlg::CFMSyncSettingDlg(CWnd* parent)
    : CDialog(IDD, parent)
{
    m_wndPcTree.SetBusyInterval(50);
    m_wndPcTree.m_bShowBusy = 1;
}

CFMSyncSettingDlg::~CFMSyncSettingDlg() = default;

void CFMSyncSettingDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, dossola::ids::kHandsetTree, m_wndHandsetTree);
    DDX_Control(pDX, dossola::ids::kBoth, m_radioBoth);
    DDX_Control(pDX, dossola::ids::kPcToHandset, m_radioPcToHandset);
    DDX_Control(pDX, dossola::ids::kHandsetToPc, m_radioHandsetToPc);
}

BOOL CFMSyncSettingDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The lazy PC tree takes the template's place.
    if (CWnd* slot = GetDlgItem(dossola::ids::kPcTree)) {
        const QRect place = slot->widget()->geometry();
        slot->widget()->hide();
        m_wndPcTree.Create(0x10000000, RECT{place.left(), place.top(), place.right(), place.bottom()}, this,
            dossola::ids::kPcTree + 1000);
        // The message map covers the phone tree's selection; this covers the PC tree's. With the
        // tree as context the connection ends with it.
        QObject::connect(
            m_wndPcTree.control(), &QTreeWidget::currentItemChanged, m_wndPcTree.control(), [this] { updateOk(); });
    }
    m_wndPcTree.PopulateRoot(m_strTreeRoot, false);
    // The scroll bars must exist before layoutControls, which hands them to MoveControl together
    // with their trees.
    if (g_hSkinInstance) {
        m_pPcTreeScroll = SkinTreeScrollBars(m_wndPcTree);
        m_pHandsetTreeScroll = SkinTreeScrollBars(m_wndHandsetTree);
    }
    layoutControls();
    // The top item must exist before the root is read, because replies fall back to it as the
    // parent.
    m_hTopItem = m_wndHandsetTree.InsertItem(compat::ui::loadString(dossola::ids::kHandsetText).c_str());
    m_wndHandsetTree.SetSelectionBitmap(6045);
    m_wndHandsetTree.InstallLook();
    BuildFolderImages(m_imgHandset);
    m_wndHandsetTree.SetImageList(&m_imgHandset);
    m_wndHandsetTree.SetItemImage(m_hTopItem, 0, 1);
    if (!g_bRestartPhone)
        readHandsetRoot();
    // The top level may still be loading here; the walk then waits for it.
    if (!m_strPCPath.empty())
        SelectPCPath(m_strPCPath);
    m_radioBoth.ShowWindow(SW_HIDE);
    // Modes -1 and 3 are shown as PC to handset but stay in the member. OnOK then computes 1, so
    // confirming the same folders still counts as a change. Any other unknown value becomes 0,
    // with neither button checked.
    if (m_nSyncMode == 2)
        m_radioHandsetToPc.SetCheck(1);
    else if (m_nSyncMode == -1 || m_nSyncMode == 1 || m_nSyncMode == 3)
        m_radioPcToHandset.SetCheck(1);
    else
        m_nSyncMode = 0;
    updateOk();
    return TRUE;
}

// Puts the trees side by side between the option box and the buttons. In a dialog 600 wide, half
// is 300, so the PC tree covers 10 to 290 and the phone tree 310 to 590. Nothing is moved when one
// of the controls is missing.
void CFMSyncSettingDlg::layoutControls()
{
    QWidget* self = widget();
    CWnd* option = GetDlgItem(dossola::ids::kOption);
    CWnd* ok = GetDlgItem(IDOK);
    CWnd* cancel = GetDlgItem(IDCANCEL);
    if (!self || !option || !ok || !cancel || !m_wndPcTree.widget() || !m_wndHandsetTree.widget())
        return;
    const int width = self->width(), half = width / 2;
    // QRect's bottom is the last row inside the box, so 1 is added before the gap of 30.
    const int top = option->widget()->geometry().bottom() + 1 + 30;
    const int buttonH = ok->widget()->height();
    // The buttons start 10 below the trees, which leaves 10 under them: at a height of 400 with
    // buttons of 25, the trees end at 355 and the buttons run from 365 to 390.
    const int bottom = self->height() - buttonH - 20;
    MoveControl(m_wndPcTree, m_pPcTreeScroll, 10, top, half - 20, bottom - top);
    MoveControl(m_wndHandsetTree, m_pHandsetTreeScroll, half + 10, top, half - 20, bottom - top);
    // Each label starts 3 to the right of its tree's left edge and ends 3 above it.
    for (auto [id, x] :
        {std::pair{dossola::ids::kPcLabel, 13}, std::pair{dossola::ids::kHandsetLabel, half + 10 + 3}}) {
        if (CWnd* label = GetDlgItem(id)) {
            const int h = label->widget()->height();
            label->MoveWindow(x, top - 3 - h, half - 30, h);
        }
    }
    for (CWnd* button : {ok, cancel}) {
        const QRect r = button->widget()->geometry();
        button->MoveWindow(r.left(), bottom + 10, r.width(), r.height());
    }
}

// Asks for the phone's top folders from the cache. The answer comes later through OnFmgrReply, and
// it is this reply that sets off the selection of the saved phone path.
void CFMSyncSettingDlg::readHandsetRoot()
{
    auto record = MakeFmgrRecord(kFmgrGetCache, GetSafeHwnd());
    record->m_nSessionType = 0;
    record->m_nOperType = 1;
    record->m_src.objType = kObjFolder;
    PostFmgrRecord(std::move(record));
}

LRESULT CFMSyncSettingDlg::OnFmgrReply(WPARAM, LPARAM lParam)
{
    // Takes ownership of the record first, so it is freed for replies that are ignored too.
    std::unique_ptr<CFmgrCmdBlk> record(reinterpret_cast<CFmgrCmdBlk*>(lParam));
    if (record && (record->m_nCmd == kFmgrGet || record->m_nCmd == kFmgrGetCache))
        fillHandsetChildren(record.get());
    return 0;
}

// Replaces the children of the selected item, or of the top item when nothing is selected, with
// the reply's folders. The parent is not taken from the record, so a caller must make sure that
// the selection still belongs to the request.
void CFMSyncSettingDlg::fillHandsetChildren(const CFmgrCmdBlk* record)
{
    if (!record || g_bRestartPhone || record->m_nResult == 0
        || (record->m_nCmd != kFmgrGet && record->m_nCmd != kFmgrGetCache))
        return;
    HTREEITEM parent = m_wndHandsetTree.GetSelectedItem();
    if (!parent)
        parent = m_hTopItem;
    // The old children go first, so a repeated reply does not double them. The map entry is erased
    // with its item because the handle is its key.
    while (HTREEITEM child = m_wndHandsetTree.GetChildItem(parent)) {
        if (!m_folders.count(child))
            break;
        m_folders.erase(child);
        m_wndHandsetTree.DeleteItem(child);
    }
    for (const auto& folder : record->m_src.folders) {
        // Folders without the first permission bit are not shown.
        if (!(folder->dwPermission & 1))
            continue;
        const std::u16string text = FolderDisplayName(folder->strName);
        // Sorted by name among the folders already shown.
        HTREEITEM after = TVI_FIRST;
        // Finds the last sibling whose text is not greater: with "Audio" and "Music" present,
        // "Games" goes after "Audio". Without such a sibling it stays TVI_FIRST.
        for (HTREEITEM c = m_wndHandsetTree.GetChildItem(parent); c; c = m_wndHandsetTree.GetNextSiblingItem(c)) {
            if (m_wndHandsetTree.GetItemText(c) > text)
                break;
            after = c;
        }
        HTREEITEM item = m_wndHandsetTree.InsertItem(text.c_str(), parent, after);
        const int image = FolderIconIndex(folder->dwDirModule);
        m_wndHandsetTree.SetItemImage(item, image, image + 1);
        m_folders[item] = std::make_unique<FolderItem>(FolderItem{*folder, false});
    }
    m_wndHandsetTree.Expand(parent, TVE_EXPAND);
    // Only a cache reply starts the walk. The walk's own selections bring kFmgrGet replies through
    // here, and they must not start it again.
    if (record->m_nCmd == kFmgrGetCache && !m_strHandsetPath.empty())
        selectHandsetPath(m_strHandsetPath);
}

void CFMSyncSettingDlg::OnHandsetSelChanged(NMHDR*, LRESULT* result)
{
    *result = 0;
    updateOk();
    HTREEITEM item = m_wndHandsetTree.GetSelectedItem();
    const auto it = m_folders.find(item);
    // Each folder is read at its first selection. The top item is not in the map and ends here. A
    // folder selected while another read runs is not marked as read, so selecting it later still
    // reads it.
    if (it == m_folders.end() || it->second->read || m_bBusy)
        return;
    it->second->read = true;
    CWaitCursor wait;
    m_bBusy = true;
    // Begin and end records bracket the read; no path between them returns early, so each begin
    // gets its end.
    auto begin = MakeFmgrRecord(kFmgrBegin, GetSafeHwnd());
    PostFmgrRecord(std::move(begin));
    CFMProgressDlg dialog(this);
    dialog.m_nOperation = kFmgrGet;
    dialog.m_nSessionType = 0;
    dialog.m_nOperType = 1;
    dialog.m_objSource = it->second->obj;
    dialog.m_bVisible = 0;
    // Runs until the read is over, so the children are in the tree when this handler returns.
    // selectHandsetPath depends on that.
    dialog.DoModal();
    // The item may have gone while the dialog ran its loop.
    if (m_wndHandsetTree.GetSelectedItem() == item)
        fillHandsetChildren(dialog.m_pReply.get());
    auto end = MakeFmgrRecord(kFmgrEnd, GetSafeHwnd());
    end->m_nSessionType = 0;
    end->m_nOperType = 1;
    PostFmgrRecord(std::move(end));
    m_bBusy = false;
}

// The selected folder with one closing slash, or empty when there is none: "/home/u/Music" gives
// "/home/u/Music/", and "/" stays as it is.
std::u16string CFMSyncSettingDlg::SelectedPcPath() const
{
    QTreeWidget* tree = m_wndPcTree.control();
    QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
    std::u16string path = item ? m_wndPcTree.ItemKey(reinterpret_cast<HTREEITEM>(item)) : std::u16string();
    if (!path.empty() && path.back() != u'/')
        path += u'/';
    return path;
}

// Built from the selected item upwards, each parent's text put in front: "Music" below "Card"
// gives "Card\Music\". The top item adds nothing, so selecting it alone gives an empty path, which
// does not count as a choice.
std::u16string CFMSyncSettingDlg::SelectedHandsetPath() const
{
    std::u16string path;
    for (HTREEITEM item = m_wndHandsetTree.GetSelectedItem(); item && item != m_hTopItem;
         item = m_wndHandsetTree.GetParentItem(item))
        path = m_wndHandsetTree.GetItemText(item) + u"\\" + path;
    return path;
}

bool CFMSyncSettingDlg::HasValidSelection() const
{
    return !SelectedPcPath().empty() && !SelectedHandsetPath().empty();
}

void CFMSyncSettingDlg::updateOk()
{
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(HasValidSelection());
}

// Walks down one level for each part of the path and selects the deepest folder that fits, so a
// folder that is gone leaves its nearest parent selected, or the top item.
void CFMSyncSettingDlg::selectHandsetPath(const std::u16string& path)
{
    HTREEITEM current = m_hTopItem, found = m_hTopItem;
    std::u16string prefix;
    for (HTREEITEM child = m_wndHandsetTree.GetChildItem(current); child;) {
        const std::u16string candidate = prefix + m_wndHandsetTree.GetItemText(child) + u"\\";
        if (SyncPathsMatch(candidate, path)) {
            found = child;
            break;
        }
        // The candidate ends in a backslash, so only whole names fit: for "Card\Music\", "Card\"
        // leads on, while "Car\" is compared with "Card" and does not.
        if (path.size() > candidate.size() && SyncPathsMatch(path.substr(0, candidate.size()), candidate)) {
            found = child;
            prefix = candidate;
            // Selecting reads the folder, so its children are there to walk.
            m_wndHandsetTree.SelectItem(child);
            child = m_wndHandsetTree.GetChildItem(child);
            continue;
        }
        child = m_wndHandsetTree.GetNextSiblingItem(child);
    }
    m_wndHandsetTree.SelectItem(found);
}

// Starts the walk to path. It may finish now or after several loads, so the target and the
// position live in members. The closing slash is cut to match the keys compared in continuePcWalk;
// "/" alone is kept.
void CFMSyncSettingDlg::SelectPCPath(const std::u16string& path)
{
    m_strPcTarget = path;
    if (m_strPcTarget.size() > 1 && m_strPcTarget.back() == u'/')
        m_strPcTarget.pop_back();
    m_pPcWalk = nullptr;
    m_pPcFound = nullptr;
    m_bPcWalkOpened = false;
    m_wndPcTree.onLoadFinished = [this] { continuePcWalk(); };
    continuePcWalk();
}

// Goes as deep as the loaded levels allow and returns when a load is needed; onLoadFinished calls
// it again. An empty target means that no walk is on, so loads the user causes later do nothing
// here.
void CFMSyncSettingDlg::continuePcWalk()
{
    QTreeWidget* tree = m_wndPcTree.control();
    if (m_strPcTarget.empty() || !tree)
        return;
    const std::u16string& target = m_strPcTarget;
    for (;;) {
        // A level still being read: the walk goes on when it is in.
        if (m_wndPcTree.IsLoading())
            return;
        QTreeWidgetItem* parent = m_pPcWalk;
        if (parent && !m_wndPcTree.IsItemLoaded(reinterpret_cast<HTREEITEM>(parent))) {
            // Opened once and still unread: a folder without sub-folders.
            if (m_bPcWalkOpened) {
                endPcWalk();
                return;
            }
            m_bPcWalkOpened = true;
            // Opening the item starts its load, which the check at the top of the loop then sees.
            parent->setExpanded(true);
            continue;
        }
        m_bPcWalkOpened = false;
        const int count = parent ? parent->childCount() : tree->topLevelItemCount();
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* child = parent ? parent->child(i) : tree->topLevelItem(i);
            std::u16string key = m_wndPcTree.ItemKey(reinterpret_cast<HTREEITEM>(child));
            if (key.size() > 1 && key.back() == u'/')
                key.pop_back();
            if (key.empty())
                continue;
            if (key == target) {
                m_pPcFound = child;
                endPcWalk();
                return;
            }
            // The key must end at a slash of the target: "/home/u" fits "/home/u/Music", since the
            // character at index 7 is a slash, but "/ho" does not. The key "/" ends in one itself
            // and fits any absolute path. The first fit in tree order is taken.
            const bool below = target.size() > key.size() && target.compare(0, key.size(), key) == 0
                && (key.back() == u'/' || target[key.size()] == u'/');
            if (below) {
                m_pPcFound = child;
                next = child;
            } else if (child->isExpanded()) {
                // Open siblings passed on the way are closed.
                child->setExpanded(false);
            }
        }
        // Nothing here leads further, so the walk ends at the deepest folder found so far.
        if (!next) {
            endPcWalk();
            return;
        }
        m_pPcWalk = next;
    }
}

void CFMSyncSettingDlg::endPcWalk()
{
    // Cleared before the item is opened below: that may start a load, and its end calls
    // continuePcWalk, which must find no walk. The reference named target there is empty from here
    // on, so its callers return at once.
    m_strPcTarget.clear();
    m_pPcWalk = nullptr;
    if (QTreeWidget* tree = m_wndPcTree.control(); tree && m_pPcFound) {
        tree->setCurrentItem(m_pPcFound);
        m_pPcFound->setExpanded(true);
        tree->scrollToItem(m_pPcFound);
    }
    m_pPcFound = nullptr;
    updateOk();
}

void CFMSyncSettingDlg::OnOK()
{
    const std::u16string pc = SelectedPcPath();
    if (pc.empty()) {
        AfxMessageBox(
            compat::ui::loadString(dossola::ids::kSyncPickPcText).c_str(), MB_OK, dossola::ids::kSyncPickPcText);
        return;
    }
    const std::u16string hs = SelectedHandsetPath();
    if (hs.empty()) {
        AfxMessageBox(compat::ui::loadString(dossola::ids::kSyncPickHandsetText).c_str(), MB_OK,
            dossola::ids::kSyncPickHandsetText);
        return;
    }
    // The hidden Both button still counts as mode 1; with no button checked the mode is 0.
    const int mode = m_radioHandsetToPc.GetCheck() == 1
        ? 2
        : (m_radioPcToHandset.GetCheck() == 1 || m_radioBoth.GetCheck() == 1 ? 1 : 0);
    // Unchanged settings end as Cancel, so IDOK tells the caller that a folder or the mode differs
    // from before.
    if (SyncPathsMatch(pc, m_strPCPath) && SyncPathsMatch(hs, m_strHandsetPath) && mode == m_nSyncMode) {
        EndDialog(IDCANCEL);
        return;
    }
    m_strPCPath = pc;
    m_strHandsetPath = hs;
    m_nSyncMode = mode;
    EndDialog(IDOK);
}

void CFMSyncSettingDlg::OnCancel()
{
    // During a phone read OnHandsetSelChanged is still waiting in its modal loop and uses this
    // dialog afterwards, so closing is refused until it is done.
    if (m_bBusy)
        return;
    EndDialog(IDCANCEL);
}
