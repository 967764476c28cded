// Run at log-on: the XDG autostart entry "VX Verdigo.desktop" that starts
// the panel hidden; the panel sets it, the installer and its custom actions
// remove it. The entry is written whole or not at all, so a failed
// write leaves the setting as it was. Any thread.
#pragma once

#include "commonry_export.h"

#include <filesystem>
#include <string>

namespace commonry {

// $XDG_CONFIG_HOME/autostart/VX Verdigo.desktop (VERDIGO_ROOT relocates it).
COMMONRY_EXPORT std::filesystem::path AutostartFile();
// The Exec line's command: "<program folder>/Dashlet" /HIDE.
COMMONRY_EXPORT std::string AutostartCommand(const std::filesystem::path& programFolder);
// One argument of an Exec line: quoted, with '"', '\\', '$' and '`' escaped
// and '%' doubled, as desktop entries read them.
COMMONRY_EXPORT std::string QuoteExecArgument(const std::string& text);
// The entry's Exec line as it stands; empty when there is no entry.
COMMONRY_EXPORT std::string AutostartCommandLine();
// True when the entry exists and starts this panel (case ignored).
COMMONRY_EXPORT bool IsAutostartSet(const std::filesystem::path& programFolder);
// Writes or removes the entry; false when that failed (nothing changed).
COMMONRY_EXPORT bool SetAutostart(bool on, const std::filesystem::path& programFolder);

} // namespace commonry
