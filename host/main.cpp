// Keystone, the main window host: reads its arguments and runs the
// application object.
#include "compat/commonry/Commonry.h"
#include "compat/win/Modules.h"
#include "compat/win/Paths.h"
#include "host/CHostApp.h"
#include "sdk/CxLogMsg.h"

int main(int argc, char** argv)
{
    // Started on its own too: what it makes is the user's alone.
    compat::usePrivateFileModes();
    std::unique_ptr<CxLogMsg> log;
    const std::filesystem::path folder = compat::dataFolder() / "Log";
    if (compat::ensurePrivateFolder(folder)) {
        const std::u16string file = (folder / "Keystone.log").u16string();
        log = std::make_unique<CxLogMsg>(0x01 | 0x02, file.c_str(), 0, 0x1F, 0, 0x100000);
        g_pDbgUI = log.get();
    }
    int code = 0;
    {
        CHostApp app(argc, argv, [](const char16_t* name) { return LoadLibraryW(name); });
        code = app.InitInstance() ? app.Run() : app.startupExitCode();
    }
    g_pDbgUI = nullptr;
    return code;
}
