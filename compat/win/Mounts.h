// The mounted filesystems, read from /proc/self/mounts, and the space on
// them. The base library maps its drive letters onto these. Any thread.
#pragma once

#include "verdigowin_export.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace compat {

struct MountEntry
{
    std::string source; // device or remote name ("server:/export", "//host/share")
    std::string mountPoint;
    std::string type;
};

enum class MountKind { Pseudo, Fixed, Removable, Remote, CdRom, RamDisk };

// Parses the mounts table text; octal escapes (\040 for a space) are decoded,
// malformed lines skipped.
VERDIGOWIN_EXPORT std::vector<MountEntry> parseMounts(std::string_view text);

// The running system's table; empty when it cannot be read.
VERDIGOWIN_EXPORT std::vector<MountEntry> readMounts();

// Kernel and runtime mounts (proc, cgroup, /run, /sys, ...) are Pseudo and
// never become drives; network filesystems are Remote.
VERDIGOWIN_EXPORT MountKind classifyMount(const MountEntry& entry);

struct DiskSpace
{
    std::uint64_t total = 0;
    std::uint64_t free = 0; // available to this user
    bool readOnly = false; // mounted read-only
};

VERDIGOWIN_EXPORT std::optional<DiskSpace> diskSpace(const std::filesystem::path& folder);

} // namespace compat
