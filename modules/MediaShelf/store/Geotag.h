// Hands a pair of pictures to the outside geotag tool: a hand-over profile
// names the old and the new file, and the tool runs hidden with "-VX" and the
// hand-over file's path. The tool is not part of the suite; it is started by
// its configured absolute path with an argument vector (no shell), and waited
// for on a worker thread, so no window waits on it.
#pragma once

#include "mediashelf_export.h"

#include "compat/win/WinTypes.h"

#include <filesystem>
#include <future>
#include <string>

namespace mediashelf {

struct GeotagTool
{
    std::filesystem::path program; // must be absolute
    std::filesystem::path handOverFolder; // the application-data folder
    DWORD timeoutMs = 120000; // a tool still running then is stopped
};

// True when the tool started and ended within the time; false when it could
// not start, was not an absolute path, was stopped, or a file name was empty
// or held a control character. Keep the future until it is ready: dropping
// it waits for the tool. The hand-over file is
// removed in every case.
MEDIASHELF_EXPORT std::future<bool> FixGeoTag(
    const GeotagTool& tool, const std::u16string& oldFile, const std::u16string& newFile);

} // namespace mediashelf
