// Names that come from the phone (folder keys, picture names) become PC
// paths only through these: one checked component inside a known folder.
// Any thread.
#pragma once

#include "pictora_export.h"

#include <filesystem>
#include <optional>
#include <string>

namespace pictora {

// True for a name that is one path component: not empty, not "." or "..",
// without a separator, a NUL or a control character.
PICTORA_EXPORT bool IsSingleComponent(const std::u16string& name);

// folder / name when name is a single component; nothing otherwise.
PICTORA_EXPORT std::optional<std::filesystem::path> ChildPath(
    const std::filesystem::path& folder, const std::u16string& name);

PICTORA_EXPORT std::filesystem::path ToPath(const std::u16string& text);
PICTORA_EXPORT std::u16string FromPath(const std::filesystem::path& path);

} // namespace pictora
