#include "compat/commonry/ProgramLog.h"

#include "compat/win/Paths.h"
#include "sdk/CxLogMsg.h"

namespace commonry {

namespace {

// Month/day/year, time with milliseconds and the thread id before each line.
constexpr DWORD kProgramLogPrefix = 0x1F;
// UTF-16 units before the file moves to "<name>.previous".
constexpr DWORD kProgramLogSizeLimit = 0x100000;

} // namespace

std::unique_ptr<CxLogMsg> openProgramLog(const std::filesystem::path& file)
{
    if (!compat::ensurePrivateFolder(file.parent_path()))
        return nullptr;
    return std::make_unique<CxLogMsg>(
        kLogToFile | kLogWriterThread, file.u16string().c_str(), 0, kProgramLogPrefix, 0, kProgramLogSizeLimit);
}

} // namespace commonry
