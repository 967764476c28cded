// The preview control's arithmetic: time texts, the volume slider's scale,
// the local player's attenuation steps, the 140 x 105 video rectangle and
// which files count as Windows Media for the thumbnail wait.
#pragma once

#include "reelhouse_export.h"

#include "compat/ui/UiTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace reelhouse {

constexpr int kVideoWidth = 140;
constexpr int kVideoHeight = 105;
constexpr int kVolumeSliderMax = 65535;

// "m:ss", or "h:mm:ss" from an hour on.
REELHOUSE_EXPORT std::u16string TimeText(std::int64_t seconds);
// The total time: empty for no length.
REELHOUSE_EXPORT std::u16string TotalText(std::int64_t seconds);
// Whole seconds of a position in 100 ns units.
REELHOUSE_EXPORT std::int64_t WholeSeconds(std::int64_t units);

// The volume slider's value for a percent and the percent for a value
// (truncated); out-of-range input is held to the ends.
REELHOUSE_EXPORT int SliderValueForVolume(int percent);
REELHOUSE_EXPORT int VolumeForSliderValue(int value);
// The volume a start shows and plays at: the stored percent, else (none
// stored yet) the player's own full volume.
REELHOUSE_EXPORT int StartVolume(int stored);
// The local player's volume for a percent, in hundredths of a decibel.
REELHOUSE_EXPORT int VolumeAttenuation(int percent);

// A 140 x 105 rectangle centred in the host's rectangle.
REELHOUSE_EXPORT RECT CentredVideoRect(const RECT& host);

// Windows Media files get a shorter wait: ".asf", ".wma" or ".wmv" anywhere
// in the first 259 characters, in any case.
REELHOUSE_EXPORT bool IsWindowsMediaFile(std::u16string_view path);

} // namespace reelhouse
