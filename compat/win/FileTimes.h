// Last-write and creation times of a file, as C time values (seconds since
// 1970 UTC). Any thread.
#pragma once

#include "verdigowin_export.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace compat {

struct FileTimes
{
    std::int64_t modified = 0;
    // The birth time where the filesystem keeps one, else the earlier of the
    // change and modification times.
    std::int64_t created = 0;
};

// Links are not followed; nullopt when the entry cannot be read.
VERDIGOWIN_EXPORT std::optional<FileTimes> fileTimes(const std::filesystem::path& file);

// Adds owner read, write and search rights to a real folder or file (never
// through a link), so that its content can be removed.
VERDIGOWIN_EXPORT bool makeOwnerWritable(const std::filesystem::path& entry);

// Whether this process may write to the entry (a file or a folder), as the
// kernel would decide for an open or a create inside it.
VERDIGOWIN_EXPORT bool isWritable(const std::filesystem::path& entry);

} // namespace compat
