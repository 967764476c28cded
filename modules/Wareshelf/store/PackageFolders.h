// Where a package's files live: one folder per package under the module
// folder's "apk". A package name from a manifest, the phone or the content
// service becomes a folder only when it fits Android's package grammar, and
// the folder found must lie below the module folder.
#pragma once

#include "wareshelf_export.h"

#include <filesystem>
#include <optional>
#include <string>

namespace wareshelf {

// Two or more dot-separated parts, each a letter then letters, digits or
// '_', 255 characters at most.
WARESHELF_EXPORT bool IsValidPackageName(std::u16string_view name);
// The phone agent's own packages: never marked for uninstalling.
WARESHELF_EXPORT bool IsAgentPackage(std::u16string_view package);
// <module folder>/apk
WARESHELF_EXPORT std::filesystem::path ApkFolder(const std::filesystem::path& moduleFolder);
// <module folder>/apk/<package>; nullopt for a name outside the grammar or a
// folder that would not stay below the module folder (a link out of it).
WARESHELF_EXPORT std::optional<std::filesystem::path> PackageFolder(
    const std::filesystem::path& moduleFolder, std::u16string_view package);
// True when path, resolved, lies inside folder.
WARESHELF_EXPORT bool IsInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);
// The file at path, its components matched without case where the exact
// name is missing (paths are stored lower-cased); nullopt when none is there.
WARESHELF_EXPORT std::optional<std::filesystem::path> FindStoredFile(const std::u16string& storedPath);

} // namespace wareshelf
