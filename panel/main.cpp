// Dashlet, the launcher panel: reads its command line and runs the
// application object.
#include "compat/commonry/Commonry.h"
#include "compat/commonry/ProgramLog.h"
#include "compat/win/Messages.h"
#include "compat/win/Paths.h"
#include "compat/win/StopSignals.h"
#include "panel/CDashletApp.h"
#include "panel/PanelMessages.h"
#include "sdk/CxLogMsg.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <string_view>

namespace {

constexpr const char* kUsage
    = "usage: Dashlet [/HIDE | /PIMSYNC | /PIMSYNCSETUP | VXVD-APP:... | VXVD-MUSIC:... | VXVD-VIDEO:...]\n"
      "The launcher panel: its tray icon, the phone engine Veyor and the main window Keystone\n"
      "(scripts/run starts it against a sample phone).\n"
      "  (nothing)        start and open the main window\n"
      "  /HIDE            start in the tray only\n"
      "  /PIMSYNC         start for the PC sync (starts the engine)\n"
      "  /PIMSYNCSETUP    turn the automatic PC sync on or off\n"
      "  /MOBILEINTERNET, /NOBTCFG, /NOBTWIZARD  accepted, no effect\n"
      "  VXVD-...         hand a web download to the main window\n"
      "  -h, --help       this text\n"
      "A panel already running takes the request of a second one. Exit from the tray icon's menu;\n"
      "SIGINT and SIGTERM stop the suite in order.\n"
      "VERDIGO_ROOT relocates the settings, folders and object names under one folder.\n";

// The panel's own lines never begin with '-': such a first argument is an
// option of this program, answered before any window (no display needed).
// -1 when the panel is to run.
int answerOptions(int argc, char** argv)
{
    if (argc < 2 || !std::string_view(argv[1]).starts_with('-'))
        return -1;
    const std::string_view option(argv[1]);
    if (option == "--help" || option == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::fprintf(stderr, "Dashlet: unknown option %s\n%s", argv[1], kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (const int answered = answerOptions(argc, argv); answered >= 0)
        return answered;
    // Before any thread: SIGTERM and SIGINT reach the watcher below.
    compat::blockStopSignals();
    compat::usePrivateFileModes();
    compat::keepLibraryFoldersUnderRoot();
    const std::unique_ptr<CxLogMsg> log = commonry::openProgramLog(compat::dataFolder() / "Log" / "Dashlet.log");
    g_pDbgPanel = log.get();
    int code = 0;
    {
        CDashletApp app(argc, argv);
        // Watched from the start: a signal while the start reminder shows
        // ends it, and one before the frame exists is passed on once it does.
        std::atomic<bool> stopAsked{false};
        compat::StopSignalWatch stop([&stopAsked](int) {
            stopAsked = true;
            if (g_pMainFrame)
                ::PostMessage(g_pMainFrame, panel::WM_PANEL_STOP_SIGNAL, 0, 0);
        });
        if (app.InitInstance()) {
            if (stopAsked && g_pMainFrame)
                ::PostMessage(g_pMainFrame, panel::WM_PANEL_STOP_SIGNAL, 0, 0);
            code = app.Run();
        } else {
            code = app.startupExitCode();
        }
    }
    g_pDbgPanel = nullptr;
    return code;
}
