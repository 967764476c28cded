// The "vxvd-music" link scheme registered for this user: a desktop entry in
// the user's applications folder that hands such links to the launcher panel
// of the program folder the suite runs from. Any thread.
#pragma once

#include "tunewick_export.h"

#include <filesystem>
#include <string>

namespace tunewick {

// <XDG data home>/applications/verdigo-music-link.desktop (VERDIGO_ROOT
// relocates it).
TUNEWICK_EXPORT std::filesystem::path MusicLinkDesktopFile();
// The entry's text for the panel in programFolder; empty for a folder the
// entry's Exec line could not name as it is (quotes, escapes, field codes,
// line breaks).
TUNEWICK_EXPORT std::string MusicLinkDesktopEntry(const std::filesystem::path& programFolder);
// Writes the entry whole when it is missing or names another panel; false
// when it could not be written (nothing changed).
TUNEWICK_EXPORT bool RegisterMusicLink(const std::filesystem::path& programFolder);

} // namespace tunewick
