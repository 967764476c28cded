// A program's own log file, as the host, the launcher panel and the engine
// keep it in the suite's log folder.
#pragma once

#include "commonry_export.h"

#include <filesystem>
#include <memory>

class CxLogMsg;

namespace commonry {

// The logger of file, written from a thread of its own with time and thread
// prefixes, moved aside at its size limit. Its folder is made private when
// missing; null when it cannot be made (the program then runs without a log).
COMMONRY_EXPORT std::unique_ptr<CxLogMsg> openProgramLog(const std::filesystem::path& file);

} // namespace commonry
