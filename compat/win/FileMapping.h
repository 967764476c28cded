// Maps a file (by path or by an open descriptor) into memory, for the
// library's MapFileToMemory. Views are kept in a process-wide table so that
// unmapping needs only the address. Any thread.
#pragma once

#include "verdigowin_export.h"

#include <cstdint>
#include <filesystem>

namespace compat {

// write: open (or create) for reading and writing and map read-write; else an
// existing file read-only. size 0 means the file's size and is written back;
// a write view larger than the file extends it. Null on any failure.
VERDIGOWIN_EXPORT void* mapFileView(const std::filesystem::path& file, bool write, std::uint32_t& size);

// The same for a descriptor the caller keeps open.
VERDIGOWIN_EXPORT void* mapDescriptorView(int fd, bool write, std::uint32_t& size);

// False for an address that is not a view of ours.
VERDIGOWIN_EXPORT bool unmapView(void* view);

} // namespace compat
