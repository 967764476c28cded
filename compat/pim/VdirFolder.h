// A vdir folder: one item per file, "<id><extension>" (".vcf" for contacts,
// ".ics" for events), the layout khard, khal and vdirsyncer share. Only
// regular files directly in the folder whose names are plain single names
// count; links are never followed, other files are left alone. Every write
// replaces a file whole (a temporary file in the folder, then a rename).
// One thread per object.
#pragma once

#include "verdigopim_export.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace compat::pim {

// Larger files are refused on reading: nothing a vCard or an event needs.
inline constexpr std::size_t kVdirMaxItemBytes = 64u << 20;

enum class VdirWrite {
    New, // the id must be free
    Existing, // the item must be there
    Any,
};

class VERDIGOPIM_EXPORT VdirFolder
{
public:
    // extension with its dot, e.g. ".vcf".
    VdirFolder(std::filesystem::path folder, std::string extension);

    const std::filesystem::path& folder() const { return m_folder; }
    const std::string& extension() const { return m_extension; }

    // Makes the folder (and the missing ones above it, mode 0700) when it is
    // not there; false with why when it cannot be made or is no folder.
    bool ensureExists(std::string* why = nullptr) const;

    // The ids of the items, sorted by byte value; nothing (why set) when the
    // folder cannot be read.
    std::optional<std::vector<std::string>> list(std::string* why = nullptr) const;

    // The item's bytes; nothing (why set) when the id is no plain name, the
    // item is missing, a link, not a regular file or larger than the cap.
    std::optional<std::string> read(std::string_view id, std::string* why = nullptr) const;

    // Replaces or creates the item whole. A link or anything but a regular
    // file in its place is refused and left alone.
    bool write(std::string_view id, std::string_view bytes, VdirWrite mode, std::string* why = nullptr) const;

    // Removes the item (a regular file only); false with why when it is missing.
    bool remove(std::string_view id, std::string* why = nullptr) const;

    // A fresh random UUID (lower-case, 36 characters) that no item holds.
    std::string newId() const;

    // The file an id stands for; empty when the id is no plain name.
    std::filesystem::path pathOf(std::string_view id) const;

private:
    std::filesystem::path m_folder;
    std::string m_extension;
};

// A name usable as an item id: not empty, valid UTF-8, no separator, no
// control character, not starting with a dot (hidden files and temporaries).
VERDIGOPIM_EXPORT bool isPlainItemId(std::string_view id);

// A random (version 4) UUID, lower-case.
VERDIGOPIM_EXPORT std::string randomUuid();

} // namespace compat::pim
