// Dashlet, the launcher panel: reads its command line and runs the
// application object.
#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "compat/win/Paths.h"
#include "compat/win/StopSignals.h"
#include "panel/CDashletApp.h"
#include "panel/PanelMessages.h"
#include "sdk/CxLogMsg.h"

#include <memory>

int main(int argc, char** argv)
{
    // Before any thread: SIGTERM and SIGINT reach the watcher below.
    compat::blockStopSignals();
    compat::usePrivateFileModes();
    std::unique_ptr<CxLogMsg> log;
    const std::filesystem::path folder = compat::dataFolder() / "Log";
    if (compat::ensurePrivateFolder(folder)) {
        const std::u16string file = (folder / "Dashlet.log").u16string();
        log = std::make_unique<CxLogMsg>(0x01 | 0x02, file.c_str(), 0, 0x1F, 0, 0x100000);
        g_pDbgPanel = log.get();
    }
    int code = 0;
    {
        CDashletApp app(argc, argv);
        if (app.InitInstance()) {
            compat::StopSignalWatch stop([](int) {
                if (g_pMainFrame)
                    ::PostMessage(g_pMainFrame, panel::WM_PANEL_STOP_SIGNAL, 0, 0);
            });
            code = app.Run();
        } else {
            code = app.startupExitCode();
        }
    }
    g_pDbgPanel = nullptr;
    return code;
}
