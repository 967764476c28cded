// A file copied over another whole. Any thread.
#pragma once

#include "mediashelf_export.h"

#include <atomic>
#include <cstdint>
#include <filesystem>

namespace mediashelf {

// Copies source into a file beside target and renames it over target, so a
// failed copy never costs the old file, and a target that is open is
// replaced whole for the next reader. False, with nothing written, when
// source is not a regular file or target is a link (never followed out of
// the store). progress counts the bytes copied; a set cancel ends the copy,
// which then fails.
MEDIASHELF_EXPORT bool ReplaceFileWhole(const std::filesystem::path& source, const std::filesystem::path& target,
    std::atomic<std::uint64_t>* progress = nullptr, const std::atomic<bool>* cancel = nullptr);

} // namespace mediashelf
