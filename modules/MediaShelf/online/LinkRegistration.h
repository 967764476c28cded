// A module's link scheme registered for this user: a desktop entry in the
// user's applications folder that hands such links to the launcher panel of
// the program folder the suite runs from (nothing of the suite is installed
// elsewhere). Any thread.
#pragma once

#include "mediashelf_export.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace mediashelf {

struct LinkScheme
{
    std::string_view scheme; // "vxvd-music"
    std::string_view desktopFile; // "verdigo-music-link.desktop"
    std::string_view name;
    std::string_view comment;
};

// <XDG data home>/applications/<desktopFile> (VERDIGO_ROOT relocates it).
MEDIASHELF_EXPORT std::filesystem::path LinkDesktopFile(const LinkScheme& link);
// The entry's text for the panel in programFolder; empty for a folder the
// entry's Exec line could not name as it is (quotes, escapes, field codes,
// line breaks).
MEDIASHELF_EXPORT std::string LinkDesktopEntry(const LinkScheme& link, const std::filesystem::path& programFolder);
// Writes the entry whole when it is missing or names another panel; false
// when it could not be written (nothing changed).
MEDIASHELF_EXPORT bool RegisterLinkScheme(const LinkScheme& link, const std::filesystem::path& programFolder);

} // namespace mediashelf
