// An exclusive lock file that dies with its holder: flock on a 0600 file,
// released when the returned descriptor closes or the process ends. Used
// where a lock must not outlive a crashed owner (single instance). Any thread.
#pragma once

#include "compat/win/UniqueFd.h"
#include "verdigowin_export.h"

#include <filesystem>

namespace compat {

// Creates the file when missing (never through a symbolic link) and takes the
// lock without waiting; an empty owner when another holder has it or the
// file cannot be opened.
VERDIGOWIN_EXPORT UniqueFd tryLockFileExclusive(const std::filesystem::path& file);

} // namespace compat
