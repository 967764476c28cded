// The preview control's arithmetic: time texts, the volume slider's scale
// and the 140 x 105 video rectangle.
#pragma once

#include "reelhouse_export.h"

#include "compat/ui/UiTypes.h"

#include <cstdint>
#include <string>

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

// A 140 x 105 rectangle centred in the host's rectangle.
REELHOUSE_EXPORT RECT CentredVideoRect(const RECT& host);

} // namespace reelhouse
