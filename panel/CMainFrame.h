// The panel's hidden frame: registrar of the engine's queue name, starter
// and watcher of the engine and the host, owner of the tray icon, the
// status timer and the shutdown of the suite, and the settings commands.
// It is never shown; the user sees only its tray icon. UI thread only, but
// for the shutdown watcher, which only posts WM_PANEL_SHUTDOWN to it.
#pragma once

#include "dashletcore_export.h"

#include "compat/trellis/CxTrayIcon.h"
#include "compat/ui/CFrameWnd.h"
#include "compat/win/StopSignals.h"
#include "panel/LaunchTable.h"
#include "panel/NameOrder.h"
#include "panel/PanelCommandLine.h"
#include "panel/PanelMessages.h"

#include <QIcon>
#include <QTimer>

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CCmdUI;
class CDialog;
class CMenu;
class CxShareMemory;
struct COPYDATASTRUCT;

namespace panel {

struct PanelSetup
{
    StartRequest start;
    std::string queueBaseName;
    std::filesystem::path programFolder;
    // How long the panel waits for the engine's first run, a program's
    // first window, the settled engine at shutdown and the engine's end
    // (its own stop waits up to 40 s for its threads).
    int initCapDeadlineMs = 30000;
    int mainWindowDeadlineMs = 30000;
    int shutdownDeadlineMs = 60000;
    int engineEndDeadlineMs = 45000;
};

} // namespace panel

class DASHLETCORE_EXPORT CMainFrame : public CFrameWnd
{
public:
    explicit CMainFrame(panel::PanelSetup setup);
    ~CMainFrame() override;

    BOOL OnCreate();

    // What tests read and arrange.
    int launchState() const { return m_launchState; }
    bool shutdownStarted() const { return m_shutdownStarted; }
    const std::u16string& sessionKey() const { return m_sessionKey; }
    const std::u16string& startString() const { return m_startString; }
    std::string fullQueueName() const;
    CxTrayIcon& trayIcon() { return m_trayIcon; }
    panel::LaunchTable& launchTable() { return m_table; }
    panel::LaunchEntry* syncEntry() const { return m_syncEntry; }
    void setSyncEntry(panel::LaunchEntry* entry) { m_syncEntry = entry; }
    panel::LaunchEntry* watchedEntry() const { return m_watched; }
    void setWatchedEntry(panel::LaunchEntry* entry) { m_watched = entry; }
    // One look at the watched program (the status timer's): an ended one is
    // let go, and what a killed one left behind is swept.
    void watchStep();
    bool runAtStartup() const { return m_runAtStartup; }
    int lastAutoSync() const { return m_lastAutoSync; }
    const std::u16string& uiLanguage() const { return m_uiLanguage; }
    // The templates in force: the shared g_NameOrder the panel publishes.
    panel::NAMEORDER_INFO nameOrder() const;
    compat::Process* engineProcess() const { return m_engine.get(); }
    const std::array<QIcon, 5>& icons() const { return m_icons; }
    // The closing dialog while it shows.
    CDialog* closingDialog() const { return m_closing.get(); }
    bool StartEngine();
    // The language display names the settings menu lists: English, then
    // each panel language file of the program folder.
    const std::vector<std::u16string>& languages() const { return m_languages; }
    bool IsLaunchedProgramRunning(panel::LaunchEntry* entry, bool query);

protected:
    LRESULT OnWindowReady(WPARAM, LPARAM);
    BOOL OnCopyData(CWnd* sender, COPYDATASTRUCT* data);
    void OnTimer(UINT_PTR id);
    LRESULT OnTrayNotify(WPARAM, LPARAM);
    LRESULT OnPanelStartMode(WPARAM, LPARAM);
    LRESULT OnLaunchProgram(WPARAM, LPARAM);
    LRESULT OnShutdownSystem(WPARAM, LPARAM);
    LRESULT OnPanelShutdown(WPARAM, LPARAM);
    LRESULT OnStopSignal(WPARAM, LPARAM);
    LRESULT OnShowErrorText(WPARAM, LPARAM);
    LRESULT OnForwardToChildren(WPARAM, LPARAM);
    void OnDestroy();
    void OnOpenMain();
    void OnExit();
    void OnPimSync();
    void OnAutoSync();
    void OnMobileInternet();
    void OnNothing(UINT);
    void OnRunAtLogon();
    void OnLanguage(UINT id);
    void OnHandsetInfo();
    void OnInterfaceSetup();
    void OnNameOrder();
    void OnAbout();
    void OnHelp();
    void OnUpdateOpenMain(CCmdUI* ui);
    void OnUpdateAutoSync(CCmdUI* ui);
    void OnUpdateRunAtLogon(CCmdUI* ui);
    void OnUpdateWhileLinkSteady(CCmdUI* ui);

    DECLARE_MESSAGE_MAP()

private:
    void buildTrayIcons();
    bool fillLaunchTable();
    void openMainWindow();
    bool launchProgram(bool watch, panel::LaunchEntry* entry);
    HWND waitForMainWindow(compat::Process& process);
    void showCloseFirstNotice(HWND owner, int ms);
    void startExit();
    void startShutdownWatch();
    bool hostRunning() const;
    // Runs then from the loop once the watched host has ended, or after
    // limitMs with ended false.
    void whenHostEnds(int limitMs, std::function<void(bool ended)> then);
    void finishShutdown();
    void trayMenu();
    void toggleAutoSync();
    int readAutoSync();
    int checkAutoSync();
    bool startSyncProgram();
    void runInitCap(const std::filesystem::path& engine);
    void armTimer();
    // Ends the shutdown watch and the end wait; the frame's end and a
    // process exit that skips it (Qt exits when the display goes) both call
    // it.
    void stopHelperThreads();
    // Called before either thread starts: an exit() stops them before the
    // process's statics, which they read, are destroyed.
    void stopThreadsAtExit();
    std::vector<std::u16string> languageList();

    panel::PanelSetup m_setup;
    panel::LaunchTable m_table;
    CxTrayIcon m_trayIcon;
    std::array<QIcon, 5> m_icons;
    std::unique_ptr<CxShareMemory> m_panelBlock;
    std::unique_ptr<CxShareMemory> m_startBlock;
    std::unique_ptr<compat::Process> m_engine;
    std::unique_ptr<CDialog> m_closing;
    std::thread m_shutdownThread;
    std::thread m_endWait; // the wait for the engine's and the host's end
    std::optional<compat::StopAtExit> m_stopAtExit;
    std::unique_ptr<QTimer> m_hostWait;
    std::atomic<bool> m_closingDown{false};
    std::atomic<bool> m_engineAlive{false};
    std::u16string m_sessionKey;
    std::u16string m_startString;
    std::u16string m_uiLanguage;
    std::vector<std::u16string> m_languages;
    panel::LaunchEntry* m_watched = nullptr;
    panel::LaunchEntry* m_syncEntry = nullptr;
    int m_launchState = panel::kLaunchNotReady;
    int m_hintAnswer = 0; // the start hint's remembered answer
    bool m_shutdownStarted = false;
    bool m_panelShutdown = false; // the last step of the shutdown has begun
    bool m_stopSignalled = false; // the system asked the suite to end: no box waits on a person
    bool m_timerArmed = false;
    bool m_engineStarting = false;
    bool m_launching = false;
    bool m_runAtStartup = false;
    int m_lastStatus = 0;
    int m_lastAutoSync = 1;
    int m_noticeTime = 500;
};
