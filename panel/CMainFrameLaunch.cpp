// The frame's launch table, the open-main-window command, the watch step
// and the shutdown of the suite.
#include "panel/CMainFrame.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/ui/CDialog.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/CursorService.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/win/Messages.h"
#include "compat/win/NamedObjects.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "panel/PanelLog.h"
#include "panel/PanelMessages.h"
#include "panel/PanelSettings.h"
#include "panel/ShutdownWatch.h"
#include "sdk/CxRegSDK.h"
#include "sdk/DateTimeHelpers.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <thread>

using namespace panel;

bool CMainFrame::fillLaunchTable()
{
    m_syncEntry = nullptr;
    int count = 0;
    if (m_table.add(0, u"Keystone", u"", 25501, 0))
        count = 1;
    if (g_cap.dwCapFlags & 8) {
        const std::u16string arguments = m_sessionKey + u" /PIMSYNC";
        m_syncEntry = m_table.add(count, u"Keystone", arguments, 25491, 0);
        if (m_syncEntry)
            ++count;
    }
    if (count > 0)
        ShowMessageWithHint(nullptr, MB_ICONEXCLAMATION, kHintPanel, -1, &m_hintAnswer);
    ShowRemindMessage(ACTION_GENERAL, ACTION_BEFORE_UPDATE, 0, 0);
    return count > 0;
}

bool CMainFrame::IsLaunchedProgramRunning(LaunchEntry* entry, bool query)
{
    if (!m_watched || !m_watched->mainWnd || !m_watched->process || !m_watched->process->running())
        return false;
    const bool match = !entry || entry == m_watched;
    if (query)
        return match;
    if (match)
        compat::raiseWindow(m_watched->mainWnd);
    else
        showCloseFirstNotice(m_hWnd, m_noticeTime);
    return true;
}

void CMainFrame::showCloseFirstNotice(HWND owner, int ms)
{
    std::u16string name;
    if (m_watched && m_watched->titleId) {
        name = compat::ResourceChain::process().loadString(m_watched->titleId);
        name = u"[" + name.substr(0, name.find(u'\n')) + u"]";
    } else if (m_watched) {
        name = m_watched->fileName + u" " + m_watched->arguments;
    }
    std::u16string text = compat::ResourceChain::process().loadString(25015);
    if (const std::size_t at = text.find(u"%s"); at != std::u16string::npos)
        text.replace(at, 2, name);
    const QPoint mouse = QCursor::pos();
    ShowNotifyMessage(text.c_str(), static_cast<UINT>(ms), 288, owner, mouse.x(), mouse.y());
    QApplication::beep();
}

LRESULT CMainFrame::OnLaunchProgram(WPARAM wParam, LPARAM lParam)
{
    return launchProgram(wParam != 0, reinterpret_cast<LaunchEntry*>(lParam)) ? 1 : 0;
}

HWND CMainFrame::waitForMainWindow(compat::Process& process)
{
    // The new program registers with us before its window shows, so the
    // panel keeps serving its messages while it waits.
    HWND found = nullptr;
    QEventLoop loop;
    QTimer poll;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_setup.mainWindowDeadlineMs);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        found = compat::findProcessMainWindow(process.pid());
        if (found || !process.running() || std::chrono::steady_clock::now() >= deadline)
            loop.quit();
    });
    poll.start(50);
    loop.exec();
    return found;
}

bool CMainFrame::launchProgram(bool watch, LaunchEntry* entry)
{
    m_launchState = kLaunchActive;
    if (IsLaunchedProgramRunning(entry, false))
        return false;
    if (!entry)
        return false;
    const std::u16string arguments = entry->arguments.empty() ? m_sessionKey : entry->arguments;
    std::string error;
    entry->process
        = compat::Process::start(entry->path, compat::splitCommandLine(compat::utf16ToUtf8(arguments)), {}, &error);
    entry->mainWnd = nullptr;
    if (entry->process) {
        entry->mainWnd = waitForMainWindow(*entry->process);
        if (!entry->mainWnd)
            PANEL_LOG(u"%s showed no window in time\n", entry->fileName.c_str());
    } else {
        PANEL_LOG(u"%s did not start: %s\n", entry->fileName.c_str(), compat::utf8ToUtf16(error).c_str());
    }
    if (watch)
        m_watched = entry;
    g_bReleaseEnginePort = m_watched && m_watched->releasePort == 1 ? 1 : 0;
    return entry->process != nullptr;
}

void CMainFrame::OnOpenMain()
{
    if (g_bTerminateThread)
        return;
    if (!StartEngine())
        return;
    openMainWindow();
}

void CMainFrame::openMainWindow()
{
    CxRegSDK reg(HKEY_CURRENT_USER, ModelSettingsKey());
    const CxString stored = reg.GetProfileStringW(u"[PimSync]", u"LastSyncDate", u"");
    m_lastAutoSync = stored.IsEmpty() ? -1 : DateTimeToLong(stored);
    if (m_lastAutoSync != -1) {
        char16_t normal[64] = {};
        LongToDateTime(m_lastAutoSync, normal);
        reg.WriteProfileStringW(u"[PimSync]", u"LastSyncDate", normal);
    }
    LaunchEntry& first = m_table.slot(0);
    if (first.path.empty())
        return;
    if (first.mainWnd && IsWindow(first.mainWnd)) {
        compat::raiseWindow(first.mainWnd);
        return;
    }
    if (m_launching)
        return;
    m_launching = true;
    SendMessage(WM_LAUNCH_PROGRAM, 1, reinterpret_cast<LPARAM>(&first));
    m_launching = false;
}

void CMainFrame::OnExit()
{
    if (m_shutdownStarted)
        return;
    if (IsLaunchedProgramRunning(nullptr, false) && m_watched->process) {
        showCloseFirstNotice(nullptr, 5000);
        return;
    }
    startExit();
}

void CMainFrame::startExit()
{
    if (m_shutdownStarted)
        return;
    g_bTerminateThread = 1;
    startShutdownWatch();
    m_shutdownStarted = true;
    m_closing = std::make_unique<CDialog>();
    if (m_closing->Create(20000, nullptr)) {
        m_closing->ShowWindow(SW_SHOW);
        m_closing->repaint();
    }
}

void CMainFrame::startShutdownWatch()
{
    if (m_shutdownThread.joinable())
        return;
    // The status timer keeps this up to date; the watcher only reads it.
    m_engineAlive = m_engine && m_engine->running();
    const HWND frame = m_hWnd;
    const int deadline = m_setup.shutdownDeadlineMs;
    stopThreadsAtExit();
    m_shutdownThread = std::thread([this, frame, deadline] {
        ShutdownProbe probe;
        probe.status = [] { return static_cast<int>(g_nEngineStatus); };
        probe.engineAlive = [this] { return m_engineAlive.load(); };
        probe.sleep = [this](int ms) {
            if (!m_closingDown)
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        };
        const ShutdownEnd end = WaitForSettledEngine(probe, deadline);
        if (end == ShutdownEnd::Deadline)
            PANEL_LOG(u"the engine did not settle in time; the panel closes all the same\n");
        g_bTerminateThread = 1;
        ::PostMessage(frame, WM_PANEL_SHUTDOWN, 0, 0);
    });
}

bool CMainFrame::hostRunning() const
{
    return m_watched && m_watched->process && m_watched->process->running();
}

void CMainFrame::whenHostEnds(int limitMs, std::function<void(bool ended)> then)
{
    // Polled from the loop, so the panel keeps painting and serving sends
    // (the host's own last requests among them) while it waits.
    m_hostWait = std::make_unique<QTimer>();
    m_hostWait->setInterval(50);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(m_hostWait.get(), &QTimer::timeout, [this, limitMs, since, then = std::move(then)] {
        const bool ended = !hostRunning();
        if (!ended && since->elapsed() < limitMs)
            return;
        m_hostWait->stop();
        then(ended);
    });
    m_hostWait->start();
}

LRESULT CMainFrame::OnShutdownSystem(WPARAM, LPARAM)
{
    if (m_shutdownStarted || (m_hostWait && m_hostWait->isActive()))
        return 0;
    if (IsLaunchedProgramRunning(nullptr, false) && hostRunning()) {
        whenHostEnds(9000, [this](bool ended) {
            if (ended)
                startExit();
            else
                showCloseFirstNotice(nullptr, 5000);
        });
        return 0;
    }
    startExit();
    return 0;
}

LRESULT CMainFrame::OnStopSignal(WPARAM, LPARAM)
{
    // The system asks the suite to end: the host is asked to close, and the
    // panel stops once it has, or at the shutdown deadline. A host slow to
    // close never leaves the panel up with the notice an Exit from the menu
    // shows: nobody is there to read it.
    g_bTerminateThread = 1;
    m_stopSignalled = true;
    // A box open now (a reminder, a notice) would hold the stop until
    // someone answers it.
    compat::ui::closeMessageBoxes();
    if (m_shutdownStarted)
        return 0;
    if (m_watched && m_watched->mainWnd)
        ::PostMessage(m_watched->mainWnd, WM_CLOSE, 0, 0);
    if (hostRunning()) {
        // In place of the wait of an Exit already under way.
        whenHostEnds(m_setup.shutdownDeadlineMs, [this](bool) { startExit(); });
        return 0;
    }
    startExit();
    return 0;
}

LRESULT CMainFrame::OnPanelShutdown(WPARAM, LPARAM)
{
    g_bTerminateThread = 1;
    if (m_panelShutdown)
        return 0;
    m_panelShutdown = true;
    // A wait for the host begun by Exit or a stop signal ends here: the
    // suite stops now (its end would start an exit already under way and
    // leave the panel running).
    if (m_hostWait)
        m_hostWait->stop();
    if (!m_stopSignalled)
        ShowRemindMessage(ACTION_GENERAL, ACTION_AFTER_UPDATE, 0, 0);
    if (m_watched && m_watched->mainWnd && hostRunning()) {
        // The host closes on the terminate flag; bounded, as a hung host must
        // not keep the suite up.
        whenHostEnds(m_setup.shutdownDeadlineMs, [this](bool) { finishShutdown(); });
        return 0;
    }
    finishShutdown();
    return 0;
}

void CMainFrame::finishShutdown()
{
    g_bTerminateThread = 1;
    m_launchState = kLaunchShuttingDown;
    m_shutdownStarted = true;
    if (m_closing)
        m_closing->DestroyWindow();
    OnDestroy();
    close();
    // The frame never showed, so closing it does not end the loop by itself.
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this)
        PostQuitMessage(0);
}

void CMainFrame::OnDestroy()
{
    if (m_timerArmed) {
        KillTimer(kStatusTimer);
        m_timerArmed = false;
    }
    m_trayIcon.RemoveIcon();
    // The panel goes at once; the engine and the host are waited for (and
    // reaped) on a thread of their own, which the frame's end joins.
    if (m_endWait.joinable())
        return;
    std::unique_ptr<compat::Process> engine = std::move(m_engine);
    std::unique_ptr<compat::Process> host = std::move(m_table.slot(0).process);
    if (!engine && !host)
        return;
    stopThreadsAtExit();
    m_endWait = std::thread([engine = std::move(engine), host = std::move(host), limit = m_setup.engineEndDeadlineMs] {
        if (engine && !engine->wait(static_cast<DWORD>(limit))) {
            // Hung: left running it would hold the suite's shared state,
            // terminate flag set, and every later start would be refused.
            PANEL_LOG(u"the engine did not end within %d ms; stopped\n", limit);
            engine->signal(SIGKILL);
            engine->wait(5000);
            compat::removeLeftoverObjects();
        }
        if (host)
            host->wait(10000);
    });
}

void CMainFrame::watchStep()
{
    if (!m_watched)
        return;
    if (m_watched->process && m_watched->mainWnd) {
        if (!m_watched->process->running()) {
            // Killed or crashed, it could not free its queue blocks: they
            // would stand in the way of the next start.
            const int status = m_watched->process->exitCode().value_or(0);
            if (status > 128)
                PANEL_LOG(u"%s ended by signal %d\n", m_watched->fileName.c_str(), status - 128);
            else if (status != 0)
                PANEL_LOG(u"%s ended with code %d\n", m_watched->fileName.c_str(), status);
            if (status != 0)
                compat::removeLeftoverObjects();
            m_watched->process.reset();
            m_watched->mainWnd = nullptr;
            m_watched = nullptr;
        }
    } else {
        m_watched = nullptr;
    }
}
