// Drive letters on Linux: "C:" is the root filesystem and the other mounted
// filesystems (not the kernel's and runtime's own) get "D:" to "Z:" in the
// order of the mount table. Suite path texts become filesystem paths through
// this table. Any thread; the table is read again on every call.
#pragma once

#include "basaltu_export.h"
#include "compat/win/Mounts.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace basalt {

struct Drive
{
    char16_t letter = 0;
    std::string mountPoint;
    std::string source;
    compat::MountKind kind = compat::MountKind::Fixed;
};

BASALTU_EXPORT std::vector<Drive> buildDriveTable(const std::vector<compat::MountEntry>& mounts);
BASALTU_EXPORT std::vector<Drive> currentDrives();

// "C:" (either case, with or without a separator after it).
BASALTU_EXPORT std::optional<Drive> findDrive(const std::vector<Drive>& drives, std::u16string_view name);

// A suite path text as a filesystem path: every "\" becomes "/", a drive
// part becomes its mount point, "\\server\share\..." the mount point of the
// network filesystem mounted from that share. Relative texts stay relative.
// Empty for an unknown drive or share.
BASALTU_EXPORT std::filesystem::path toSystemPath(std::u16string_view text, const std::vector<Drive>& drives);
BASALTU_EXPORT std::filesystem::path toSystemPath(std::u16string_view text);

} // namespace basalt
