/*
 * Places the engine's logs under the data folder and manages the global logger, which is made at
 * most once until it is closed.
 */
#include "engine/EngineLog.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/ProgramLog.h"
#include "compat/win/Paths.h"
#include "sdk/CxLogMsg.h"

namespace engine {

std::filesystem::path EngineLogFolder()
{
    return compat::dataFolder() / "Log";
}

std::filesystem::path EngineLogFile()
{
    return EngineLogFolder() / "Veyor.log";
}

std::filesystem::path DeviceChangeLogFile()
{
    return EngineLogFolder() / "log_dev.txt";
}

void OpenEngineLog()
{
    if (!g_pDbgEng)
        g_pDbgEng = commonry::openProgramLog(EngineLogFile()).release();
}

void CloseEngineLog()
{
    delete g_pDbgEng;
    // Null lets a later OpenEngineLog make a new logger.
    g_pDbgEng = nullptr;
}

} // namespace engine
