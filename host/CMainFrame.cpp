/*
 * Runs the main window: builds the docked bars around the MDI area, loads the modules and routes
 * messages between the engine, the sidebar and the module pages. OnCreate makes the bars;
 * OnWindowReady then registers with the panel, starts the relay on the resulting queue name, loads
 * the modules and shows the window. The first paint, or a message that concerns every page, opens
 * the pages left closed at the start. After that, m_pActiveDLLInfo names the module in front and
 * changes through WM_SET_ACTIVE_DLLINFO. Closing stops the relay first; the module descriptors go
 * later, in the destructor.
 */
#include "host/CMainFrame.h"

#include "compat/commonry/AppDB.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/HostServices.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/pixmill/CPixmill.h"
#include "compat/trellis/CCoolDialogBar.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/CView.h"
#include "compat/ui/MdiClient.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/MessageMap.h"
#include "compat/win/Modules.h"
#include "datamodel/CFunDLLInfo.h"
#include "datamodel/MelodyFormats.h"
#include "host/CFuncDialog.h"
#include "host/CHostApp.h"
#include "host/CSkinCoolBar.h"
#include "host/CStatusBarDialog.h"
#include "host/CToolBarDialog.h"
#include "host/FrameLayout.h"
#include "host/FrameOutline.h"
#include "host/HostGlobals.h"
#include "host/HostMessages.h"
#include "host/HostSettings.h"
#include "host/RelayThread.h"
#include "host/SkinConstants.h"
#include "host/SkinImages.h"
#include "host/WebLinks.h"
#include "host/panes/CConnectionDlg.h"
#include "host/panes/SidebarTreeOps.h"
#include "host/panes/WiFiAgentCheck.h"
#include "host/relay/PanelRegistration.h"
#include "sdk/CxLogMsg.h"
#include "sdk/CxString.h"
#include "sdk/VXLibConfig.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

using namespace host;

namespace {

// Extra message box flags for right-to-left text: set for Arabic, 0 for other languages and when
// no language is known. Callers OR them with the icon flag.
UINT rtlFlags()
{
    const char16_t* language = VXLibConfig::GetUILanguage();
    return language && std::u16string_view(language) == u"Arabic" ? (MB_RTLREADING | MB_RIGHT) : 0;
}

std::u16string loadString(compat::ResourceId id)
{
    return compat::ResourceChain::process().loadString(id);
}

} // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_MESSAGE(WM_WINDOW_READY, &CMainFrame::OnWindowReady)
ON_MESSAGE(WM_ENGINE_CONNECT, &CMainFrame::OnEngineConnect)
ON_MESSAGE(WM_SET_ACTIVE_DLLINFO, &CMainFrame::OnSetActiveDllInfo)
ON_MESSAGE(WM_SET_STATUS_TEXT, &CMainFrame::OnSetStatusText)
ON_MESSAGE(WM_STATUS_HINT, &CMainFrame::OnStatusHint)
ON_MESSAGE(WM_CALL_WEB_INSTALL, &CMainFrame::OnCallWebInstall)
ON_MESSAGE(WM_CHECK_AGENT_VERSION, &CMainFrame::OnCheckAgentVersion)
ON_MESSAGE(WM_QUERY_CMD_UI, &CMainFrame::OnQueryCmdUI)
ON_MESSAGE(WM_SEARCH, &CMainFrame::OnSearch)
ON_MESSAGE(WM_START_AUTOSYNC, &CMainFrame::OnStartAutoSync)
ON_MESSAGE(WM_COPYDATA, &CMainFrame::OnRegClientReply)
ON_UPDATE_COMMAND_UI_RANGE(ID_UPDATE_FIRST, ID_UPDATE_LAST, &CMainFrame::OnUpdateCommandRange)
ON_COMMAND(ID_HELP_FINDER, &CMainFrame::OnHelpFinder)
ON_COMMAND(ID_CONNECTION, &CMainFrame::OnConnection)
ON_MESSAGE(WM_NCLBUTTONDOWN, &CMainFrame::OnNcLButtonDown)
ON_COMMAND(ID_ENABLE_AUTOSYNC, &CMainFrame::OnEnableAutoSync)
ON_COMMAND(ID_BACKUP, &CMainFrame::OnBackup)
ON_COMMAND(ID_RESTORE, &CMainFrame::OnRestore)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CMainFrame::CMainFrame(host::LibraryLoader loader)
    : m_loader(std::move(loader))
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setMinimumSize(layout::kMinWidth, layout::kMinHeight);
    g_nLastSizeType = 0;
    // The flag belongs to this frame's life: a frame closed earlier in the
    // process must not stop this one's size handling.
    g_bFrameClosing = false;
    setGeometry(layout::kStartLeft, layout::kStartTop, layout::kMinWidth - 1, layout::kMinHeight - 1);
    m_normalSize = size();
}

CMainFrame::~CMainFrame()
{
    // Only the active module's library is ever let go; libraries stay mapped.
    if (m_pActiveDLLInfo)
        FreeLibrary(m_pActiveDLLInfo->GetModule());
    // Cleared only while it still names this window, so that destroying an old frame does not wipe
    // out the handle of a newer one.
    if (g_pMainFrame == m_hWnd)
        g_pMainFrame = nullptr;
    // The process ends with the frame: the descriptors go with it, each once.
    // Items the sidebar took out of its trees tell their module when they
    // are freed, so they go first.
    if (m_sidebar)
        m_sidebar->treeOps().FreeRemovedItems();
    host::deleteModules(m_modules);
}

// Columns count from 0, hence the minus one: a bottom strip 800 wide and a top strip 60 high give
// pixel (799, 65).
QPoint CMainFrame::rightBorderPixel()
{
    const SkinConstants& s = hostSkin();
    return {s.MainBtmBg_W - 1, s.MainTopBg_H + 5};
}

BOOL CMainFrame::OnCreate()
{
    // Made once: a second call only shows the bars again.
    if (m_topBar) {
        m_topBar->show();
        return TRUE;
    }
    g_pMainFrame = m_hWnd;
    m_skin = skinNamedImage("PANEL_BMP");
    if (m_skin.isNull())
        HOST_LOG(u"skin picture PANEL_BMP missing\n");
    const SkinConstants& s = hostSkin();

    m_toolBar = new CToolBarDialog;
    m_statusBar = new CStatusBarDialog;
    m_leftEdge = new CSkinBarDialog;
    m_sidebar = new CFuncDialog;
    // The other four dialogs go into docking bars below. The right edge does not, so it is the
    // frame's own child from the start and placeRightEdge positions it.
    m_rightEdge = new CSkinBarDialog(this);
    m_toolBar->setObjectName(QStringLiteral("CtrlDlgBarTop"));
    m_statusBar->setObjectName(QStringLiteral("CtrlDlgBarBottom"));
    m_leftEdge->setObjectName(QStringLiteral("CtrlDlgBarLeftEdge"));
    m_sidebar->setObjectName(QStringLiteral("CtrlDlgBarLeft"));
    m_rightEdge->setObjectName(QStringLiteral("CtrlDlgBarRightEdge"));

    m_toolBar->SetBkImage(&m_skin, s.MainTopBg_X, s.MainTopBg_Y, s.MainTopBg_W - 1, s.MainTopBg_H, s.MainTopBg_RX,
        s.MainTopBg_Y, s.MainTopBg_RW, 0);
    m_statusBar->SetBkImage(&m_skin, s.MainBtmBg_X, s.MainBtmBg_Y, s.MainBtmBg_W - 1, s.MainBtmBg_H, s.MainBtmBg_RX,
        s.MainBtmBg_Y, s.MainBtmBg_RW, 0);
    m_leftEdge->SetBkImage(
        &m_skin, 0, s.MainLftBg_Y, 1, s.MainLftBg_H, s.MainLftBg_X, s.MainLftBg_RY, 0, s.MainLftBg_RH);
    m_sidebar->SetBkImage(&m_skin, s.MainLftBg_X, s.MainLftBg_Y, s.MainLftBg_W, s.MainLftBg_H, s.MainLftBg_X,
        s.MainLftBg_RY, 0, s.MainLftBg_RH);
    // The right border is a line of one colour: the picture's pixel just
    // below the top strip at the bottom strip's last column, repeated down.
    const QPoint border = rightBorderPixel();
    m_rightEdge->SetBkImage(&m_skin, border.x(), border.y(), 1, 1, border.x(), border.y(), 0, 1);

    // The bars in their docking bars, in MFC's docking order: top, bottom,
    // left edge, then the sidebar just right of the left edge. Each docking
    // bar is as deep as its dialog's picture; the dialog gets that less the
    // bar's own insets.
    struct Dock
    {
        // A reference to the frame's own member, so that the loop below can store the new bar
        // through the table.
        CCoolDialogBar*& bar;
        CSkinBarDialog* dialog;
        const char16_t* title;
        UINT id;
        DWORD style;
        int size;
        const char16_t* failure;
    };
    const Dock docks[] = {
        {m_topBar, m_toolBar, u"CtrlDlgBarTop", kTopBarId, CBRS_ALIGN_TOP, s.MainTopBg_H, u"top"},
        {m_bottomBar, m_statusBar, u"CtrlDlgBarBottom", kBottomBarId, CBRS_ALIGN_BOTTOM, s.MainBtmBg_H, u"bottom"},
        {m_leftEdgeBar, m_leftEdge, u"CtrlDlgBarLeft", kLeftEdgeBarId, CBRS_ALIGN_LEFT, 1, u"leftvir"},
    };
    // The table's order is the docking order. A strip depth of 0 from the skin is raised to 1. The
    // member is set only once Create has succeeded, so a bar deleted after a failure leaves no
    // pointer behind.
    for (const Dock& dock : docks) {
        auto* bar = new CCoolDialogBar;
        if (!bar->Create(this, dock.dialog, dock.id, dock.style, std::max(dock.size, 1))) {
            delete bar;
            HOST_LOG(u"failed to create dialogbar (%s)\n", dock.failure);
            return FALSE;
        }
        bar->SetWindowText(dock.title);
        dock.bar = bar;
    }
    // The sidebar sits in a docking bar whose right edge the user drags.
    m_sidebarBar = new CSkinCoolBar;
    m_sidebarBar->setObjectName(QStringLiteral("CtrlDlgBarLeft"));
    if (!m_sidebarBar->Create(this, m_sidebar, kSidebarBarId, CBRS_ALIGN_LEFT | CBRS_SIZE_DYNAMIC, s.MainLftBg_W + 4)) {
        HOST_LOG(u"failed to create dialogbar (left)\n");
        return FALSE;
    }
    m_sidebarBar->SetWindowText(u"CtrlDlgBarLeft");
    m_sidebarBar->SetTitleBitmap(780);
    // Both limits must stand before the first ApplySizeLimits; resizeEvent calls it again whenever
    // the window changes size in its normal state.
    m_sidebarBar->m_nMinOther = layout::kSidebarRoomRight;
    m_sidebarBar->m_nMinSize = layout::kSidebarMinWidth;
    m_sidebarBar->ApplySizeLimits();
    mdiClient()->setBackgroundColour(QColor(0xF2, 0xF2, 0xF2));

    // The dialogs are initialised only after all docking bars exist, so a failed Create above
    // returns before any OnInitDialog has run.
    m_toolBar->OnInitDialog();
    m_statusBar->OnInitDialog();
    m_statusBar->setConnectedHook([] { keystone::SetWiFiAgentReady(); });
    m_sidebar->OnInitDialog();
    placeRightEdge();
    HOST_LOG(u"create mainframe window done\n");
    return TRUE;
}

LRESULT CMainFrame::OnWindowReady(WPARAM, LPARAM)
{
    HOST_LOG(u"*** OnWindowReady >>>\n");
    // A setting of 0 means automatic sync is off, and the one automatic sync then counts as
    // already done. Both flags are set before the relay starts.
    g_bAutoSyncDone = readAutoSync() == 0;
    g_bLinkReady = false;
    SetWindowText(loadString(101));

    // The panel registration replaces the queue name; without a panel the
    // default stands and no engine answers.
    m_queueName = u"PlatformMsgQueue";
    registerWithPanel();
    // Copied only now because registerWithPanel may have replaced the name; the relay below is
    // started on the same one.
    g_szEngineQueueName.set(m_queueName);
    HOST_LOG(u"\tcreate message queue\n");
    // A relay that already exists is kept, so a repeated WM_WINDOW_READY starts no second thread.
    // If the thread cannot start, the handler ends here, before any module is loaded or the window
    // shown.
    if (!m_relay) {
        m_relay = std::make_unique<RelayThread>(m_queueName);
        if (!m_relay->start()) {
            HOST_LOG(u"\tcreate message thread failed\n");
            m_relay.reset();
            return 0;
        }
    }
    HOST_LOG(u"\tcreate message thread\n");

    CPixmill::SetMaxSize(0x3000, 0x3000);
    InitialMelodyFormatArray();

    // The sidebar needs every module's descriptor; the pages behind the one
    // shown first open once the window is drawn.
    m_modules = loadModules(
        m_loader, [](const std::u16string& line) { HOST_LOG(u"%s", line.c_str()); }, OpenDocuments::FirstActiveOnly);
    if (m_modules.cloudletMissing) {
        std::u16string text = loadString(10057);
        // The name is put in place of the first %s by hand; a text without that mark is shown as
        // it was loaded.
        const std::size_t at = text.find(u"%s");
        if (at != std::u16string::npos)
            text.replace(at, 2, u"Cloudlet");
        AfxMessageBox(text, MB_ICONHAND | rtlFlags());
        HOST_LOG(u"SHUTDOWN_SYSTEM: Cloudlet could not be loaded\n");
        // Both notices are posted, so this handler returns before either is acted on. The exit
        // command leads to CHostApp::OnAppExit, which posts WM_CLOSE; the panel is told only if
        // registerWithPanel found its window.
        PostMessage(WM_COMMAND, ID_APP_EXIT, 0);
        if (m_hPanelWnd)
            ::PostMessage(m_hPanelWnd, WM_SHUTDOWN_SYSTEM, 0, 0);
        return 0;
    }
    m_pActiveDLLInfo = m_modules.firstActive;

    m_sidebar->BuildSideBar(m_modules.listA.data(), m_modules.listB.data(), kModuleSlots);
    HOST_LOG(u"\tload DLL complete\"\n");

    if (m_pActiveDLLInfo) {
        // Buttons first and then the page, the same order as in OnSetActiveDllInfo. No sidebar
        // item has been chosen yet, so the module gets a null item.
        m_toolBar->LayoutButtons(m_pActiveDLLInfo->GetFuncBtns());
        m_pActiveDLLInfo->ActiveDocumentView(nullptr, PLATFORM_OP_ACTIVE);
        HOST_LOG(u"\tactive document view \"%s\"\n", static_cast<const char16_t*>(m_pActiveDLLInfo->GetFunName()));
    }
    setGeometry(layout::kStartLeft, layout::kStartTop, layout::kMinWidth, layout::kMinHeight);
    m_normalSize = size();
    // Set before ShowWindow because event() looks at the flag when a paint arrives; set
    // afterwards, it could miss a paint that comes while the window is being shown.
    m_openModulesAfterPaint = true;
    ShowWindow(SW_SHOWNORMAL);
    updateOutline();
    keystone::StartWiFiAgentCheck();

    // The string travels with the message and OnSetStatusText takes it over. An empty one clears
    // the status text.
    compat::postOwned(m_hWnd, WM_SET_STATUS_TEXT, 0, std::make_unique<CxString>());
    HOST_LOG(u"*** OnWindowReady <<<\n");
    return 0;
}

// Reached from three places: the call queued after the first paint, WindowProc and closeEvent. The
// flag is cleared first, so that a message handled while the documents open does not start this
// again. When openRemainingDocuments returns false the page in front is left as it is.
void CMainFrame::openRemainingModules()
{
    m_openModulesAfterPaint = false;
    if (!openRemainingDocuments(m_modules))
        return;
    HOST_LOG(u"\topened the other modules' documents\n");
    // Each page comes to the front as it opens: the active module's goes
    // back in front, as at the start.
    if (m_pActiveDLLInfo)
        m_pActiveDLLInfo->ActiveDocumentView(nullptr, PLATFORM_OP_ACTIVE);
}

bool CMainFrame::event(QEvent* event)
{
    const bool handled = CMDIFrameWnd::event(event);
    if (event->type() == QEvent::Paint && m_openModulesAfterPaint) {
        // Cleared as soon as the call is queued, so that the next paint does not queue a second
        // one.
        m_openModulesAfterPaint = false;
        // Queued: the frame drawn now reaches the screen first.
        QMetaObject::invokeMethod(
            this, [this] { openRemainingModules(); }, Qt::QueuedConnection);
    }
    return handled;
}

// Each way out without a name leaves m_queueName at the default its caller has set: no panel
// running, no panel window found, or a registration that failed.
void CMainFrame::registerWithPanel()
{
    if (!g_bPanelRunning)
        return;
    if (!m_hPanelWnd)
        m_hPanelWnd = relay::ReadPanelWindow();
    if (!m_hPanelWnd)
        return;
    const auto* app = dynamic_cast<CHostApp*>(AfxGetApp());
    // Stored in the member before registerWith is called, because the panel's reply comes in as
    // WM_COPYDATA and OnRegClientReply hands it on through m_registration. If the application
    // object is not a CHostApp, the session key is empty.
    m_registration = std::make_unique<relay::PanelRegistration>(m_hWnd, app ? app->sessionKey() : std::u16string());
    if (m_registration->registerWith(m_hPanelWnd))
        m_queueName = m_registration->queueName();
    else
        HOST_LOG(u"\tno queue name from the panel\n");
}

// Copy data that arrives before there is a registration goes to the default handling alone.
LRESULT CMainFrame::OnRegClientReply(WPARAM wParam, LPARAM lParam)
{
    if (m_registration)
        m_registration->onCopyData(reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    return DefWindowProc(WM_COPYDATA, wParam, lParam);
}

// A connection goes to the sidebar alone and its answer is returned; a loss goes to all descendant
// windows and returns 0.
LRESULT CMainFrame::OnEngineConnect(WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (wParam) {
        HOST_LOG(u"engine connect --> wait for a moment --> send msg\n");
        if (m_sidebar)
            result = m_sidebar->SendMessage(WM_ENGINE_CONNECT, wParam, lParam);
    } else {
        HOST_LOG(u"engine disconnect --> send msg to all module\n");
        SendMessageToDescendants(WM_ENGINE_CONNECT, 0, lParam, TRUE);
    }
    // Posted rather than sent: OnCheckAgentVersion can open a modal box, which would hold up
    // whoever sent this message until the user closed it.
    PostMessage(WM_CHECK_AGENT_VERSION, 0, 0);
    return result;
}

// One message with two uses. With lParam 0 it asks for the active module; otherwise lParam points
// to a sidebar entry whose module becomes active, and wParam is the operation. The result differs
// as well: a query or an unknown entry returns the descriptor pointer, a switch returns what
// ActiveDocumentView gave.
LRESULT CMainFrame::OnSetActiveDllInfo(WPARAM wParam, LPARAM lParam)
{
    if (lParam == 0)
        return reinterpret_cast<LRESULT>(m_pActiveDLLInfo);
    HOST_LOG(u"set active DllInfo lParam == %d\n", static_cast<int>(lParam));
    auto* entry = reinterpret_cast<SIDEBAR_ENTRY*>(lParam);
    // This check must stay ahead of the first read through entry, since the pointer may belong to
    // an entry that is already gone.
    if (!m_sidebar || !m_sidebar->IsSidebarItemExist(entry)) {
        HOST_LOG(u"------------------------------\nIsSidebarItemExist() == false\n------------------------------\n");
        return reinterpret_cast<LRESULT>(m_pActiveDLLInfo);
    }
    CFunItemInfo* item = entry->pItem;
    // Changed before ActiveDocumentView runs, so that code called from there which asks with
    // lParam 0 already gets the new module.
    m_pActiveDLLInfo = item->m_pOwner;
    HOST_LOG(u"sidebar item is [%s]\n", static_cast<const char16_t*>(item->m_strName));
    m_toolBar->LayoutButtons(m_pActiveDLLInfo->GetFuncBtns());
    HOST_LOG(u"active document view >>>\n");
    const long result = m_pActiveDLLInfo->ActiveDocumentView(item, static_cast<PLATFORM_OP_TYPE>(wParam));
    HOST_LOG(u"active document view (%d) <<<\n", static_cast<int>(result));
    return result;
}

LRESULT CMainFrame::OnSetStatusText(WPARAM, LPARAM lParam)
{
    // Ownership is taken before the status bar is checked, so the posted string is freed even when
    // there is no bar. A null string clears the text.
    const auto text = compat::adoptPosted<CxString>(lParam);
    if (m_statusBar)
        m_statusBar->SetStatusText(text ? compat::ui::toQString(static_cast<const char16_t*>(*text)) : QString());
    return 0;
}

LRESULT CMainFrame::OnStatusHint(WPARAM wParam, LPARAM lParam)
{
    // Other kinds carry values this frame cannot read safely.
    if (wParam != kHintStorageSpace || !lParam || !m_statusBar)
        return 0;
    // Unlike in OnSetStatusText, the text stays the sender's: it is read during the call and not
    // freed here.
    m_statusBar->SetStatusText(compat::ui::toQString(reinterpret_cast<const char16_t*>(lParam)));
    return 0;
}

LRESULT CMainFrame::OnCallWebInstall(WPARAM wParam, LPARAM lParam)
{
    HOST_LOG(u"call web install >>>\n");
    SendMessageToDescendants(WM_CALL_WEB_INSTALL, wParam, lParam, TRUE);
    // Cleared only after the loop over the windows has returned, so the data is still set while
    // each of them handles the message.
    SetWebInstallData(nullptr);
    HOST_LOG(u"call web install <<<\n");
    return 0;
}

// For example, running 3 with newest 5 is due once; 5 with 5 is not. A running version of 0 is
// never due, so nothing is said until an agent has reported its version.
bool CMainFrame::AgentNoticeDue(std::uint32_t running, std::uint32_t newest, bool shown)
{
    return running != 0 && running < newest && !shown;
}

LRESULT CMainFrame::OnCheckAgentVersion(WPARAM, LPARAM)
{
    // The running agent's version and the newest one known for it.
    const ME_CAPABILITY cap = g_cap;
    if (!AgentNoticeDue(cap.nAgentVersionNumber, cap.nAgentVersionCode, g_bAgentNoticeShown))
        return 0;
    // Set before the box opens: its own message loop can deliver another WM_CHECK_AGENT_VERSION,
    // which would otherwise put up a second box.
    g_bAgentNoticeShown = true;
    AfxMessageBox(loadString(10058), MB_ICONEXCLAMATION | rtlFlags());
    return 0;
}

// Decides whether a command is enabled. Connection and the automatic sync switch always are, the
// phone commands only while the engine status is connected, and the rest is left to the page in
// front. The ui pointer may be null in the first two cases.
LRESULT CMainFrame::OnQueryCmdUI(WPARAM wParam, LPARAM lParam)
{
    // Every query has this side effect: while g_bRestartPhone is clear, g_bEnableMMediaSave is put
    // back to true.
    if (!g_bEnableMMediaSave && !g_bRestartPhone)
        g_bEnableMMediaSave = true;
    auto* ui = reinterpret_cast<CCmdUI*>(lParam);
    const UINT id = static_cast<UINT>(wParam);
    if (id == ID_CONNECTION || id == ID_ENABLE_AUTOSYNC) {
        if (ui)
            ui->Enable(TRUE);
        return 0;
    }
    if (id >= ID_PHONE_FIRST && id <= ID_FIRMWARE_UPGRADE) {
        if (ui)
            ui->Enable(g_nEngineStatus == kEngineConnected);
        return 0;
    }
    sendToActiveChild(WM_QUERY_CMD_UI, wParam, lParam);
    return 0;
}

// The view of the active child gets the message, or the child itself when it has no view. Without
// an active child the message is dropped, and the caller is not told.
void CMainFrame::sendToActiveChild(UINT message, WPARAM wParam, LPARAM lParam)
{
    CMDIChildWnd* child = MDIGetActive();
    if (!child)
        return;
    if (CView* view = child->GetActiveView())
        view->SendMessage(message, wParam, lParam);
    else
        child->SendMessage(message, wParam, lParam);
}

// Sent, not posted, because the caller reads the state from ui as soon as this returns.
void CMainFrame::OnUpdateCommandRange(CCmdUI* ui)
{
    SendMessage(WM_QUERY_CMD_UI, ui->m_nID, reinterpret_cast<LPARAM>(ui));
}

LRESULT CMainFrame::OnSearch(WPARAM wParam, LPARAM lParam)
{
    const auto* text = reinterpret_cast<const char16_t*>(lParam);
    // A null text is replaced for the log only; the page receives lParam unchanged.
    HOST_LOG(u"*** CMainFrame::SEARCH: %s ***\n", text ? text : u"");
    sendToActiveChild(WM_SEARCH, wParam, lParam);
    return 0;
}

LRESULT CMainFrame::OnStartAutoSync(WPARAM wParam, LPARAM lParam)
{
    HOST_LOG(u"start autosync >>>\n");
    sendToActiveChild(WM_START_AUTOSYNC, wParam, lParam);
    HOST_LOG(u"start autosync <<<\n");
    return 0;
}

LRESULT CMainFrame::OnTreeForward(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_sidebar ? m_sidebar->SendMessage(message, wParam, lParam) : 0;
}

// Sees messages before the message map does. The tree messages are answered here by the sidebar
// and so need no map entry; whatever the switch does not name goes on to the base class.
LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // What reaches every module's pages finds them all open, as if they had
    // opened at the start. (A connection reaches the sidebar and the page in
    // front, a loss every page; WM_SET_ACTIVE_DLLINFO without an item only
    // asks.)
    if (m_openModulesAfterPaint
        && ((message == WM_ENGINE_CONNECT && wParam == 0) || message == WM_CALL_WEB_INSTALL || message == WM_COMMAND
            || (message == WM_SET_ACTIVE_DLLINFO && lParam != 0)))
        openRemainingModules();
    switch (message) {
    case WM_ADD_TREE_ITEM:
    case WM_DELETE_TREE_ITEM:
    case WM_MOVE_TREE_ITEM:
    case WM_SELECT_TREE_ITEM:
    case WM_RENAME_TREE_ITEM:
    case WM_SET_STATUS_CAPTION:
        return OnTreeForward(message, wParam, lParam);
    case WM_ACTIVATEAPP: {
        // The module views hear of the program gaining or losing the focus.
        const LRESULT result = CMDIFrameWnd::WindowProc(message, wParam, lParam);
        sendToActiveChild(message, wParam, lParam);
        return result;
    }
    default:
        return CMDIFrameWnd::WindowProc(message, wParam, lParam);
    }
}

void CMainFrame::OnHelpFinder()
{
    openWebLinkOrSay(std::u16string(), tutorialSetting(), GetSafeHwnd(), rtlFlags());
}

void CMainFrame::OnConnection()
{
    CConnectionDlg dialog(nullptr);
    dialog.DoModal();
}

// The window has no system frame, so moving and resizing start here. HTCAPTION begins a move,
// HTBOTTOMRIGHT a resize, and other hit codes are ignored. A maximized window can do neither.
LRESULT CMainFrame::OnNcLButtonDown(WPARAM wParam, LPARAM)
{
    if (isMaximized())
        return 0;
    QWindow* handle = windowHandle();
    if (wParam == HTCAPTION) {
        if (handle)
            handle->startSystemMove();
        return 0;
    }
    if (wParam != HTBOTTOMRIGHT)
        return 0;
    if (handle && handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge))
        return 0;
    // No window manager: follow the mouse until the button is let go.
    m_manualResize = true;
    // The start point and start geometry stay fixed for the whole drag: mouseMoveEvent works out
    // each size from them rather than from the last step, so sizes cut back by the limits do not
    // add up to a drift.
    m_resizeStart = QCursor::pos();
    m_resizeFrom = geometry();
    m_lastSizing = geometry();
    // Without the grab, moves outside the window would not arrive; mouseReleaseEvent gives the
    // mouse back.
    grabMouse();
    return 0;
}

void CMainFrame::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_manualResize) {
        CMDIFrameWnd::mouseMoveEvent(event);
        return;
    }
    const QPoint delta = event->globalPosition().toPoint() - m_resizeStart;
    // QRect::right() is the last column inside, while layout::Rect takes the edge just past it,
    // hence + 1 here and - 1 on the way back. With left 100 and width 800, right() is 899; a drag
    // of 20 gives 899 + 1 + 20 = 920, a width of 820.
    const layout::Rect proposed{m_resizeFrom.left(), m_resizeFrom.top(), m_resizeFrom.right() + 1 + delta.x(),
        m_resizeFrom.bottom() + 1 + delta.y()};
    const layout::Rect last{
        m_lastSizing.left(), m_lastSizing.top(), m_lastSizing.right() + 1, m_lastSizing.bottom() + 1};
    const layout::Rect sized = layout::applySizingLimits(proposed, last);
    m_lastSizing = QRect(QPoint(sized.left, sized.top), QPoint(sized.right - 1, sized.bottom - 1));
    setGeometry(m_lastSizing);
}

void CMainFrame::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_manualResize) {
        m_manualResize = false;
        releaseMouse();
        return;
    }
    CMDIFrameWnd::mouseReleaseEvent(event);
}

// Fills the one-pixel column between the top and bottom strips. In a 1000 by 700 window with
// strips of 60 and 30 the edge lies at (999, 60) and is 610 high. A window lower than both strips
// gives height 0, not a negative one. Raising it keeps it in front of its sibling windows.
void CMainFrame::placeRightEdge()
{
    if (!m_rightEdge)
        return;
    const SkinConstants& s = hostSkin();
    const int top = s.MainTopBg_H;
    m_rightEdge->setGeometry(width() - 1, top, 1, std::max(height() - top - s.MainBtmBg_H, 0));
    m_rightEdge->raise();
}

void CMainFrame::OnEnableAutoSync()
{
    if (readAutoSync() != 0) {
        writeAutoSync(0);
        g_bAutoSyncDone = true;
    } else {
        writeAutoSync(1);
        // Read once so that both comparisons see the same value. Switched on while a phone is
        // connected or busy, the sync counts as done, so it does not become due in the middle of
        // that connection.
        const int status = g_nEngineStatus;
        g_bAutoSyncDone = status == kEngineConnected || status == kEngineBusy;
    }
}

// Runs one of two entry points of the wizard library, chosen by the flag. A busy engine refuses
// both with a message, before the library is loaded.
void CMainFrame::launchSafekeep(bool backup)
{
    if (g_nEngineStatus == kEngineBusy) {
        AfxMessageBox(loadString(57353), MB_ICONEXCLAMATION | rtlFlags());
        return;
    }
    HOST_LOG(backup ? u"launch backup >>>\n" : u"launch restore >>>\n");
    HINSTANCE module = LoadLibraryW(u"SafekeepDll");
    if (module) {
        // Stays set until the library has been let go. The launch runs on this thread, so the flag
        // is not cleared before the wizard's function has returned.
        g_bSafekeepExecFlag = true;
        using Launch = int (*)();
        if (auto launch = reinterpret_cast<Launch>(GetProcAddress(module, backup ? "LaunchBackup" : "LaunchRestore"))) {
            HOST_LOG(backup ? u"\texec. LaunchBackup\n" : u"\texec. LaunchRestore\n");
            launch();
        }
        FreeLibrary(module);
        g_bSafekeepExecFlag = false;
    } else {
        // The wizard is missing from this install: say so rather than do nothing.
        AfxMessageBox(host::kNoBackupWizardText, MB_ICONINFORMATION | rtlFlags());
    }
    // Only the handle's value is logged; the library has been let go by now. 0 means it was not
    // found.
    HOST_LOG(backup ? u"launch backup (hModule == %x) <<<\n" : u"launch restore (hModule == %x) <<<\n",
        static_cast<unsigned>(reinterpret_cast<quintptr>(module)));
}

void CMainFrame::OnBackup()
{
    launchSafekeep(true);
}

void CMainFrame::OnRestore()
{
    launchSafekeep(false);
}

void CMainFrame::OnDestroy()
{
    // closeEvent calls this directly and WM_DESTROY can call it again; the store and the relay
    // must be shut down once only.
    if (m_destroyed)
        return;
    m_destroyed = true;
    GetAppDB()->Cleanup();
    // From here on resizeEvent and changeEvent stop after their base class, so the bars are not
    // laid out again while the window goes down.
    g_bFrameClosing = true;
    if (m_relay) {
        // The relay ends at its next wait; it never sends to this thread,
        // so the join cannot wait on us.
        m_relay->stop();
        m_relay.reset();
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // A close before the first frame still closes every module's document.
    openRemainingModules();
    // Comes before the base class handles the close, so the relay thread has already ended by
    // then.
    OnDestroy();
    CMDIFrameWnd::closeEvent(event);
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    CMDIFrameWnd::resizeEvent(event);
    if (g_bFrameClosing)
        return;
    if (m_toolBar)
        m_toolBar->LayoutSystemButtons();
    if (m_sidebarBar && !isMaximized() && !isMinimized())
        m_sidebarBar->ApplySizeLimits();
    placeRightEdge();
    updateOutline();
}

void CMainFrame::changeEvent(QEvent* event)
{
    CMDIFrameWnd::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || g_bFrameClosing)
        return;
    const Qt::WindowStates state = windowState();
    // The numbers match the size types of WM_SIZE: 0 normal, 1 minimized, 2 maximized. Minimized
    // is tested first, so a maximized window that is then minimized counts as 1.
    g_nLastSizeType = (state & Qt::WindowMinimized) ? 1 : (state & Qt::WindowMaximized) ? 2 : 0;
    if (m_toolBar)
        m_toolBar->LayoutSystemButtons();
    updateOutline();
}

// Cuts the window to the skin's outline; a maximized one fills its rectangle and gets no mask.
// While minimized, m_normalSize keeps the last normal size, so the plan is not made from the
// minimized one.
void CMainFrame::updateOutline()
{
    if (isMaximized()) {
        m_outline = QRegion();
        clearMask();
        return;
    }
    if (!isMinimized())
        m_normalSize = size();
    const SkinConstants& s = hostSkin();
    // The plan expects the size including a frame, which this window lacks, so one frame width is
    // added on each side. With kFrameCx at 4, a width of 800 becomes 808.
    const layout::Size normal{
        m_normalSize.width() + 2 * layout::kFrameCx, m_normalSize.height() + 2 * layout::kFrameCy};
    const layout::Size client{width(), height()};
    const layout::OutlinePlan plan
        = layout::outlinePlan(normal, client, layout::kFrameCx, layout::kFrameCy, s.Resize_W, s.Resize_H);
    // Moves the region back by one frame, so that what the plan puts at x = 4 in that example
    // lands at 0, and cuts off what then lies outside the window.
    m_outline = outlineRegion(m_skin, plan, s.Resize_W, s.Resize_H).translated(-layout::kFrameCx, -layout::kFrameCy)
        & QRegion(rect());
    setMask(m_outline);
}
