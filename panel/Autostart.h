// Run at log-on: the XDG autostart entry "VX Verdigo.desktop" that starts
// the panel hidden. The entry is written whole or not at all, so a failed
// write leaves the setting as it was. Any thread.
#pragma once

#include "dashletcore_export.h"

#include <filesystem>
#include <string>

namespace panel {

// $XDG_CONFIG_HOME/autostart/VX Verdigo.desktop (VERDIGO_ROOT relocates it).
DASHLETCORE_EXPORT std::filesystem::path AutostartFile();
// The Exec line's command: "<program folder>/Dashlet" /HIDE.
DASHLETCORE_EXPORT std::string AutostartCommand(const std::filesystem::path& programFolder);
// True when the entry exists and starts this panel (case ignored).
DASHLETCORE_EXPORT bool IsAutostartSet(const std::filesystem::path& programFolder);
// Writes or removes the entry; false when that failed (nothing changed).
DASHLETCORE_EXPORT bool SetAutostart(bool on, const std::filesystem::path& programFolder);

} // namespace panel
