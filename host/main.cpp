// Keystone, the main window host: reads its arguments and runs the
// application object.
#include "compat/commonry/Commonry.h"
#include "compat/commonry/ProgramLog.h"
#include "compat/ui/CWnd.h"
#include "compat/win/LibraryFiles.h"
#include "compat/win/Messages.h"
#include "compat/win/Modules.h"
#include "compat/win/Paths.h"
#include "compat/win/StopSignals.h"
#include "host/CHostApp.h"
#include "host/HostGlobals.h"
#include "sdk/CxLogMsg.h"

#include <atomic>
#include <cstdio>
#include <string_view>

namespace {

constexpr const char* kUsage
    = "usage: Keystone [SESSION-KEY [/PIMSYNC]]\n"
      "The main window of the suite; the launcher panel Dashlet starts it with its session key\n"
      "(scripts/run starts the whole suite).\n"
      "  SESSION-KEY  the key the panel made for this run; without one the host runs on its own\n"
      "  /PIMSYNC     open for the PC sync run\n"
      "  -h, --help   this text\n"
      "SIGINT and SIGTERM close the main window and end the host in order.\n"
      "VERDIGO_ROOT relocates the settings, folders and object names under one folder.\n";

// The panel's arguments never begin with '-': such an argument is an option
// of this program. The answer comes before any window: no display needed.
// -1 when the host is to run.
int answerOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (!argument.starts_with('-'))
            continue;
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "Keystone: unknown option %s\n%s", argv[i], kUsage);
        return 2;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (const int answered = answerOptions(argc, argv); answered >= 0)
        return answered;
    // Before any thread: SIGINT and SIGTERM reach the watcher below.
    compat::blockStopSignals();
    // Started on its own too: what it makes is the user's alone.
    compat::usePrivateFileModes();
    compat::keepLibraryFoldersUnderRoot();
    const std::unique_ptr<CxLogMsg> log = commonry::openProgramLog(compat::dataFolder() / "Log" / "Keystone.log");
    g_pDbgUI = log.get();
    int code = 0;
    {
        // Modules not built yet are skipped without a load attempt (which
        // would complain on the terminal at every start); the log says so.
        CHostApp app(argc, argv, [](const char16_t* name) -> HINSTANCE {
            if (compat::libraryInstalled(name))
                return LoadLibraryW(name);
            HOST_LOG(u"\t%s is not installed\n", name);
            return nullptr;
        });
        if (app.InitInstance()) {
            // The main window closes as on its close button: the frame and
            // the application end in order and free the suite's objects.
            std::atomic<HWND> frame = app.m_pMainWnd ? app.m_pMainWnd->GetSafeHwnd() : nullptr;
            compat::StopSignalWatch stop([&frame](int) {
                if (HWND window = frame.load())
                    ::PostMessage(window, WM_CLOSE, 0, 0);
            });
            code = app.Run();
            frame = nullptr;
        } else {
            code = app.startupExitCode();
        }
    }
    g_pDbgUI = nullptr;
    return code;
}
