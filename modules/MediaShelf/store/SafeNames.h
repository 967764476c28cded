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

// True for a name the stores keep for themselves, whatever its case: a node
// folder ("...[X]" forms such as "[FFF010].[A]" or "[FF0000].[F]"), a
// caption folder beside the user's pictures or videos ("[My Favorite]"), or
// a store file or marker folder ("ALBUM.DB", "PROFILE.INI", "LATEST.INI"...).
MEDIASHELF_EXPORT bool IsReservedStoreName(const std::u16string& name);

// The module's folder key of a phone folder: its uid with "/" (and "\")
// made "_", blanks trimmed, a leading "_" dropped. The key names the
// folder's album and its folders on the PC, so a key that is a reserved
// store name gets ".[P]" appended: no phone folder writes into a folder of
// the store, and no other phone folder's key is ever that form.
MEDIASHELF_EXPORT std::u16string FolderKeyFromUid(const std::u16string& uid);
// The last name of a phone path (the engine gives paths where a name is meant).
MEDIASHELF_EXPORT std::u16string LastComponent(const std::u16string& path);

} // namespace mediashelf
