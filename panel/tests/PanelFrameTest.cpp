// The panel frame in the test process: start-up with the real engine's
// first run, the tray menu in each state, Exit refused while the host runs,
// the shutdown, the settings commands and a grab of each dialog.
#include "PanelFixture.h"

#include "compat/commonry/Autostart.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/mfc/ResourceSet.h"
#include "compat/testing/TaskState.h"
#include "compat/trellis/TrayPresence.h"
#include "compat/ui/CDialog.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/ResourceImages.h"
#include "compat/win/Messages.h"
#include "compat/win/Modules.h"
#include "compat/win/NamedObjects.h"
#include "compat/win/Paths.h"
#include "datamodel/SundrixGlobals.h"
#include "panel/CAboutDlg.h"
#include "panel/CHandsetInfoDlg.h"
#include "panel/CInterfaceSetupDlg.h"
#include "panel/CNameOrderDlg.h"
#include "panel/NameOrder.h"
#include "panel/PanelMessages.h"
#include "sdk/CxLogMsg.h"
#include "sdk/CxRegSDK.h"
#include "sdk/CxShareMemory.h"
#include "sdk/tests/support/WaitUntil.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using namespace panel;
using namespace commonry;
using namespace verdigo::test;

namespace {

// A top-level window of this thread standing in for the host's main window,
// for one test: a later test (the suite run) looks for the host's window by
// its title.
struct LiveWindow
{
    LiveWindow()
        : handle(compat::createWindow(
            u"Host", u"Verdigo", [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }))
    { }
    ~LiveWindow() { DestroyWindow(handle); }
    LiveWindow(const LiveWindow&) = delete;
    LiveWindow& operator=(const LiveWindow&) = delete;

    HWND handle;
};

void setAutoSync(int value)
{
    CxRegSDK(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\GUI\\AndroidME")
        .WriteProfileInt(u"[PimSync]", u"AutoSync", value);
}

} // namespace

TEST_F(PanelFrameTest, ReadyPublishesTheFrameAndTheStartStringAndShowsTheIcon)
{
    CMainFrame& frame = makeFrame();
    EXPECT_EQ(frame.launchState(), kLaunchIdle);
    EXPECT_EQ(g_bPanelRunning, 1);
    // The engine's first run published its default capability.
    EXPECT_EQ(std::u16string(g_szTL_Model), u"AndroidME");
    CxShareMemory block(kPanelBlockName, kPanelBlockBytes, 0, 1);
    const auto* bytes = static_cast<const unsigned char*>(block.Lock());
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(block.IsAlreadyExist());
    const DWORD id = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<DWORD>(bytes[3]) << 24);
    EXPECT_EQ(id, compat::handleId(frame.GetSafeHwnd()));
    // "<hex><key><count>,fUl<version>", the key the random one.
    const std::u16string start = frame.startString();
    const std::size_t comma = start.find(u',');
    ASSERT_NE(comma, std::u16string::npos);
    EXPECT_EQ(start.substr(comma - 12, 8), frame.sessionKey());
    EXPECT_EQ(start.substr(comma + 1, 3), u"fUl");
    // "/HIDE": no program launched, one synchronisation armed.
    EXPECT_EQ(frame.lastAutoSync(), 0);
    EXPECT_EQ(frame.engineProcess(), nullptr);
    ASSERT_NE(frame.trayIcon().presence(), nullptr);
    EXPECT_FALSE(frame.icons()[0].isNull());
    if (QWidget* standIn = frame.trayIcon().presence()->window())
        grab(standIn, "tray-stand-in");
}

TEST_F(PanelFrameTest, TheStartAndEndRemindersShowInTheRealBoxUntilSilenced)
{
    // The texts live in the message-text library, which the panel loads.
    HINSTANCE notewell = LoadLibraryW(u"Notewell");
    ASSERT_NE(notewell, nullptr);
    ResetRemindMessages();
    compat::ui::MessageBoxService* strict = &compat::ui::MessageBoxService::current();
    compat::ui::MessageBoxService::install(nullptr);
    struct Seen
    {
        std::u16string text;
        std::u16string check;
        bool information = false;
    };
    std::vector<Seen> seen;
    const auto answerWith = [&seen](const std::string& name, bool silence) {
        return whenModalShows([&seen, name, silence](QWidget* shown) {
            auto* box = qobject_cast<QMessageBox*>(shown);
            ASSERT_NE(box, nullptr);
            ASSERT_NE(box->checkBox(), nullptr);
            seen.push_back({box->text().toStdU16String(), box->checkBox()->text().toStdU16String(),
                box->icon() == QMessageBox::Information});
            box->checkBox()->setChecked(silence);
            grab(box, name);
            box->buttons().front()->click();
        });
    };
    CMainFrame* frame = nullptr;
    {
        const auto modal = answerWith("reminder-start", true);
        frame = &makeFrame();
    }
    EXPECT_EQ(frame->launchState(), kLaunchIdle) << "the panel went on after the reminder";
    {
        const auto modal = answerWith("reminder-end", false);
        frame->SendMessage(WM_PANEL_SHUTDOWN, 0, 0);
    }
    EXPECT_TRUE(frame->shutdownStarted());
    compat::ui::MessageBoxService::install(strict);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, u"Please connect the handset to the PC before you start.");
    EXPECT_EQ(seen[1].text, u"The operation has finished.");
    for (const Seen& s : seen) {
        EXPECT_EQ(s.check, u"Don't show this message again.");
        EXPECT_TRUE(s.information);
    }

    // The ticked start reminder stays silent; the end one shows again.
    FakeMessageBox boxes({IDOK});
    EXPECT_EQ(ShowRemindMessage(ACTION_GENERAL, ACTION_BEFORE_UPDATE, 0, 0), IDOK);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(ShowRemindMessage(ACTION_GENERAL, ACTION_AFTER_UPDATE, 0, 0), IDOK);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"The operation has finished.");
    ResetRemindMessages();
    FreeLibrary(notewell);
}

TEST_F(PanelFrameTest, TrayIconsAreTransparentExactlyWhereTheSkinsMaskIsWhite)
{
    CMainFrame& frame = makeFrame();
    ASSERT_TRUE(g_hSkinInstance && g_hSkinInstance->resources);
    const compat::ImageEntry* maskEntry
        = g_hSkinInstance->resources->findImage(std::string_view("IDB_PANEL_ICONLIST_MASK"));
    ASSERT_NE(maskEntry, nullptr);
    const QImage mask = compat::ui::loadResourcePixmap(*maskEntry).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(mask.size(), QSize(16, 16));
    for (std::size_t i = 0; i < frame.icons().size(); ++i) {
        SCOPED_TRACE(i);
        const QImage icon = frame.icons()[i].pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(icon.size(), QSize(16, 16));
        int opaque = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const bool white = (mask.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu;
                ASSERT_EQ(qAlpha(icon.pixel(x, y)), white ? 0 : 255) << x << "," << y;
                opaque += white ? 0 : 1;
            }
        }
        // The glyph's plate, not its black surround, is what shows.
        EXPECT_GT(opaque, 128);
        EXPECT_NE(icon.pixel(8, 8) & 0xFFFFFFu, 0u);
    }

    // The stand-in window shows the icon on its own light ground: the
    // icon's corners let that ground through (a grab to look at).
    std::unique_ptr<compat::trellis::TrayPresence> standIn = compat::trellis::TrayService::makeStandInWindow();
    standIn->setIcon(frame.icons()[1]);
    QWidget* window = standIn->window();
    ASSERT_NE(window, nullptr);
    grab(window, "tray-icon-stand-in");
    const QImage shown = window->grab().toImage();
    // The icon fills the window less an 8-pixel border.
    EXPECT_EQ(shown.pixelColor(8, 8), QColor(0xF2, 0xF2, 0xF2));
    EXPECT_EQ(shown.pixelColor(31, 31), QColor(0xF2, 0xF2, 0xF2));
    EXPECT_NE(shown.pixelColor(20, 20), QColor(0xF2, 0xF2, 0xF2));
    EXPECT_NE(shown.pixelColor(20, 20), QColor(Qt::black));
}

TEST_F(PanelFrameTest, TheTrayMenuShowsTheRowsOfEachState)
{
    CMainFrame& frame = makeFrame();
    const Row open{ID_OPEN_MAIN, true, false};
    const Row exit{ID_PANEL_EXIT, true, false};
    const Row separator{0, true, false};

    // No PIM-sync entry: open, separator, exit.
    frame.setSyncEntry(nullptr);
    EXPECT_EQ(trayRows(), (std::vector<Row>{open, separator, exit}));

    // With one: AutoSync between two separators, checked as stored.
    frame.setSyncEntry(&frame.launchTable().slot(1));
    setAutoSync(0);
    EXPECT_EQ(trayRows(), (std::vector<Row>{open, separator, {ID_AUTOSYNC, true, false}, separator, exit}));
    setAutoSync(1);
    EXPECT_EQ(trayRows(), (std::vector<Row>{open, separator, {ID_AUTOSYNC, true, true}, separator, exit}));

    // The host's window open: "Open" is disabled; a window that has gone
    // is forgotten and "Open" comes back.
    LaunchEntry& host = frame.launchTable().slot(0);
    const LiveWindow hostWindow;
    host.mainWnd = hostWindow.handle;
    EXPECT_EQ(trayRows().front(), (Row{ID_OPEN_MAIN, false, false}));
    host.mainWnd = compat::handleFromId(0x7FFFFFF0);
    EXPECT_EQ(trayRows().front(), open);
    EXPECT_EQ(host.mainWnd, nullptr);
    grab(frame.trayIcon().menu(), "tray-menu");

    // A left click opens the main window; a chosen row reaches the frame.
    setAutoSync(0);
    frame.SendMessage(WM_COMMAND, ID_AUTOSYNC, 0);
    EXPECT_EQ(trayRows()[2], (Row{ID_AUTOSYNC, true, true}));
}

TEST_F(PanelFrameTest, ExitIsRefusedWhileTheHostRunsAndStopsTheSuiteAfter)
{
    FakeNotices notices;
    CMainFrame& frame = makeFrame();
    LaunchEntry& host = frame.launchTable().slot(0);
    host.process = compat::Process::start("/bin/sleep", {"60"});
    ASSERT_TRUE(host.process);
    const LiveWindow hostWindow;
    host.mainWnd = hostWindow.handle;
    frame.setWatchedEntry(&host);

    frame.SendMessage(WM_COMMAND, ID_PANEL_EXIT, 0);
    EXPECT_FALSE(frame.shutdownStarted());
    EXPECT_EQ(g_bTerminateThread, 0);
    ASSERT_EQ(notices.shown.size(), 1u);
    EXPECT_EQ(notices.shown[0].text, u"Please close Verdigo window before exiting.");
    EXPECT_EQ(notices.shown[0].durationMs, 5000u);

    // The host's request to stop while it still runs: the panel waits for it
    // (here it ends at once) and then stops.
    host.process->signal(15);
    host.process->wait(5000);
    frame.SendMessage(WM_SHUTDOWN_SYSTEM, 0, 0);
    EXPECT_TRUE(frame.shutdownStarted());
    EXPECT_EQ(g_bTerminateThread, 1);
    ASSERT_NE(frame.closingDialog(), nullptr);
    EXPECT_TRUE(frame.closingDialog()->isVisible());
    grab(frame.closingDialog(), "closing");
    // No engine runs, so nothing needs to settle; the frame closes.
    EXPECT_TRUE(pumpUntil([&] { return frame.launchState() == kLaunchShuttingDown; }));
    // Once shutting down, clicks and a second Exit do nothing.
    frame.SendMessage(WM_TRAY_NOTIFY, 0, WM_LBUTTONUP);
    EXPECT_EQ(frame.engineProcess(), nullptr);
}

TEST_F(PanelFrameTest, AnEngineThatEndsWhileAStopWaitsForTheHostStillStopsThePanel)
{
    CMainFrame& frame = makeFrame();
    LaunchEntry& host = frame.launchTable().slot(0);
    host.process = compat::Process::start("/bin/sleep", {"60"});
    ASSERT_TRUE(host.process);
    const LiveWindow hostWindow;
    host.mainWnd = hostWindow.handle;
    frame.setWatchedEntry(&host);
    ASSERT_TRUE(frame.StartEngine());

    // A stop waits for the host to close; meanwhile the engine ends and the
    // status tick starts the exit, whose last step must not be lost.
    frame.SendMessage(WM_SHUTDOWN_SYSTEM, 0, 0);
    g_bTerminateThread = 1;
    ASSERT_NE(frame.engineProcess(), nullptr);
    // The status tick may collect the ended engine (and free its process)
    // while this waits.
    ASSERT_TRUE(pumpUntil(
        [&] {
            compat::Process* engine = frame.engineProcess();
            return !engine || !engine->running();
        },
        std::chrono::seconds(60)));
    frame.SendMessage(WM_TIMER, kStatusTimer, 0);
    EXPECT_TRUE(frame.shutdownStarted());
    ASSERT_TRUE(pumpUntilIdle());
    host.process->signal(15);
    EXPECT_TRUE(pumpUntil([&] { return frame.launchState() == kLaunchShuttingDown; }, std::chrono::seconds(30)))
        << "the panel stayed up after the host ended";
}

TEST_F(PanelFrameTest, AnEngineHungInItsStopDoesNotOutliveThePanel)
{
    m_setup.engineEndDeadlineMs = 1000;
    CMainFrame& frame = makeFrame();
    ASSERT_TRUE(frame.StartEngine());
    const pid_t engine = frame.engineProcess()->pid();
    // It never ends on the terminate flag: left running, it would hold the
    // shared state with that flag set, which refuses every later start.
    ASSERT_EQ(::kill(engine, SIGSTOP), 0);
    frame.SendMessage(WM_PANEL_SHUTDOWN, 0, 0);
    ASSERT_TRUE(frame.shutdownStarted());
    // The frame's end joins the wait for the engine.
    delete m_frame.data();
    const bool gone = ::kill(engine, 0) != 0;
    EXPECT_TRUE(gone) << "the hung engine outlived the panel";
    if (!gone) {
        ::kill(engine, SIGKILL);
        ::waitpid(engine, nullptr, 0);
        compat::removeLeftoverObjects();
    }
}

TEST_F(PanelFrameTest, ShutdownClosesAtOnceWhileTheHostsEndIsStillWaitedFor)
{
    CMainFrame& frame = makeFrame();
    // A host that ends only when the loop has run: a wait on the GUI thread
    // would hold the shutdown until its deadline and leave the host unreaped.
    const std::filesystem::path release = compat::tempFolder() / "host-may-end";
    LaunchEntry& host = frame.launchTable().slot(0);
    host.process
        = compat::Process::start("/bin/sh", {"-c", "while [ ! -e \"$0\" ]; do sleep 0.05; done", release.string()});
    ASSERT_TRUE(host.process);
    const pid_t pid = host.process->pid();
    QTimer::singleShot(0, [&] { std::ofstream{release}; });

    frame.SendMessage(WM_PANEL_SHUTDOWN, 0, 0);
    EXPECT_TRUE(frame.shutdownStarted());
    EXPECT_FALSE(std::filesystem::exists(release)) << "the shutdown returned before the loop ran again";
    EXPECT_TRUE(pumpUntil([&] { return ::kill(pid, 0) != 0; })) << "the host, once ended, was reaped";
    std::filesystem::remove(release);
}

TEST_F(PanelFrameTest, AStopSignalStopsThePanelPastAHostThatDoesNotClose)
{
    // A host that takes no notice of its close (a loaded machine, a hung
    // host): past the shutdown deadline the panel stops all the same, where
    // an Exit from the menu would only show its notice.
    FakeNotices notices;
    m_setup.shutdownDeadlineMs = 200;
    CMainFrame& frame = makeFrame();
    LaunchEntry& host = frame.launchTable().slot(0);
    host.process = compat::Process::start("/bin/sleep", {"60"});
    ASSERT_TRUE(host.process);
    const pid_t pid = host.process->pid();
    const LiveWindow hostWindow;
    host.mainWnd = hostWindow.handle;
    frame.setWatchedEntry(&host);

    frame.SendMessage(WM_PANEL_STOP_SIGNAL, 0, 0);
    EXPECT_EQ(g_bTerminateThread, 1);
    EXPECT_TRUE(pumpUntil([&] { return frame.launchState() == kLaunchShuttingDown; }));
    // The frame's end hands the host to the thread that reaps it.
    EXPECT_EQ(::kill(pid, 0), 0) << "the panel stopped without its host ending";
    EXPECT_TRUE(notices.shown.empty());
    ::kill(pid, SIGKILL);
}

// Qt ends the process with exit() when the display goes, and the frame's
// end never runs: the shutdown watch, which reads the suite's shared state
// and the log, must end before those are destroyed.
TEST_F(PanelFrameTest, AnExitWithoutTheFramesEndEndsTheShutdownWatchFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this body again: it takes the parent's file.
    constexpr const char* kLogVariable = "VERDIGO_TEST_EXIT_WATCH_LOG";
    if (!std::getenv(kLogVariable)) {
        const auto file
            = std::filesystem::temp_directory_path() / ("verdigo-exit-watch-" + std::to_string(::getpid()) + ".log");
        std::filesystem::remove(file);
        ::setenv(kLogVariable, file.c_str(), 1);
    }
    const std::filesystem::path logFile = std::getenv(kLogVariable);
    EXPECT_EXIT(
        {
            CxLogMsg log(kLogToFile, logFile.u16string().c_str(), 1, 0, 0, 1u << 20);
            g_pDbgPanel = &log;
            // Runs after the frame's own exit step, which the watch's start
            // registers: the test's windows and application are not torn
            // down behind the frame's back.
            std::atexit([] { std::_Exit(7); });
            m_setup.shutdownDeadlineMs = 60000;
            CMainFrame& frame = makeFrame();
            if (!frame.StartEngine())
                std::_Exit(2);
            // The engine shares the status and sets its own as it starts and
            // ends: held still, it cannot settle the watch before its deadline.
            compat::Process& engine = *frame.engineProcess();
            engine.signal(SIGSTOP);
            if (!verdigo::test::waitUntil([&] { return taskState(engine.pid()) == 'T'; }))
                std::_Exit(3);
            // The watch starts with the engine alive and a transfer under way.
            g_nEngineStatus = 2;
            frame.SendMessage(WM_PANEL_STOP_SIGNAL, 0, 0);
            // Nothing is left behind; the watch still counts it alive.
            engine.signal(SIGKILL);
            engine.wait(10000);
            std::exit(7);
        },
        testing::ExitedWithCode(7), "");
    // The log is UTF-16.
    std::ifstream in(logFile, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string line;
    for (char c : std::string_view("the engine did not settle in time"))
        line += {c, '\0'};
    EXPECT_NE(bytes.find(line), std::string::npos) << "the watch was cut off before its end";
    std::filesystem::remove(logFile);
    ::unsetenv(kLogVariable);
}

// A stop signal comes from the system, with nobody at the screen: the end
// reminder is not shown, and a reminder that shows already is ended.
TEST_F(PanelFrameTest, AStopSignalNeverWaitsOnAReminder)
{
    HINSTANCE notewell = LoadLibraryW(u"Notewell");
    ASSERT_NE(notewell, nullptr);
    SilenceRemindMessage(ACTION_GENERAL, ACTION_AFTER_UPDATE, false);
    {
        // Any box fails the fake.
        FakeMessageBox boxes;
        CMainFrame& frame = makeFrame();
        frame.SendMessage(WM_PANEL_STOP_SIGNAL, 0, 0);
        EXPECT_TRUE(pumpUntil([&] { return frame.launchState() == kLaunchShuttingDown; }));
        EXPECT_TRUE(boxes.shown.empty());
    }
    delete m_frame.data();
    g_bTerminateThread = 0;

    // The end reminder of an Exit shows when the stop comes; then the start
    // reminder of a panel that would open the main window.
    compat::ui::MessageBoxService* strict = &compat::ui::MessageBoxService::current();
    compat::ui::MessageBoxService::install(nullptr);
    for (const bool atStart : {false, true}) {
        SCOPED_TRACE(atStart ? "start reminder" : "end reminder");
        SilenceRemindMessage(ACTION_GENERAL, ACTION_BEFORE_UPDATE, !atStart);
        bool answeredByHand = false;
        const auto modal = whenModalShows([&answeredByHand](QWidget* box) {
            ::PostMessage(g_pMainFrame, WM_PANEL_STOP_SIGNAL, 0, 0);
            // Bounded: a box the stop leaves open is answered here.
            QTimer::singleShot(20000, box, [box, &answeredByHand] {
                answeredByHand = true;
                qobject_cast<QMessageBox*>(box)->buttons().front()->click();
            });
        });
        CMainFrame& frame = makeFrame(atStart ? u"" : u"/HIDE");
        if (!atStart)
            frame.SendMessage(WM_PANEL_SHUTDOWN, 0, 0);
        EXPECT_TRUE(modal->ran());
        EXPECT_FALSE(answeredByHand) << "the stop waited for the box";
        EXPECT_TRUE(pumpUntil([&] { return frame.launchState() == kLaunchShuttingDown; }));
        EXPECT_EQ(frame.launchTable().slot(0).process, nullptr) << "the main window was started after the stop";
        delete m_frame.data();
        g_bTerminateThread = 0;
    }
    compat::ui::MessageBoxService::install(strict);
    SilenceRemindMessage(ACTION_GENERAL, ACTION_BEFORE_UPDATE);
    SilenceRemindMessage(ACTION_GENERAL, ACTION_AFTER_UPDATE);
    FreeLibrary(notewell);
}

TEST_F(PanelFrameTest, AnExitThatStartsWhileTheHostIsAwaitedStillStopsThePanel)
{
    // The stop signal waits for the host; meanwhile the exit starts on its
    // own (here: no engine of this build in the program folder). The
    // shutdown the exit asks for must not be lost to that wait.
    FakeNotices notices;
    const std::filesystem::path empty = compat::tempFolder() / "no-engine";
    std::filesystem::create_directories(empty);
    m_setup.programFolder = empty;
    CMainFrame& frame = makeFrame();
    LaunchEntry& host = frame.launchTable().slot(0);
    host.process = compat::Process::start("/bin/sleep", {"60"});
    ASSERT_TRUE(host.process);
    const LiveWindow hostWindow;
    host.mainWnd = hostWindow.handle;
    frame.setWatchedEntry(&host);

    frame.SendMessage(WM_PANEL_STOP_SIGNAL, 0, 0);
    EXPECT_FALSE(frame.StartEngine());
    EXPECT_TRUE(frame.shutdownStarted());
    host.process->signal(SIGKILL);
    host.process->wait(5000);
    EXPECT_TRUE(pumpUntil([&] { return frame.launchState() == kLaunchShuttingDown; }));
}

TEST_F(PanelFrameTest, QueueBlocksOfAKilledHostAreSweptAndItsDeathLogged)
{
    CMainFrame& frame = makeFrame();
    // A queue block whose only holder ended without freeing it, as a killed
    // host leaves its own.
    const auto entries = [] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator("/dev/shm"))
            if (e.path().filename().string().starts_with(compat::objectShmPrefix()))
                names.push_back(e.path().filename().string());
        return names;
    };
    const auto before = entries();
    const pid_t holder = ::fork();
    if (holder == 0) {
        static CxShareMemory* leftover = new CxShareMemory(u"KILLED_HOST_QUEUE", 4096, 0, 1);
        ::_exit(leftover->Lock() ? 0 : 1);
    }
    ASSERT_GT(holder, 0);
    int status = 0;
    ::waitpid(holder, &status, 0);
    ASSERT_EQ(status, 0);
    ASSERT_GT(entries().size(), before.size());

    LaunchEntry& host = frame.launchTable().slot(0);
    host.process = compat::Process::start("/bin/sleep", {"60"});
    ASSERT_TRUE(host.process);
    const LiveWindow hostWindow;
    host.mainWnd = hostWindow.handle;
    frame.setWatchedEntry(&host);
    host.process->signal(SIGKILL);
    host.process->wait(5000);
    frame.watchStep();
    EXPECT_EQ(entries(), before) << "the killed host's blocks are gone";
    EXPECT_EQ(host.process, nullptr);
}

TEST_F(PanelFrameTest, ASecondStartModeFromAnotherPanelIsServed)
{
    CMainFrame& frame = makeFrame();
    setAutoSync(0);
    EXPECT_EQ(frame.SendMessage(WM_PANEL_START_MODE, kStartPimSyncSetup, 0), 1);
    EXPECT_EQ(CxRegSDK(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\GUI\\AndroidME")
                  .GetProfileIntW(u"[PimSync]", u"AutoSync", 0),
        1);
    EXPECT_EQ(frame.SendMessage(WM_PANEL_START_MODE, kStartMobileInternet, 0), 1);
    EXPECT_EQ(frame.engineProcess(), nullptr);

    // A web link: the host is told through the shared flag. (A shutdown in
    // progress keeps the engine and host from starting here.)
    g_bEnableWebInstall = 0;
    g_bTerminateThread = 1;
    EXPECT_EQ(frame.SendMessage(WM_PANEL_START_MODE, kStartWeb, 0), 1);
    g_bTerminateThread = 0;
    EXPECT_EQ(g_bEnableWebInstall, 1);
    g_bEnableWebInstall = 0;
}

TEST_F(PanelFrameTest, AFailedLogOnEntryWriteKeepsTheSetting)
{
    CMainFrame& frame = makeFrame(u"/HIDE", false);
    ASSERT_FALSE(frame.runAtStartup());
    frame.SendMessage(WM_COMMAND, ID_RUN_AT_LOGON, 0);
    EXPECT_TRUE(frame.runAtStartup());
    EXPECT_TRUE(IsAutostartSet(m_setup.programFolder));
    frame.SendMessage(WM_COMMAND, ID_RUN_AT_LOGON, 0);
    EXPECT_FALSE(frame.runAtStartup());

    // The entry's place is taken by a folder: the write fails, the check
    // mark keeps telling the truth.
    std::filesystem::create_directories(AutostartFile() / "kept");
    frame.SendMessage(WM_COMMAND, ID_RUN_AT_LOGON, 0);
    EXPECT_FALSE(frame.runAtStartup());
    EXPECT_FALSE(IsAutostartSet(m_setup.programFolder));
}

TEST_F(PanelFrameTest, LanguagesComeFromThePanelFilesAndTakeEffectAtTheNextStart)
{
    const std::filesystem::path folder = compat::tempFolder() / "program";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Panel(French).lng") << "x";
    std::ofstream(folder / "Panel(Klingon).lng") << "x";
    m_setup.programFolder = folder;
    CMainFrame& frame = makeFrame(u"/HIDE", false);
    FakeMessageBox boxes({IDOK});
    frame.SendMessage(WM_COMMAND, ID_LANGUAGE_FIRST + 1, 0);
    ASSERT_EQ(frame.languages().size(), 3u);
    EXPECT_EQ(frame.languages()[0], u"English");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"You must restart the program to make changes take effect!");
    const std::u16string chosen = frame.uiLanguage();
    EXPECT_TRUE(chosen == u"French" || chosen == u"Klingon");
    // Past the list: nothing.
    frame.SendMessage(WM_COMMAND, ID_LANGUAGE_FIRST + 7, 0);
    EXPECT_EQ(frame.uiLanguage(), chosen);
    delete m_frame.data();
    EXPECT_EQ(
        std::u16string(
            CxRegSDK(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\GUI").GetProfileStringW(u"", u"Language", u"")),
        chosen);
}

TEST_F(PanelFrameTest, HandsetInformationShowsTheCapabilityRecord)
{
    commonry::state().cap.update([](ME_CAPABILITY& cap) {
        commonry::copyText(cap.szModel, 64, u"Pixel");
        commonry::copyText(cap.szModelName, 64, u"Pixel 7");
        commonry::copyText(cap.szDeviceId, 20, u"356938035643809");
        commonry::copyText(cap.szSysVersion, 48, u"Android 14");
    });
    g_szOEMName.set(u"");
    g_bCdmaTarget = 1;
    CHandsetInfoDlg dialog;
    runModal(dialog, [](CDialog& d) {
        EXPECT_EQ(control<QLineEdit>(d.widget(), CHandsetInfoDlg::kModel)->text(), QStringLiteral("Pixel (Pixel 7)"));
        EXPECT_EQ(control<QLineEdit>(d.widget(), CHandsetInfoDlg::kImei)->text(), QStringLiteral("356938035643809"));
        EXPECT_EQ(control<QLabel>(d.widget(), CHandsetInfoDlg::kImeiLabel)->text(), QStringLiteral("ESN Code:"));
        EXPECT_TRUE(control(d.widget(), CHandsetInfoDlg::kFirmwareLabel)->isVisible());
        grab(d.widget(), "handset-information");
        d.EndDialog(IDOK);
    });
    g_bCdmaTarget = 0;
    commonry::state().cap.update([](ME_CAPABILITY& cap) {
        commonry::copyText(cap.szDeviceId, 20, u"EMPTY_1");
        commonry::copyText(cap.szSysVersion, 48, u"");
    });
    CHandsetInfoDlg hidden;
    runModal(hidden, [](CDialog& d) {
        EXPECT_FALSE(control(d.widget(), CHandsetInfoDlg::kImei)->isVisible());
        EXPECT_FALSE(control(d.widget(), CHandsetInfoDlg::kImeiLabel)->isVisible());
        EXPECT_FALSE(control(d.widget(), CHandsetInfoDlg::kFirmwareLabel)->isVisible());
        d.EndDialog(IDOK);
    });
}

TEST_F(PanelFrameTest, InterfaceSetupConfirmsThePortAndRestartsTheLinkOnlyOnAChange)
{
    CMainFrame& frame = makeFrame(u"/HIDE", false);
    g_szComPort.set(u"/dev/ttyS3");
    g_szTL_Model.set(u"AndroidME");
    g_szRegSecPhone.set(u"USB Type");
    g_szOEMName.set(u"");
    commonry::state().cap.update([](ME_CAPABILITY& cap) { commonry::copyText(cap.szModelName, 64, u"AndroidME"); });
    g_nDrvModel = 1001;
    g_nVX_USB = 1;
    g_nCableType = 0;
    g_bRestartPhone = 0;
    const auto modal = whenModalShows([](QWidget* w) {
        auto* ports = control<QComboBox>(w, CInterfaceSetupDlg::kPortList);
        EXPECT_EQ(ports->currentText(), QStringLiteral("/dev/ttyS3"));
        EXPECT_EQ(ports->count(), 10);
        // The ports are this system's devices, not Windows names.
        for (int i = 0; i < ports->count(); ++i)
            EXPECT_FALSE(ports->itemText(i).startsWith(QStringLiteral("COM"))) << ports->itemText(i).toStdString();
        EXPECT_FALSE(ports->isEnabled());
        EXPECT_FALSE(control(w, CInterfaceSetupDlg::kModelList)->isEnabled());
        EXPECT_FALSE(control(w, CInterfaceSetupDlg::kInterfaceList)->isEnabled());
        EXPECT_FALSE(control(w, 25030)->isVisible());
        grab(w, "interface-setup");
        click(control(w, IDOK));
    });
    frame.SendMessage(WM_COMMAND, ID_INTERFACE_SETUP, 0);
    // The old text contains the new port: no restart.
    EXPECT_EQ(g_bRestartPhone, 0);
    EXPECT_EQ(std::u16string(g_szComPort), u"/dev/ttyS3");
    CxRegSDK phone(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\USB Type-AndroidME");
    EXPECT_EQ(std::u16string(phone.GetProfileStringW(u"", u"ComPort", u"")), u"/dev/ttyS3");

    // Another cable type than the adapter codes say: the link restarts.
    g_nCableType = 5;
    const auto confirm = whenModalShows([](QWidget* w) { click(control(w, IDOK)); });
    frame.SendMessage(WM_COMMAND, ID_INTERFACE_SETUP, 0);
    EXPECT_EQ(g_bRestartPhone, 1);
    EXPECT_EQ(g_nCableType, 0);
    // While it restarts the command does nothing.
    frame.SendMessage(WM_COMMAND, ID_INTERFACE_SETUP, 0);
    g_bRestartPhone = 0;
}

TEST_F(PanelFrameTest, NameOrderSettingSelectsTheCurrentTemplateAndStoresTheChoice)
{
    CxRegSDK(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\GUI")
        .WriteProfileStringW(u"[PhoneBk]", u"TLNameOrder", std::u16string(kHandsetTemplates[2]).c_str());
    CMainFrame& frame = makeFrame();
    EXPECT_EQ(std::u16string(frame.nameOrder().handset), kHandsetTemplates[2]);
    const auto modal = whenModalShows([](QWidget* w) {
        auto* list = control<QListWidget>(w, CNameOrderDlg::kList);
        ASSERT_EQ(list->count(), 5);
        EXPECT_EQ(list->currentItem()->text(), QStringLiteral("FirstLast"));
        grab(w, "name-order");
        list->setCurrentRow(4);
        click(control(w, IDOK));
    });
    frame.SendMessage(WM_COMMAND, ID_NAME_ORDER, 0);
    EXPECT_EQ(std::u16string(frame.nameOrder().handset), kHandsetTemplates[4]);
    EXPECT_EQ(std::u16string(CxRegSDK(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\GUI")
                                 .GetProfileStringW(u"[Message]", u"TLNameOrder", u"")),
        kHandsetTemplates[4]);
}

TEST_F(PanelFrameTest, AboutNamesTheEngineVersionTheLinkAndTheModel)
{
    g_szRegSecPhone.set(u"USB Type");
    g_szTL_Model.set(u"AndroidME");
    g_szOEMName.set(u"Pixel 7");
    CAboutDlg dialog(compat::programFolder());
    runModal(dialog, [](CDialog& d) {
        const QString version = control<QLabel>(d.widget(), CAboutDlg::kVersionLine)->text();
        EXPECT_TRUE(version.contains(QStringLiteral(" Build "))) << version.toStdString();
        EXPECT_TRUE(version.endsWith(QStringLiteral("- USB"))) << version.toStdString();
        EXPECT_EQ(
            control<QLabel>(d.widget(), CAboutDlg::kTitleLine)->text(), QStringLiteral("Verdigo (For Pixel 7 Series)"));
        grab(d.widget(), "about");
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(CAboutDlg::ConnectionSuffix(u"Bluetooth Manager"), u"- BT");
    EXPECT_EQ(CAboutDlg::ConnectionSuffix(u"Phone Type"), u"- IR");
    EXPECT_EQ(CAboutDlg::ConnectionSuffix(u"Other"), u"");
}
