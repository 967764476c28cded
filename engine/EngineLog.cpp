#include "engine/EngineLog.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Paths.h"
#include "sdk/CxLogMsg.h"

namespace engine {

namespace {

// Month/day/year, time with milliseconds and the thread id before each line.
constexpr DWORD kPrefix = 0x1F;
// UTF-16 units before the file moves to "<name>.previous".
constexpr DWORD kSizeLimit = 0x100000;

} // namespace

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
    if (g_pDbgEng || !compat::ensurePrivateFolder(EngineLogFolder()))
        return;
    const std::u16string file = EngineLogFile().u16string();
    g_pDbgEng = new CxLogMsg(kLogToFile | kLogWriterThread, file.c_str(), 0, kPrefix, 0, kSizeLimit);
}

void CloseEngineLog()
{
    delete g_pDbgEng;
    g_pDbgEng = nullptr;
}

} // namespace engine
