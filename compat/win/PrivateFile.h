// Opens a file of the user's own (mode 0600 when it is created) as a C
// stream, for logs and other files that may hold personal data. Any thread.
#pragma once

#include "verdigowin_export.h"

#include <cstdio>
#include <filesystem>

namespace compat {

// truncate: start the file empty; else append to it. Null on failure. Links
// are not followed, so a planted link cannot redirect the writes.
VERDIGOWIN_EXPORT std::FILE* openPrivateFile(const std::filesystem::path& file, bool truncate);

} // namespace compat
