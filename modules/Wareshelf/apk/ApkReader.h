// Reads an APK's package name, version name and icon for the PC library.
// The compiled manifest's string pool is scanned for the entries "package"
// and "manifest" side by side; the strings after them give the package and
// the version. The archive is read in memory: no file is written.
#pragma once

#include "wareshelf_export.h"

#include "modules/Wareshelf/store/AppRecords.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace wareshelf {

// An icon of this many bytes or fewer is no picture.
inline constexpr std::size_t kMinIconBytes = 101;
// Larger entries are not read: a manifest or an icon this big is damage.
inline constexpr std::size_t kMaxManifestBytes = 8u << 20;
inline constexpr std::size_t kMaxIconBytes = 1u << 20;
// The longest pool string taken (in UTF-16 units).
inline constexpr std::size_t kMaxManifestString = 4096;

enum class ApkReadResult {
    Read, // package and version (and the icon when there was one)
    NotFound, // the file cannot be opened, or is no zip archive
    NoManifest,
    BadManifest,
};

// Fills m_strPackage, m_strVersionName and the icon of record.
WARESHELF_EXPORT ApkReadResult ReadApkInfo(const std::u16string& apkPath, CAppRecord& record);
// The scan of the manifest's bytes; fills package and version.
WARESHELF_EXPORT bool ParseManifestStrings(std::string_view manifest, CAppRecord& record);
WARESHELF_EXPORT bool IsDottedNumber(std::u16string_view text);
WARESHELF_EXPORT bool IsPackageNameText(std::u16string_view text);
// Case-blind match of an entry name with '*' for any run of characters.
WARESHELF_EXPORT bool MatchEntryName(std::string_view pattern, std::string_view name);

} // namespace wareshelf
