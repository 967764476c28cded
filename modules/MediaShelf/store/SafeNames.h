// Names that come from the phone (folder keys, picture and video names)
// become PC paths only through these: one checked component inside a known
// folder. Any thread.
#pragma once

#include "mediashelf_export.h"

#include <filesystem>
#include <optional>
#include <string>

namespace mediashelf {

// True for a name that is one path component: not empty, not "." or "..",
// without a separator, a NUL or a control character.
MEDIASHELF_EXPORT bool IsSingleComponent(const std::u16string& name);

// folder / name when name is a single component; nothing otherwise.
MEDIASHELF_EXPORT std::optional<std::filesystem::path> ChildPath(
    const std::filesystem::path& folder, const std::u16string& name);

MEDIASHELF_EXPORT std::filesystem::path ToPath(const std::u16string& text);
MEDIASHELF_EXPORT std::u16string FromPath(const std::filesystem::path& path);

// The module's folder key of a phone folder: its uid with "/" (and "\")
// made "_", blanks trimmed, a leading "_" dropped.
MEDIASHELF_EXPORT std::u16string FolderKeyFromUid(const std::u16string& uid);
// The last name of a phone path (the engine gives paths where a name is meant).
MEDIASHELF_EXPORT std::u16string LastComponent(const std::u16string& path);

} // namespace mediashelf
