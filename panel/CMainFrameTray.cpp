// The frame's tray icon, its menu, the start modes from a second panel and
// the status timer with the automatic synchronisation.
#include "panel/CMainFrame.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CMenu.h"
#include "compat/win/Messages.h"
#include "compat/win/NamedObjects.h"
#include "panel/PanelLog.h"
#include "panel/PanelMessages.h"
#include "panel/PanelSettings.h"
#include "sdk/CxRegSDK.h"
#include "sdk/DateTimeHelpers.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

using namespace panel;

namespace {

// One line of the tray menu in plain form, so that entries can be dropped before the popup is
// built.
struct Row
{
    UINT id; // 0: a separator
    QString text;
};

} // namespace

LRESULT CMainFrame::OnTrayNotify(WPARAM, LPARAM lParam)
{
    // Clicks are ignored once the shutdown has begun, so no window or menu opens while the suite
    // stops.
    if (m_shutdownStarted)
        return 0;
    if (lParam == WM_LBUTTONUP)
        OnOpenMain();
    else if (lParam == WM_RBUTTONUP)
        trayMenu();
    return 0;
}

// Copies the resource's first submenu into rows, removes the entries that do not apply, and builds
// a fresh popup from the rest.
void CMainFrame::trayMenu()
{
    CMenu resource;
    if (!resource.LoadMenu(IDR_TRAY_MENU) || !resource.GetSubMenu(0))
        return;
    std::vector<Row> rows;
    for (QAction* action : resource.GetSubMenu(0)->menu()->actions())
        rows.push_back({action->isSeparator() ? 0u : CMenu::commandOf(action), action->text()});
    auto removeAt = [&rows](std::size_t position) {
        if (position < rows.size())
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(position));
    };
    auto removeId = [&rows](UINT id) { std::erase_if(rows, [id](const Row& row) { return row.id == id; }); };
    // Positions count the rows left at that moment, so the order of removals matters: taking row 4
    // first leaves rows 0 to 3 in place, and the removal at 1 counts after the two before it.
    removeAt(4);
    removeId(ID_MOBILE_INTERNET);
    if (!m_syncEntry) {
        removeAt(1);
        removeId(ID_AUTOSYNC);
    }
    removeId(ID_PIM_SYNC);

    CMenu popup;
    popup.CreatePopupMenu();
    for (const Row& row : rows) {
        if (row.id == 0)
            popup.AppendMenu(MF_SEPARATOR);
        else
            popup.AppendMenu(MF_STRING, row.id, row.text.toStdU16String());
    }
    if (readAutoSync() != 0)
        popup.CheckMenuItem(ID_AUTOSYNC, MF_BYCOMMAND | MF_CHECKED);
    const QPoint mouse = QCursor::pos();
    popup.TrackPopupMenu(TPM_LEFTALIGN, mouse.x(), mouse.y(), this);
    // The customary Windows step after a tray popup: an empty message that lets the menu close
    // properly when the user clicks elsewhere.
    PostMessage(WM_NULL);
}

void CMainFrame::OnUpdateOpenMain(CCmdUI* ui)
{
    LaunchEntry& first = m_table.slot(0);
    // A handle whose window is gone is dropped here, which makes the command available again; it
    // stays greyed only while slot 0 has a live main window.
    if (first.mainWnd && !IsWindow(first.mainWnd))
        first.mainWnd = nullptr;
    ui->Enable(first.mainWnd == nullptr);
}

void CMainFrame::OnUpdateAutoSync(CCmdUI* ui)
{
    ui->Enable(m_syncEntry != nullptr);
    ui->SetCheck(readAutoSync() != 0);
}

// Carries out the start mode of a second panel. A plain start, like an unknown mode, opens the
// main window, and the answer is 1 in every case.
LRESULT CMainFrame::OnPanelStartMode(WPARAM wParam, LPARAM)
{
    switch (static_cast<int>(wParam)) {
    case kStartPimSync:
        StartEngine();
        break;
    case kStartPimSyncSetup:
        toggleAutoSync();
        break;
    case kStartMobileInternet:
        break;
    case kStartWeb:
        OnOpenMain();
        // The host's sidebar takes the link on its next tick.
        g_bEnableWebInstall = 1;
        break;
    default:
        OnOpenMain();
        break;
    }
    return 1;
}

void CMainFrame::OnPimSync()
{
    StartEngine();
}

void CMainFrame::OnAutoSync()
{
    toggleAutoSync();
}

void CMainFrame::OnMobileInternet() { }

void CMainFrame::OnNothing(UINT) { }

// Reads the registry at each call, so menu, timer and toggle see the same stored setting; a
// missing value counts as off.
int CMainFrame::readAutoSync()
{
    return CxRegSDK(HKEY_CURRENT_USER, ModelSettingsKey()).GetProfileIntW(u"[PimSync]", u"AutoSync", 0);
}

void CMainFrame::toggleAutoSync()
{
    CxRegSDK(HKEY_CURRENT_USER, ModelSettingsKey())
        .WriteProfileInt(u"[PimSync]", u"AutoSync", readAutoSync() == 0 ? 1 : 0);
}

// One tick runs in a fixed order: tray icon from the engine status, cable flag, launch state, then
// a look at whether the engine still runs.
void CMainFrame::OnTimer(UINT_PTR)
{
    const int status = g_nEngineStatus;
    if (status != m_lastStatus) {
        m_lastStatus = status;
        // Statuses 1 and 2 show the first icon, 3 and 4 the second; another value leaves the icon
        // as it is.
        if (status == 1 || status == 2) {
            m_trayIcon.StopAnimation();
            m_trayIcon.SetIcon(m_icons[0]);
        } else if (status == 3 || status == 4) {
            m_trayIcon.SetIcon(m_icons[1]);
        }
    }
    // The flag is used up here. Clearing m_lastAutoSync lets checkAutoSync start one more
    // synchronisation for this connection, except while a program is active.
    if (g_bCablePlugIn) {
        g_bCablePlugIn = 0;
        if (m_launchState != kLaunchActive)
            m_lastAutoSync = 0;
    }
    if (m_launchState == kLaunchIdle) {
        if (IsLaunchedProgramRunning(nullptr, true)) {
            m_launchState = kLaunchActive;
        } else {
            g_bReleaseEnginePort = 0;
            m_launchState = checkAutoSync();
        }
    } else if (m_launchState == kLaunchActive) {
        // The animation goes on only while the watched program is the sync entry and runs.
        // Otherwise it stops, and the state returns to idle once no launched program is left.
        if (!(m_syncEntry && m_syncEntry == m_watched && IsLaunchedProgramRunning(m_syncEntry, true))) {
            if (!IsLaunchedProgramRunning(nullptr, true))
                m_launchState = kLaunchIdle;
            m_trayIcon.StopAnimation();
        }
    }
    watchStep();
    m_engineAlive = m_engine && m_engine->running();
    // Set after the state changes above, so the published flag matches this tick's state.
    g_bLaunchUIFunction = m_launchState == kLaunchActive ? 1 : 0;
    // The engine may have ended on its own; the suite cannot work without it.
    if (m_engine && !m_engine->running() && !m_shutdownStarted) {
        // The exit code must be read before the reset destroys the engine object; without a code
        // the end counts as an orderly one.
        const int code = m_engine->exitCode().value_or(0);
        PANEL_LOG(u"the engine ended (status %d); the suite stops\n", code);
        m_engine.reset();
        if (code != 0) {
            // Killed or crashed, it could not say the phone is gone, and
            // what it alone held stays: the tray icon and the host's
            // sidebar would show a phone nobody serves.
            SetEngineStatus(1);
            // Kept level with the status just set: the icon is switched right here, so the next
            // tick has no change to handle.
            m_lastStatus = 1;
            m_trayIcon.StopAnimation();
            m_trayIcon.SetIcon(m_icons[0]);
            compat::removeLeftoverObjects();
        }
        startExit();
    }
}

// Returns the state the timer should take: kLaunchActive after a start, otherwise the present one
// unchanged.
int CMainFrame::checkAutoSync()
{
    if (g_nEngineStatus != 3 || !m_syncEntry)
        return m_launchState;
    if (readAutoSync() == 0)
        return m_launchState;
    const LONG now = GetCurDateTime();
    // Any one of bits 0, 1 and 16 of the capability word is enough. A non-zero m_lastAutoSync
    // means a synchronisation was already started and blocks another.
    if (!(g_EngineConnCap.dwWords[1] & 0x10003) || !g_bEnableSyncAlways || m_lastAutoSync != 0)
        return m_launchState;
    if (!startSyncProgram())
        return m_launchState;
    // Recorded only after a successful start, so a failed one is tried again on a later idle tick.
    m_lastAutoSync = static_cast<int>(now);
    return kLaunchActive;
}

bool CMainFrame::startSyncProgram()
{
    if (!StartEngine())
        return false;
    // A started engine is not enough: without status 3 nothing is launched and the caller gets
    // false.
    if (!m_syncEntry || g_nEngineStatus != 3)
        return false;
    launchProgram(true, m_syncEntry);
    return true;
}
