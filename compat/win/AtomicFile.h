// Whole-file replacement that never leaves a half-written file: the bytes go
// to a new file in the same folder, which is synced and then renamed over the
// old one. Any thread.
#pragma once

#include "verdigowin_export.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace compat {

// False (errno set) when any step failed; the old file, if any, is then
// untouched and no temporary file is left behind. A new file gets the usual
// mode (0666 less the umask), a replaced one keeps its mode. A link at path
// is followed, so the file it names is the one replaced.
VERDIGOWIN_EXPORT bool replaceFileContents(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

} // namespace compat
