// Files read at offsets and files written below a root folder that names
// from outside (an archive's entries) must not leave: each folder is made
// when missing and opened by itself, and no part is followed through a
// link. Any thread; each descriptor belongs to one user at a time.
#pragma once

#include "verdigowin_export.h"

#include "compat/win/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace compat {

enum class DuplicateResult { Ok, NotRegularFile, Failed };

// A descriptor of its own for a caller's regular file, and where the
// caller's descriptor stands (0 when it cannot tell).
VERDIGOWIN_EXPORT DuplicateResult duplicateRegularFile(int fd, UniqueFd& copy, std::int64_t& position);
// Invalid unless the file opens and is a regular file; a pipe, socket or
// device named there is refused without waiting on it.
VERDIGOWIN_EXPORT UniqueFd openRegularFileForReading(const std::filesystem::path& file);
// The same as a read-only stdio stream. Null with errno ENOENT or ENOTDIR
// when nothing is there, EINVAL when it is no regular file, ENOMEM when no
// stream could be made, or the open's own error.
VERDIGOWIN_EXPORT std::FILE* openRegularFileStream(const std::filesystem::path& file);
// Makes a new empty file (mode 0600); false when something has that name
// already (a dangling link included) or it cannot be made.
VERDIGOWIN_EXPORT bool createNewFile(const std::filesystem::path& file);
// Bytes read at offset (fewer at the end), -1 on failure.
VERDIGOWIN_EXPORT std::int64_t readAt(int fd, void* buffer, std::size_t size, std::int64_t offset);
// -1 on failure.
VERDIGOWIN_EXPORT std::int64_t fileSizeOf(int fd);

// Makes and opens the folders parts[0] / parts[1] / ... below root.
VERDIGOWIN_EXPORT bool makeFoldersBelow(const std::filesystem::path& root, const std::vector<std::string>& parts);
// Creates or empties the file at the last part, below the folders of the
// parts before it (made when missing). readOnly gives mode 0444, else 0644.
VERDIGOWIN_EXPORT UniqueFd createFileBelow(
    const std::filesystem::path& root, const std::vector<std::string>& parts, bool readOnly);
// Access and modification times (seconds since 1970 UTC) of a regular file;
// anything else is left alone.
VERDIGOWIN_EXPORT void setRegularFileTimes(int fd, std::int64_t accessed, std::int64_t modified);

} // namespace compat
