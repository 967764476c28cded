/*
 * Brings the panel up and serves its clients' registrations. OnCreate publishes the window and
 * cuts the icons; OnWindowReady then claims the shared block, publishes the start string, gets the
 * engine's capabilities, fills the launch table and shows the tray icon before it acts on the
 * start mode. StartEngine later hands the engine the string from the second block, and OnCopyData
 * answers clients that register with the session key. A failed step mostly goes through startExit,
 * which only begins the shutdown and returns, so the caller has to return as well.
 */
#include "panel/CMainFrame.h"

#include "compat/commonry/Autostart.h"
#include "compat/commonry/Commonry.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/mfc/ResourceSet.h"
#include "compat/ui/CDialog.h"
#include "compat/ui/MessageMap.h"
#include "compat/ui/ResourceImages.h"
#include "compat/win/Messages.h"
#include "compat/win/Modules.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "panel/PanelLog.h"
#include "panel/PanelMessages.h"
#include "panel/PanelRegistrar.h"
#include "panel/TrayIconStrip.h"
#include "sdk/CxRegSDK.h"
#include "sdk/CxShareMemory.h"
#include "sdk/ResourceInfo.h"
#include "sdk/StartString.h"
#include "sdk/VXLibConfig.h"

#include <QPixmap>

#include <chrono>
#include <cstring>
#include <thread>

using namespace panel;
using namespace commonry;

// Commands 25200 to 25399, both ends included, share OnNothing, and the two link-dependent menu
// items share one update handler.
BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_MESSAGE(WM_WINDOW_READY, &CMainFrame::OnWindowReady)
ON_WM_COPYDATA()
ON_WM_TIMER()
ON_MESSAGE(WM_TRAY_NOTIFY, &CMainFrame::OnTrayNotify)
ON_MESSAGE(WM_PANEL_START_MODE, &CMainFrame::OnPanelStartMode)
ON_MESSAGE(WM_LAUNCH_PROGRAM, &CMainFrame::OnLaunchProgram)
ON_MESSAGE(WM_SHUTDOWN_SYSTEM, &CMainFrame::OnShutdownSystem)
ON_MESSAGE(WM_PANEL_SHUTDOWN, &CMainFrame::OnPanelShutdown)
ON_MESSAGE(WM_PANEL_STOP_SIGNAL, &CMainFrame::OnStopSignal)
ON_MESSAGE(WM_SHOW_ERROR_TEXT, &CMainFrame::OnShowErrorText)
ON_MESSAGE(WM_ENGINE_CONNECT, &CMainFrame::OnForwardToChildren)
ON_WM_DESTROY()
ON_COMMAND(ID_OPEN_MAIN, &CMainFrame::OnOpenMain)
ON_COMMAND(ID_PANEL_EXIT, &CMainFrame::OnExit)
ON_COMMAND(ID_PIM_SYNC, &CMainFrame::OnPimSync)
ON_COMMAND(ID_AUTOSYNC, &CMainFrame::OnAutoSync)
ON_COMMAND(ID_MOBILE_INTERNET, &CMainFrame::OnMobileInternet)
ON_COMMAND_RANGE(25200, 25399, &CMainFrame::OnNothing)
ON_COMMAND(ID_RUN_AT_LOGON, &CMainFrame::OnRunAtLogon)
ON_COMMAND_RANGE(ID_LANGUAGE_FIRST, ID_LANGUAGE_LAST, &CMainFrame::OnLanguage)
ON_COMMAND(ID_HANDSET_INFO, &CMainFrame::OnHandsetInfo)
ON_COMMAND(ID_INTERFACE_SETUP, &CMainFrame::OnInterfaceSetup)
ON_COMMAND(ID_NAME_ORDER, &CMainFrame::OnNameOrder)
ON_COMMAND(ID_APP_ABOUT, &CMainFrame::OnAbout)
ON_COMMAND(ID_HELP_FINDER, &CMainFrame::OnHelp)
ON_UPDATE_COMMAND_UI(ID_OPEN_MAIN, &CMainFrame::OnUpdateOpenMain)
ON_UPDATE_COMMAND_UI(ID_AUTOSYNC, &CMainFrame::OnUpdateAutoSync)
ON_UPDATE_COMMAND_UI(ID_RUN_AT_LOGON, &CMainFrame::OnUpdateRunAtLogon)
ON_UPDATE_COMMAND_UI(ID_HANDSET_INFO, &CMainFrame::OnUpdateWhileLinkSteady)
ON_UPDATE_COMMAND_UI(ID_INTERFACE_SETUP, &CMainFrame::OnUpdateWhileLinkSteady)
END_MESSAGE_MAP()

namespace {

// Widens each char by itself without decoding, so it is right for plain ASCII only, such as the
// digits hex8 makes.
std::u16string ascii(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

// Keeps the low byte of each unit; a character above 0xFF would lose its upper half.
std::string eightBit(std::u16string_view text)
{
    return std::string(text.begin(), text.end());
}

std::u16string hex8(DWORD value)
{
    char text[16];
    // Zero-padded to eight digits: 0x1A2B gives 00001A2B. The name of the start block relies on
    // this fixed width.
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return ascii(text);
}

QPixmap skinPicture(const char* name)
{
    // Without a skin module or a matching picture the result is a null pixmap, which
    // buildTrayIcons tests for.
    if (!g_hSkinInstance || !g_hSkinInstance->resources)
        return {};
    const compat::ImageEntry* image = g_hSkinInstance->resources->findImage(std::string_view(name));
    return image ? compat::ui::loadResourcePixmap(*image) : QPixmap();
}

std::uint16_t ownVersionNumber()
{
    int a = 0, b = 0, c = 0, d = 0;
    GetVersionFromResource(VERTYPE_FILE, nullptr, &a, &b, &c, &d);
    return PanelVersionNumber(a, b, c, d);
}

} // namespace

// The table takes its folder from m_setup, not from the parameter, which has been moved from by
// then. This works because m_setup is declared before m_table.
CMainFrame::CMainFrame(PanelSetup setup)
    : m_setup(std::move(setup))
    , m_table(m_setup.programFolder)
{
    // Never shown; a second panel finds it by this title.
    setGeometry(-100, -100, 5, 5);
    SetWindowText(compat::ResourceChain::process().loadString(200).c_str());
    // OnOpenMain does nothing while this flag is set, so a new panel starts with it cleared.
    g_bTerminateThread = 0;
    g_bLaunchUIFunction = 0;
    const char16_t* language = VXLibConfig::GetUILanguage();
    // A null language is kept as an empty string, and the destructor then leaves the stored
    // setting alone.
    m_uiLanguage = language ? language : u"";
}

void CMainFrame::stopThreadsAtExit()
{
    // One registration covers both helper threads, however often this is called.
    if (!m_stopAtExit)
        m_stopAtExit.emplace([this] { stopHelperThreads(); });
}

void CMainFrame::stopHelperThreads()
{
    // The watch then reads without sleeping and ends at once.
    m_closingDown = true;
    // The joinable tests let this run twice, from the exit hook and from the destructor; the
    // second run finds nothing to join.
    if (m_shutdownThread.joinable())
        m_shutdownThread.join();
    // The closing flag does not shorten this join. With the default deadline it can last 45 s for
    // the engine, 5 s after the kill and 10 s for the host, 60 s in all.
    if (m_endWait.joinable())
        m_endWait.join();
}

CMainFrame::~CMainFrame()
{
    // The hook's callback holds this, so it is dropped before the frame is taken apart.
    m_stopAtExit.reset();
    stopHelperThreads();
    m_trayIcon.RemoveIcon();
    if (!m_uiLanguage.empty()) {
        CxString key = g_szRegRootPath;
        key += u"\\GUI";
        CxRegSDK(HKEY_CURRENT_USER, key).WriteProfileStringW(u"", u"Language", m_uiLanguage.c_str());
    }
}

BOOL CMainFrame::OnCreate()
{
    g_pMainFrame = m_hWnd;
    buildTrayIcons();
    m_runAtStartup = IsAutostartSet(m_setup.programFolder);
    return TRUE;
}

void CMainFrame::buildTrayIcons()
{
    // A strip file in the program folder takes precedence over the skin's.
    const std::filesystem::path folder = m_setup.programFolder;
    QPixmap strip(QString::fromStdString((folder / "theme_panel_iconlist.dat").string()));
    QPixmap mask(QString::fromStdString((folder / "theme_panel_iconlist_mask.dat").string()));
    // Strip and mask fall back separately, so a strip file can be paired with the skin's mask.
    if (strip.isNull())
        strip = skinPicture("IDB_PANEL_ICONLIST");
    if (mask.isNull())
        mask = skinPicture("IDB_PANEL_ICONLIST_MASK");
    if (strip.isNull() || mask.isNull()) {
        PANEL_LOG(u"tray icon pictures missing\n");
        // The icons then stay null, and the start goes on without pictures.
        return;
    }
    m_icons = CutTrayIcons(strip.toImage(), mask.toImage());
}

panel::NAMEORDER_INFO CMainFrame::nameOrder() const
{
    return g_NameOrder.load();
}

std::string CMainFrame::fullQueueName() const
{
    return eightBit(EngineQueueName(m_setup.queueBaseName, ownVersionNumber()));
}

LRESULT CMainFrame::OnWindowReady(WPARAM, LPARAM)
{
    ShowWindow(SW_HIDE);
    // Made before the start string and the launch table, which both contain it.
    m_sessionKey = MakeSessionKey();
    g_bPanelRunning = 1;

    m_panelBlock = std::make_unique<CxShareMemory>(kPanelBlockName, kPanelBlockBytes, 0, 1);
    void* panelBytes = m_panelBlock->Lock();
    if (!panelBytes || m_panelBlock->IsAlreadyExist()) {
        PANEL_LOG(u"the panel's shared block exists already: another panel runs\n");
        startExit();
        return 0;
    }
    const std::uint32_t id = compat::handleId(m_hWnd);
    // Stored low byte first whatever the machine's byte order: 0x00012345 becomes 45 23 01 00.
    const unsigned char le[4] = {static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8),
        static_cast<unsigned char>(id >> 16), static_cast<unsigned char>(id >> 24)};
    std::memcpy(panelBytes, le, 4);

    const std::optional<std::u16string> start
        = BuildEngineStartString(m_setup.queueBaseName, eightBit(m_sessionKey), ownVersionNumber());
    // The block holds 131 UTF-16 units with the terminating NUL.
    if (!start || start->size() > 130) {
        PANEL_LOG(u"the engine start string cannot be made or does not fit\n");
        startExit();
        return 0;
    }
    m_startString = *start;
    std::u16string blockName = kPanelBlockName;
    // The second block is named after the handle stored in the first, so whoever reads that handle
    // can build the name. Handle 0x1A2B gives the suffix 00001A2B.
    blockName += hex8(id);
    m_startBlock = std::make_unique<CxShareMemory>(blockName.c_str(), kPanelBlockBytes, 0, 1);
    void* startBytes = m_startBlock->Lock();
    if (!startBytes || m_startBlock->IsAlreadyExist()) {
        startExit();
        return 0;
    }
    // The extra unit copies the NUL, where the scan in StartEngine stops.
    std::memcpy(startBytes, m_startString.c_str(), (m_startString.size() + 1) * sizeof(char16_t));

    const std::filesystem::path engine = m_setup.programFolder / "Veyor";
    if (!std::filesystem::is_regular_file(engine)) {
        PANEL_LOG(u"the engine program is missing\n");
        startExit();
        return 0;
    }
    // Has to come before fillLaunchTable, which adds the sync entry only if bit 8 is set in the
    // capability flags.
    runInitCap(engine);
    if (!fillLaunchTable()) {
        PANEL_LOG(u"no program to launch\n");
        startExit();
        return 0;
    }
    // A stop signal ended the start reminder: its stop is under way, and
    // nothing more is started.
    if (m_stopSignalled)
        return 0;
    m_launchState = kLaunchIdle;

    const std::u16string ini = (m_setup.programFolder / "FullName.ini").u16string();
    g_NameOrder.store(LoadNameOrder(m_uiLanguage, ini));

    std::u16string tip = compat::ResourceChain::process().loadString(57344);
    const std::uint32_t connection = g_EngineConnCap.dwWords[0];
    // True when the upper 16 bits are 2: 0x20005 adds the suffix, 0x30000 does not.
    if (connection >= 0x20000 && connection <= 0x2FFFF)
        tip += u" WiFi";
    if (!m_trayIcon.Create(this, nullptr, tip.c_str(), 0)) {
        PANEL_LOG(u"the tray icon cannot be made\n");
        return static_cast<LRESULT>(-1);
    }
    m_trayIcon.SetIcon(m_icons[0]);
    m_trayIcon.SetAnimateIconList({m_icons[2], m_icons[3], m_icons[4]});
    m_trayIcon.SetNotificationWnd(this);
    m_trayIcon.SetMenuDefaultItem(0, TRUE);

    const StartRequest& request = m_setup.start;
    // A sync start runs the engine without opening the main window, and a mobile internet start
    // does neither. Other modes open the window unless the panel was asked to start hidden.
    switch (request.startMode) {
    case kStartPimSync:
        StartEngine();
        break;
    case kStartPimSyncSetup:
        toggleAutoSync();
        m_lastAutoSync = 0;
        break;
    case kStartMobileInternet:
        break;
    default:
        if (request.notHidden) {
            OnOpenMain();
            // Set only after OnOpenMain returns, which includes the wait for a newly launched
            // program's window.
            g_bEnableWebInstall = request.startMode == kStartWeb ? 1 : 0;
        } else {
            m_lastAutoSync = 0;
        }
        break;
    }
    // Does nothing if StartEngine has armed the timer already.
    armTimer();
    return 0;
}

void CMainFrame::runInitCap(const std::filesystem::path& engine)
{
    // The engine publishes its default capability record and ends; a hung
    // one must not hold up the panel, so its wait is bounded.
    std::string error;
    auto process = compat::Process::start(engine, {"/INIT_CAP"}, {}, &error);
    if (!process) {
        PANEL_LOG(u"the engine's first run did not start: %s\n", compat::utf8ToUtf16(error).c_str());
        // Not fatal: the caller carries on with whatever capabilities the shared record holds.
        return;
    }
    if (!process->wait(static_cast<DWORD>(m_setup.initCapDeadlineMs))) {
        PANEL_LOG(u"the engine's first run did not end in time; stopped\n");
        process->signal(9);
        // The second wait gives the killed process time to end before its object is destroyed.
        process->wait(5000);
    }
}

bool CMainFrame::StartEngine()
{
    // Holding a process object counts as started; whether it still runs is not checked here.
    if (m_engine)
        return true;
    // A call that arrives while a start is in progress gets false, so a second engine is not
    // launched.
    if (m_engineStarting)
        return false;
    m_engineStarting = true;
    const std::filesystem::path engine = m_setup.programFolder / "Veyor";
    // Engine and panel have to carry the same version text; a mismatch ends the panel instead of
    // running a mixed pair.
    if (FileVersionText(engine, false) != FileVersionText({}, true)) {
        PANEL_LOG(u"the engine is of another build\n");
        startExit();
        m_engineStarting = false;
        return false;
    }
    std::u16string start;
    // The argument is read back from the shared block, not from m_startString. Without a block it
    // is empty.
    if (void* bytes = m_startBlock ? m_startBlock->Lock() : nullptr) {
        const auto* text = static_cast<const char16_t*>(bytes);
        // Bounded by the block, whatever it holds.
        const std::size_t units = kPanelBlockBytes / sizeof(char16_t);
        std::size_t n = 0;
        while (n < units && text[n])
            ++n;
        start.assign(text, n);
    }
    std::string error;
    m_engine = compat::Process::start(engine, {compat::utf16ToUtf8(start)}, {}, &error);
    m_engineStarting = false;
    if (!m_engine) {
        PANEL_LOG(u"the engine did not start: %s\n", compat::utf8ToUtf16(error).c_str());
        startExit();
        return false;
    }
    armTimer();
    return true;
}

void CMainFrame::armTimer()
{
    // Both OnWindowReady and StartEngine call this; the flag keeps the timer from being set twice.
    if (m_timerArmed)
        return;
    SetTimer(kStatusTimer, kStatusTimerMs);
    m_timerArmed = true;
}

BOOL CMainFrame::OnCopyData(CWnd* sender, COPYDATASTRUCT* data)
{
    // The sender the message names must be a window of the process that sent it.
    if (!sender || !data || !data->lpData || data->cbData < sizeof(char16_t))
        return FALSE;
    DWORD owner = 0;
    GetWindowThreadProcessId(sender->GetSafeHwnd(), &owner);
    if (owner != compat::sendingProcessId()) {
        PANEL_LOG(u"registration refused: the sender window is not the caller's\n");
        return FALSE;
    }
    const auto* text = static_cast<const char16_t*>(data->lpData);
    // Division drops an odd last byte: 7 bytes give 3 units. The scan below stops at a NUL or at
    // this count, so the sender need not terminate its text.
    std::size_t units = data->cbData / sizeof(char16_t);
    std::size_t n = 0;
    while (n < units && text[n])
        ++n;
    const std::u16string request(text, n);
    const std::optional<std::u16string> reply
        = RegClientReply(request, m_sessionKey, fullQueueName(), g_szTL_Model.str());
    if (!reply) {
        PANEL_LOG(u"registration refused\n");
        return FALSE;
    }
    // The size is in bytes and counts the NUL: a reply of 10 units is sent as 22 bytes. The data
    // points into reply, which has to outlive the send.
    COPYDATASTRUCT answer{
        0, static_cast<DWORD>((reply->size() + 1) * sizeof(char16_t)), const_cast<char16_t*>(reply->c_str())};
    DWORD_PTR result = 0;
    // A client that stopped listening must not hold up the panel.
    if (!SendMessageTimeout(sender->GetSafeHwnd(), WM_COPYDATA, reinterpret_cast<WPARAM>(m_hWnd),
            reinterpret_cast<LPARAM>(&answer), 0, 5000, &result))
        PANEL_LOG(u"the client did not take the registration reply\n");
    // An accepted registration reports TRUE even if the reply timed out.
    return TRUE;
}
