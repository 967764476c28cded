/*
 * Runs the sidebar of the main window: two item trees, a logo button below them and the switch
 * from one module to another. BuildSideBar makes and fills the trees and starts the timer; a
 * chosen item then comes to OnSelChanged, goes on to SwitchWorkspace and from there to the main
 * window, which activates the module. Changes to the trees arrive as messages or calls and are
 * passed to m_ops, which holds the entries. OnEngineConnect takes connection notices, while
 * OnTimer polls the engine status to move the panes and start the automatic sync. These paths
 * share m_pActiveInfo, m_bSwitching and m_nLastStatus.
 */
#include "host/CFuncDialog.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/HostServices.h"
#include "compat/trellis/BCMenu.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/CMDIFrameWnd.h"
#include "compat/ui/CView.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/MessageMap.h"
#include "compat/win/Modules.h"
#include "compat/win/Process.h"
#include "datamodel/CFunDLLInfo.h"
#include "datamodel/SundrixGlobals.h"
#include "datamodel/ui/SkinHelpers.h"
#include "host/CStatusBarDialog.h"
#include "host/HostGlobals.h"
#include "host/HostMessages.h"
#include "host/SkinConstants.h"
#include "host/SkinImages.h"
#include "host/WebLinks.h"
#include "host/panes/PaneMessages.h"
#include "host/panes/SidebarTreeOps.h"
#include "host/panes/SkinCoolBarLimits.h"
#include "sdk/CxLogMsg.h"
#include "sdk/ProfileFile.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <filesystem>
#include <utility>

namespace {

constexpr COLORREF kMagenta = 0x00FF00FF;
// The item pictures have consecutive ids, 700 to 743, and BuildSideBar adds them in that order, so
// an image index is the id less 700.
constexpr UINT kFirstItemBitmap = 700;
constexpr int kItemBitmaps = 44;
// The logo area's background, from the host's own pictures.
constexpr UINT kLogoBitmap = 816;

// Null when there is no main window and also when it is not an MDI frame, so the result has to be
// tested.
CMDIFrameWnd* mainFrame()
{
    CWnd* main = AfxGetMainWnd();
    return main ? dynamic_cast<CMDIFrameWnd*>(main) : nullptr;
}

QString pathText(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace

// The tree item messages are not listed here; WindowProc takes them before the base class sees
// them.
BEGIN_MESSAGE_MAP(CFuncDialog, CSkinBarDialog)
ON_WM_TIMER()
ON_MESSAGE(host::WM_ENGINE_CONNECT, &CFuncDialog::OnEngineConnect)
ON_MESSAGE(host::WM_SET_STATUS_CAPTION, &CFuncDialog::OnSetStatusCaption)
ON_BN_CLICKED(CFuncDialog::kLogoButton, &CFuncDialog::OnLogoButton)
END_MESSAGE_MAP()

CFuncDialog::CFuncDialog(QWidget* parent)
    : CSkinBarDialog(parent)
    , m_container(new QWidget(this))
    , m_pair(m_container)
{
    m_container->setObjectName(QStringLiteral("SideBarContainer"));
    compat::ui::setControlId(m_container, kContainerId);
    m_ops = std::make_unique<SidebarTreeOps>(m_pair, this);
    m_logo.Create(u"", WS_VISIBLE, RECT{0, 0, 0, 0}, this, kLogoButton);
    // The button stays disabled until prepareLogo has found frames to show. resizeEvent reads the
    // same state to tell whether there is a background to renew.
    m_logo.EnableWindow(FALSE);
    // Without tracking Qt reports moves only while a button is held, and the hand cursor would not
    // appear on hovering.
    setMouseTracking(true);
}

CFuncDialog::~CFuncDialog()
{
    KillTimer(kSideBarTimer);
    // Ends the notices before the members go, so that none can reach a listener that is partly
    // destroyed.
    m_pair.RemoveListener(this);
    if (host::g_pFuncDialog == this)
        host::g_pFuncDialog = nullptr;
    // The entry behind this pointer is owned by the list in m_ops, which goes away with this
    // object; left alone, the pointer would dangle.
    host::g_pSyncEntry = nullptr;
}

BOOL CFuncDialog::OnInitDialog()
{
    host::g_pFuncDialog = this;
    return TRUE;
}

const std::vector<std::unique_ptr<SIDEBAR_ENTRY>>& CFuncDialog::entries() const
{
    return m_ops->entries();
}

// The second flag belongs to pane 1, the handset one. The cast is for reading only, nothing is
// changed through it.
bool CFuncDialog::handsetPaneOpen() const
{
    return const_cast<CBarTreePair&>(m_pair).splitter().m_open.second;
}

void CFuncDialog::openHandsetPane()
{
    // Without a handset item there is nothing to show: the pane stays shut
    // rather than open empty.
    if (CBarTree* handset = tree(1); handset && handset->GetCount() > 0)
        m_pair.TogglePane(1, 0);
}

// Loads two separate things: the still picture painted behind the logo area and the animated GIF
// on the button. Each falls back to the skin's resource by itself, so a program folder may replace
// just one of them.
void CFuncDialog::prepareLogo()
{
    // "customize.logob" and "customize.logo" of the program folder replace
    // the skin's own logo.
    const std::filesystem::path folder = compat::programFolder();
    // Asked only when there: for a missing file Qt tries every format it
    // knows as a suffix, loading each of its image plugins to list them.
    const std::filesystem::path customPicture = folder / "customize.logob";
    std::error_code error;
    m_logoImage = std::filesystem::exists(customPicture, error) ? QImage(pathText(customPicture)) : QImage();
    // Catches a missing file as well as one that Qt could not read, since both leave a null image.
    if (m_logoImage.isNull())
        m_logoImage = compat::ui::loadImage(kLogoBitmap);
    const std::filesystem::path customLogo = folder / "customize.logo";
    int frames = 0;
    // A file that is there but gives no frames leaves the count at 0, and the skin's own GIF is
    // then loaded below.
    if (std::filesystem::exists(customLogo)) {
        frames
            = SetAnimateBtnFmGIFFile(m_logo, CxString(compat::ui::fromQString(pathText(customLogo)).c_str()), nullptr);
        if (frames == 0)
            HOST_LOG(u"customize.logo could not be read\n");
    }
    if (frames == 0)
        frames = SetAnimateBtnFmGIFRes(m_logo, g_hSkinInstance, 901, u"ANIMATE_GIF", nullptr);
    if (frames != 0 && m_logo.animationFrameCount() > 0) {
        // The background has to be ready before the animation starts drawing over it. If no frames
        // were found, the button stays disabled.
        refreshLogoBackground();
        m_logo.EnableAnimation(TRUE);
        m_logo.EnableWindow(TRUE);
    } else {
        HOST_LOG(u"sidebar logo could not be read\n");
    }
    // The bottom line beside the sidebar takes the logo's colour.
    if (!m_logoImage.isNull())
        keystone::SetCoolBarBottomLineColour(m_logoImage.pixelColor(0, m_logoImage.height() - 1));
}

void CFuncDialog::refreshLogoBackground()
{
    // The logo picture as it lies under the button, over five button widths.
    const int w = std::max(width() - 1, 1);
    const int h = kLogoHeight + 1;
    // Remembered so that resizeEvent can skip the work while the width stays the same.
    m_logoBackgroundWidth = w;
    // Only the first of the five widths gets the picture, the rest stays white: with a dialog 181
    // wide, w is 180 and the image 900 wide, drawn from 0 to 179.
    QImage rendered(5 * w, h, QImage::Format_RGB32);
    rendered.fill(Qt::white);
    if (!m_logoImage.isNull()) {
        QPainter painter(&rendered);
        painter.drawImage(QRect(0, 0, w, h), m_logoImage);
    }
    HBITMAP background = CreateBitmapFromImage(rendered);
    m_logo.SetTransparentBG(0xFFFFFF);
    m_logo.PrepareTransBtnBmp(background, 0, 0, 5 * w, h);
    // The handle belongs to this method and is released once the button has prepared its pictures
    // from it.
    DeleteObject(background);
}

// Both lists have count slots, and a null slot is skipped. The order matters: images before the
// trees that show them, the trees before their items, and the timer last, because OnTimer works on
// the trees.
void CFuncDialog::BuildSideBar(CFunDLLInfo* const* listA, CFunDLLInfo* const* listB, int count)
{
    const QImage first = compat::ui::loadImage(kFirstItemBitmap);
    // The first picture sets the cell size for all of them; 16 by 16 stands in when it cannot be
    // loaded.
    m_images.Create(first.isNull() ? 16 : first.width(), first.isNull() ? 16 : first.height(), 0, kItemBitmaps, 1);
    for (int i = 0; i < kItemBitmaps; ++i)
        m_images.Add(kFirstItemBitmap + static_cast<UINT>(i), kMagenta);
    m_ops->SetImageList(&m_images);

    const int w = width();
    const int h = height();
    m_container->setGeometry(0, 0, w, std::max(h - 45, 0));
    m_container->show();
    prepareLogo();
    m_logo.widget()->setGeometry(1, h - kLogoHeight, std::max(w - 1, 1), kLogoHeight + 1);

    const int treeRight = host::hostSkin().MainLftBg_W;
    if (!m_pair.Create(QRect(1, 0, std::max(treeRight - 1, 1), std::max(h - kLogoHeight, 1)), m_container))
        HOST_LOG(u"sidebar trees could not be made\n");
    // Registered before anything is selected, so that a notice from the first selection can reach
    // OnSelChanged.
    m_pair.AddListener(this);

    m_pair.SetImageList(0, &m_images, 0);
    // The item chosen first is the active module's; the frame may have passed
    // over a module that only says it is not available.
    CWnd* main = AfxGetMainWnd();
    // With -1 and no entry the message is a question: the answer is the active module.
    // SwitchWorkspace sends the same message with an operation and an entry to change it.
    auto* active = main
        ? reinterpret_cast<CFunDLLInfo*>(main->SendMessage(host::WM_SET_ACTIVE_DLLINFO, static_cast<WPARAM>(-1), 0))
        : nullptr;
    // firstEntry is the fallback, the first entry that could be made. activeEntry replaces it when
    // the main window already has an active module in this list.
    SIDEBAR_ENTRY* firstEntry = nullptr;
    SIDEBAR_ENTRY* activeEntry = nullptr;
    for (int i = 0; i < count; ++i) {
        CFunDLLInfo* info = listA[i];
        if (!info)
            continue;
        SIDEBAR_ENTRY* entry = m_ops->CreateModuleTree(info->GetPCItemInfo(), 0);
        if (!firstEntry)
            firstEntry = entry;
        if (entry && !activeEntry && info == active)
            activeEntry = entry;
        // Kept for OnTimer, which switches to this entry when the automatic sync starts. Without
        // such a module the sync is not started from there.
        if (entry && info->GetFunName() == CxString(u"Sync"))
            host::g_pSyncEntry = entry;
    }
    if (CBarTreePane* upper = m_pair.GetPane(0)) {
        CWnd* parent = GetParent();
        const int parentTop = parent && parent->widget() ? parent->widget()->mapToGlobal(QPoint(0, 0)).y() : 0;
        // The distance from the parent's top edge to this dialog, taken on the screen: a parent at
        // 100 and a dialog at 130 give 30. Without a parent it is 0.
        upper->m_nTitleRow = parent && parent->widget() ? mapToGlobal(QPoint(0, 0)).y() - parentTop : 0;
    }
    if (activeEntry)
        firstEntry = activeEntry;
    if (firstEntry && firstEntry->hTreeItem)
        tree(0)->SelectItem(firstEntry->hTreeItem);

    m_pair.SetImageList(1, &m_images, 0);
    for (int i = 0; i < count; ++i) {
        if (CFunDLLInfo* info = listB[i])
            m_ops->CreateModuleTree(info->GetHSItemInfo(), 1);
    }
    // Only one tree may show a selection, and at this point that is the upper one.
    tree(1)->SelectItem(nullptr);
    SetTimer(kSideBarTimer, 1000);
}

// Compares addresses and does not look into the entry, so it can be asked about a pointer whose
// entry may have been deleted in the meantime.
bool CFuncDialog::IsSidebarItemExist(const SIDEBAR_ENTRY* entry) const
{
    if (!entry)
        return false;
    for (const auto& e : m_ops->entries()) {
        if (e.get() == entry)
            return true;
    }
    return false;
}

// Makes the entry's module the active one and returns the main window's answer, or 0 without an
// entry or a main window. The entry must have an item with an owner, as both are used untested.
// Messages sent from here can run code that deletes entries or starts another switch, which is why
// the entry is looked up again before connection notices go out.
LRESULT CFuncDialog::SwitchWorkspace(SIDEBAR_ENTRY* entry, int operation)
{
    HOST_LOG(u"switch to workspace (%x) >>>\n", static_cast<unsigned>(reinterpret_cast<quintptr>(entry)));
    CWnd* main = AfxGetMainWnd();
    // The empty string clears the status text. It is allocated here and not freed here, so it
    // passes to the handler of the message; without a main window none is made.
    if (main)
        main->SendMessage(host::WM_SET_STATUS_TEXT, 0, reinterpret_cast<LPARAM>(new CxString()));
    if (!entry) {
        HOST_LOG(u"switch to workspace <<<\n");
        return 0;
    }
    CFunItemInfo* item = entry->pItem;
    CFunDLLInfo* info = item->m_pOwner;
    info->SetCurItemInfo(item);
    // Set before the first message goes out, so that a notice arriving during the switch already
    // finds the new module here.
    m_pActiveInfo = info;
    m_ops->SetActiveModule(info);
    // Clears the tree the item is not in: for a PC item that is tree 1, otherwise tree 0.
    tree(info->IsPCSideItem(item) ? 1 : 0)->SelectItem(nullptr);
    // A module may answer the notice with a modal wait (the file manager
    // refreshes the phone's cache), in which the relay's next notice can come.
    const bool wasSwitching = std::exchange(m_bSwitching, true);
    // A kept notice is delivered once and its flag cleared first. Without one the module hears of
    // a missing connection, unless the last polled status was connected or busy; then nothing is
    // sent.
    if (IsSidebarItemExist(entry)) {
        if (info->GetConnectedFlag()) {
            info->SetConnectedFlag(false);
            info->SendMsgToView(host::WM_ENGINE_CONNECT, 1, 0);
        } else if (m_nLastStatus != host::kEngineConnected && m_nLastStatus != host::kEngineBusy) {
            info->SendMsgToView(host::WM_ENGINE_CONNECT, 0, 0);
        }
    }
    if (host::g_pStatusBar)
        host::g_pStatusBar->SetSearchCaption(info->IsShowSearchWnd(), nullptr);
    HOST_LOG(u"\tsend message to (%x) >>>\n", static_cast<unsigned>(reinterpret_cast<quintptr>(main)));
    const LRESULT result = main ? main->SendMessage(host::WM_SET_ACTIVE_DLLINFO, static_cast<WPARAM>(operation),
                               reinterpret_cast<LPARAM>(entry))
                                : 0;
    // Puts back the earlier value instead of false. A switch nested in another restores true and
    // skips the delivery below, which is left to the outermost one.
    m_bSwitching = wasSwitching;
    // A notice that came during the switch is the entered module's now that
    // its page is the active one.
    if (!m_bSwitching && m_pActiveInfo == info && info->GetConnectedFlag() && IsSidebarItemExist(entry)) {
        // Reached only if no nested switch has made another module active. Clearing the flag
        // before sending keeps the notice from being delivered twice.
        info->SetConnectedFlag(false);
        info->SendMsgToView(host::WM_ENGINE_CONNECT, 1, 0);
    }
    HOST_LOG(u"\tsend message to (%s) <<<\n", static_cast<const char16_t*>(item->m_strName));
    HOST_LOG(u"switch to workspace <<<\n");
    return result;
}

void CFuncDialog::OnItemInserted(int, void*) { }

void CFuncDialog::OnPaneToggled(int, int) { }

// Turns a tree notice into a switch. The status bar buttons are updated after it, when the new
// module is in place.
void CFuncDialog::OnSelChanged(int side, HTREEITEM item)
{
    HOST_LOG(u"SideBar Item Changed (id=0x%08x\tnew=0x%08x)\n", static_cast<unsigned>(side),
        static_cast<unsigned>(reinterpret_cast<quintptr>(item)));
    SIDEBAR_ENTRY* entry = m_ops->FindEntry(item);
    // Passes over notices that do not stand for a choice: a null or unknown item, and one that is
    // no longer the selected item of its own tree.
    if (!entry || tree(entry->nSide)->GetSelectedItem() != item)
        return;
    SwitchWorkspace(entry, PLATFORM_OP_SELECT);
    if (host::g_pStatusBar)
        host::g_pStatusBar->UpdateButtons();
}

// Shows a module's context menu, but only for an item of the module that is already active; a
// right click elsewhere does not switch.
void CFuncDialog::OnItemRClick(HTREEITEM item)
{
    SIDEBAR_ENTRY* entry = m_ops->FindEntry(item);
    CWnd* main = AfxGetMainWnd();
    if (!entry || !main)
        return;
    auto* active
        = reinterpret_cast<CFunDLLInfo*>(main->SendMessage(host::WM_SET_ACTIVE_DLLINFO, static_cast<WPARAM>(-1), 0));
    CFunDLLInfo* info = entry->pItem->m_pOwner;
    if (!info || info != active)
        return;
    // The module is told which item the menu is for, since that need not be its current one. The
    // setting is taken back at the end whether or not a menu could be shown.
    info->SetPopupItemInfo(entry->pItem);
    if (const UINT menuId = info->GetSideBarMenuID(); menuId != 0) {
        BCMenu menu;
        if (menu.LoadMenu(menuId)) {
            if (CMenu* popup = menu.GetSubMenu(0)) {
                const QPoint at = QCursor::pos();
                popup->TrackPopupMenu(TPM_RIGHTBUTTON, at.x(), at.y(), main);
            }
        }
    }
    info->SetPopupItemInfo(nullptr);
}

void CFuncDialog::OnItemLabelEdited(HTREEITEM item, const char16_t* label)
{
    // The label may be null. The log gets an empty text in its place, while m_ops receives the
    // pointer as it is.
    HOST_LOG(u"Sidebar item %08x text changed to %s\n", static_cast<unsigned>(reinterpret_cast<quintptr>(item)),
        label ? label : u"");
    m_ops->RenameTreeItem(item, label);
}

LRESULT CFuncDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The cast is made for every message but the result is used only in the tree item cases, where
    // the sender has put an item there. WM_SET_TREE_ITEM_TEXT carries a tree handle instead and
    // casts again.
    auto* item = reinterpret_cast<CFunItemInfo*>(lParam);
    switch (message) {
    case WM_ADD_TREE_ITEM:
        m_ops->AddTreeItem(wParam, item);
        return 0;
    case WM_DELETE_TREE_ITEM:
        m_ops->DeleteTreeItem(item);
        return 0;
    case WM_MOVE_TREE_ITEM:
        m_ops->MoveTreeItem(item);
        return 0;
    case WM_SELECT_TREE_ITEM:
        m_ops->SelectTreeItem(wParam != 0, item);
        return 0;
    case WM_RENAME_TREE_ITEM:
        m_ops->EditTreeItemLabel(item);
        return 0;
    case WM_SET_TREE_ITEM_TEXT:
        m_ops->SetTreeItemText(reinterpret_cast<HTREEITEM>(lParam));
        return 0;
    default:
        return CSkinBarDialog::WindowProc(message, wParam, lParam);
    }
}

// The direct call for code that holds the dialog; it ends in the same m_ops method as
// WM_ADD_TREE_ITEM.
LRESULT CFuncDialog::AddTreeItem(WPARAM how, CFunItemInfo* item)
{
    m_ops->AddTreeItem(how, item);
    return 0;
}

LRESULT CFuncDialog::DeleteTreeItem(CFunItemInfo* item)
{
    m_ops->DeleteTreeItem(item);
    return 0;
}

LRESULT CFuncDialog::OnEngineConnect(WPARAM wParam, LPARAM)
{
    // During a switch the active page is still the module being left: every
    // module keeps the notice, and the entered one gets it once its page shows.
    for (const auto& entry : m_ops->entries()) {
        // With a connection and no switch under way the active module gets false, as its view is
        // told directly below, and the others get true for SwitchWorkspace to deliver later.
        // During a switch all get true. A lost connection clears every flag, so no stale notice is
        // left.
        if (CFunDLLInfo* info = entry->pItem ? entry->pItem->m_pOwner : nullptr)
            info->SetConnectedFlag(wParam != 0 && (m_bSwitching || info != m_pActiveInfo));
    }
    HOST_LOG(u"CFuncDialog::OnEngineConnect - %s\n", wParam ? u"O" : u"X");
    if (!m_bSwitching)
        SendConnectStatusToActiveView(wParam != 0);
    return 0;
}

// Sends to the view of the active MDI child. If there is no frame, child or view, the notice is
// dropped here.
void CFuncDialog::SendConnectStatusToActiveView(bool connected)
{
    CMDIFrameWnd* frame = mainFrame();
    CMDIChildWnd* child = frame ? frame->MDIGetActive() : nullptr;
    CView* view = child ? child->GetActiveView() : nullptr;
    if (!view)
        return;
    HOST_LOG(u"CFuncDialog::SendConnectStatusToActiveView - %s\n", connected ? u"O" : u"X");
    view->SendMessage(host::WM_ENGINE_CONNECT, connected ? 1 : 0, 0);
}

LRESULT CFuncDialog::OnSetStatusCaption(WPARAM, LPARAM lParam)
{
    // The caption is read while this message is handled; the sender only has to keep it alive
    // until the call returns.
    if (host::g_pStatusBar && m_pActiveInfo)
        host::g_pStatusBar->SetSearchCaption(
            m_pActiveInfo->IsShowSearchWnd(), reinterpret_cast<const char16_t*>(lParam));
    return 0;
}

void CFuncDialog::ChangeViewMode(UINT commandId)
{
    if (commandId == 921 || commandId == 922) {
        HOST_LOG(commandId == 921 ? u"change view mode (LIST) >>>\n" : u"change view mode (GRID) >>>\n");
        // The command goes to the active module's views alone. Without an active module only the
        // log lines are written.
        if (m_pActiveInfo)
            m_pActiveInfo->SendMsgToView(
                WM_FUNITEM_UPDATE_OP, commandId == 921 ? PLATFORM_OP_LIST_LAYOUT : PLATFORM_OP_GRID_LAYOUT, 0);
        HOST_LOG(u"change view mode <<<\n");
        return;
    }
    HOST_LOG(u"change view mode (unknow)\n");
}

// Works on the upper tree only, so the entry must come from there, as the sync entry and a
// module's PC entry do. EnsureVisible then brings the item into view.
void CFuncDialog::selectInTree(SIDEBAR_ENTRY* entry)
{
    CBarTree* t = tree(0);
    if (!entry || !t)
        return;
    t->SelectItem(entry->hTreeItem);
    t->EnsureVisible(entry->hTreeItem);
}

void CFuncDialog::OnTimer(UINT_PTR id)
{
    if (id != kSideBarTimer)
        return;
    // One tick follows the engine for the whole window.
    if (host::g_pStatusBar)
        host::g_pStatusBar->followEngineStatus();
    const int status = g_nEngineStatus;
    if (status != m_nLastStatus) {
        // Stored before the change is acted on. SwitchWorkspace below reads the new value, and a
        // tick that comes during a modal wait does not handle the same change again.
        m_nLastStatus = status;
        switch (status) {
        case host::kEngineNoPhone:
            m_pair.TogglePane(0, 0);
            // Takes back a sync that was due but had not started; the next connection raises the
            // flag anew.
            host::g_bLinkReady = false;
            if (m_pActiveInfo) {
                if (m_pActiveInfo->IsPCSideItem(nullptr)) {
                    // A module already on its PC side stays where it is and is only told that the
                    // connection is gone.
                    m_pActiveInfo->SendMsgToView(host::WM_ENGINE_CONNECT, 0, 0);
                } else {
                    // Away from the handset item: to the module's PC tree, or
                    // for the handset information module, which has none, to
                    // the first item.
                    SIDEBAR_ENTRY* entry = m_ops->FindEntry(m_pActiveInfo->GetPCItemInfo());
                    if (!entry && !m_ops->entries().empty()) {
                        const CxString& name = m_pActiveInfo->GetFunName();
                        // The length is tested first, as an empty name has no character 0. The
                        // first entry is the earliest one made, which BuildSideBar puts in the
                        // upper tree.
                        if (name.GetLength() > 0 && name.GetAt(0) == u'H')
                            entry = m_ops->entries().front().get();
                    }
                    if (entry) {
                        SwitchWorkspace(entry, PLATFORM_OP_SELECT);
                        selectInTree(entry);
                    }
                }
            }
            break;
        case host::kEngineConnecting:
            m_pair.TogglePane(0, 0);
            break;
        case host::kEngineConnected:
            openHandsetPane();
            host::g_bLinkReady = true;
            break;
        case host::kEngineBusy:
            openHandsetPane();
            break;
        default:
            // No change of status, but the pane is still shut. openHandsetPane does nothing while
            // the tree is empty, so this is tried again on each tick until an item is there.
            break;
        }
    } else if ((status == host::kEngineConnected || status == host::kEngineBusy) && !handsetPaneOpen()) {
        // A handset item added while the phone is there opens the pane then.
        openHandsetPane();
    }
    // Raised by a connection and not yet used. Both flags stay as they are when the lock is taken
    // or there is no active module or sync entry, and so the next tick tries again.
    if (host::g_bLinkReady && !host::g_bAutoSyncDone) {
        // The panel's daily sync may hold the lock: try again next second.
        const void* token = GetModuleHandleW(nullptr);
        if (LockAutoSync(token)) {
            if (m_pActiveInfo && host::g_pSyncEntry) {
                // The flags change before the switch, because SwitchWorkspace can wait in a modal
                // loop where this timer runs again; otherwise a second sync could start.
                host::g_bAutoSyncDone = true;
                host::g_bLinkReady = false;
                SwitchWorkspace(host::g_pSyncEntry, PLATFORM_OP_SELECT);
                selectInTree(host::g_pSyncEntry);
                // The message is sent, not posted, so the handler has returned before the lock is
                // released below.
                if (CWnd* main = AfxGetMainWnd())
                    main->SendMessage(host::WM_START_AUTOSYNC, 0, 0);
            }
            UnlockAutoSync(token);
        }
    }
    // A web link handed over by the panel: the frame passes it to the views.
    if (g_bEnableWebInstall) {
        // Cleared before the message is posted, so one link gives one message and not one each
        // second.
        g_bEnableWebInstall = 0;
        if (CWnd* main = AfxGetMainWnd())
            main->PostMessage(host::WM_CALL_WEB_INSTALL, 0, 0);
    }
}

void CFuncDialog::resizeEvent(QResizeEvent*)
{
    // Sizes can arrive before BuildSideBar has made the trees; there is nothing to lay out then.
    if (!m_pair.widget())
        return;
    const int left = 1;
    // The same reckoning as in refreshLogoBackground, one pixel less than the dialog and at least
    // 1. If the two differed, the width test below would rebuild the background on each resize.
    const int w = std::max(width() - left, 1);
    const int bottom = height();
    m_container->setGeometry(left, 0, w, std::max(bottom - kLogoHeight, 0));
    // Placed relative to m_container, hence 0 here where the container itself starts at left.
    m_pair.widget()->setGeometry(0, 0, w, std::max(bottom - kLogoHeight, 0));
    m_logo.widget()->setGeometry(left, bottom - kLogoHeight, w, 45);
    // Only the width changes the background; the height is the logo's own.
    if (m_logo.IsWindowEnabled() && w != m_logoBackgroundWidth)
        refreshLogoBackground();
    HOST_LOG(u"SideBar: L:%d\tT:%d\tW:%d\tH:%d\n", left, 0, w, bottom);
}

void CFuncDialog::paintEvent(QPaintEvent* event)
{
    // The base class paints first and the logo goes over it; the other way round the skin would
    // cover the picture.
    CSkinBarDialog::paintEvent(event);
    if (m_logoImage.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QRect(1, height() - kLogoHeight, width() - 1, kLogoHeight + 1), m_logoImage);
}

// All four edges count as inside. The area starts kLogoHeight above the bottom and reaches one
// pixel past it.
bool CFuncDialog::inLogoArea(const QPoint& at) const
{
    return at.x() >= 1 && at.x() <= width() && at.y() >= height() - kLogoHeight && at.y() <= height() + 1;
}

void CFuncDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (inLogoArea(event->position().toPoint())) {
        // The cursor is fetched on first use and kept, as moves come in quick succession.
        if (!m_logoCursor)
            m_logoCursor = host::skinHandCursor();
        setCursor(*m_logoCursor);
    } else
        unsetCursor();
    CSkinBarDialog::mouseMoveEvent(event);
}

// The second way to OnLogoButton, beside the button's own click in the message map: it serves
// presses on the logo area that arrive at the dialog itself.
void CFuncDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && inLogoArea(event->position().toPoint()))
        OnLogoButton();
    CSkinBarDialog::mousePressEvent(event);
}

// Opens the link named in customize.ini. Without the file, the key or a readable handle the link
// stays empty, and it is passed on all the same together with the home page setting.
void CFuncDialog::OnLogoButton()
{
    const std::filesystem::path ini = compat::programFolder() / "customize.ini";
    std::u16string link;
    if (std::filesystem::exists(ini)) {
        const std::u16string path = compat::ui::fromQString(pathText(ini));
        const DWORD handle = RD_BEGIN(path.c_str(), false);
        // A handle of 0 means that the file could not be read; only a real one is used and given
        // back with RD_END.
        if (handle != 0) {
            const CxString web = RD_STRING(u"customize", u"web", u"", handle, true);
            // Copied into a string of its own, because web ends with this block while the link is
            // needed after it.
            link = static_cast<const char16_t*>(web);
            RD_END(handle);
        } else {
            HOST_LOG(u"customize.ini could not be read\n");
        }
    }
    host::openWebLinkOrSay(link, host::homePageSetting(), GetSafeHwnd());
}
