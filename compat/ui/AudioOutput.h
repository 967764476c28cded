// Whether this desktop has somewhere to play sound, for the players on Qt
// Multimedia. Without it, playing goes on into nothing, quietly: the
// process is set up once so that GStreamer's automatic audio sink skips the
// real sinks (no sound server or JACK is probed, and nothing of theirs is
// left in /dev/shm) and Qt's warnings of the failed connection are dropped.
// Any thread.
#pragma once

#include "verdigoui_export.h"

#include <filesystem>
#include <functional>
#include <string>

namespace compat::ui {

// True when a sound server (PulseAudio's protocol, as PipeWire also
// serves it) or an ALSA playback device is there. Call before the first
// player of the process is made. Without an output, the first call of the
// process (and only it) hands log the line that says so.
VERDIGOUI_EXPORT bool audioOutputPresent(const std::function<void(const std::u16string&)>& log = {});

// The test itself: a server named by pulseServer (PULSE_SERVER; null or
// empty for none), a server socket in runtimeFolder, or a playback device
// in soundDevices (/dev/snd).
VERDIGOUI_EXPORT bool audioOutputIn(
    const char* pulseServer, const std::filesystem::path& runtimeFolder, const std::filesystem::path& soundDevices);

} // namespace compat::ui
