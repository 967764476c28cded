// The library's value conversions, kept free of GStreamer so that each rule
// can be checked on its own: volume and balance in hundredths of a decibel,
// the colour order of effect parameters, seeking-capability texts, the
// DirectX version packing, effect spans and the player's time formats.
#pragma once

#include "plexum_export.h"

#include <cstdint>
#include <string>

namespace Plexum {

// Volume in hundredths of a decibel: -10000 is silence, 0 full.
constexpr long kVolumeSilence = -10000;
// Balance in hundredths of a decibel of attenuation: -10000 left only, 10000 right only.
constexpr long kBalanceMax = 10000;

// Seeking capability bits, as the players and media queries report them.
enum SeekingCapability : unsigned long {
    SEEK_CAN_SEEK_ABSOLUTE = 0x1,
    SEEK_CAN_SEEK_FORWARDS = 0x2,
    SEEK_CAN_SEEK_BACKWARDS = 0x4,
    SEEK_CAN_GET_CURRENT_POS = 0x8,
    SEEK_CAN_GET_STOP_POS = 0x10,
    SEEK_CAN_GET_DURATION = 0x20,
    SEEK_CAN_PLAY_BACKWARDS = 0x40,
    SEEK_CAN_DO_SEGMENTS = 0x80,
};

// The open end of a span: the largest signed 64-bit time.
constexpr std::int64_t kSpanEnd = INT64_MAX;

// A linear gain as volume: above 1 full, at or below 0 silence, otherwise
// 2000 * log10(gain) truncated toward zero.
PLEXUM_EXPORT long VolumeFromGain(double gain);
// Volume (clamped to silence..full) as a linear gain from 0.00001 to 1.
PLEXUM_EXPORT double GainFromVolume(long volume);
// A balance from -1 to 1 (clamped) in hundredths, truncated toward zero.
PLEXUM_EXPORT long BalanceFromFraction(double balance);
// Hundredths (clamped) as a balance from -1 to 1.
PLEXUM_EXPORT double FractionFromBalance(long balance);

// 0x00BBGGRR as 0x00RRGGBB: red and blue change places, the rest stays.
PLEXUM_EXPORT unsigned long ToPlatformColor(unsigned long colour);

// One token and a blank per set bit, from "ABS " to "SEG ".
PLEXUM_EXPORT std::string SeekingCapsToText(unsigned long caps);

// ((major * 256 + minor) * 256) + letter number ('a'..'z' as 1..26, either
// case; anything else 0).
PLEXUM_EXPORT unsigned long PackDirectXVersion(unsigned long major, unsigned long minor, char letter);

// An effect's span: a negative start becomes 0; a stop not after the start
// becomes the open end.
PLEXUM_EXPORT void NormaliseEffectSpan(std::int64_t& start, std::int64_t& stop);

// The player's time formats. Setting numbers them 1 frame, 2 sample, 3
// field, 4 byte, 5 media time; reading back numbers them 1 field, 2 frame,
// 3 sample, 4 byte, 5 media time.
enum class TimeFormatKind { None, Frame, Sample, Field, Byte, MediaTime };
PLEXUM_EXPORT TimeFormatKind TimeFormatFromSetNumber(int number);
// 0 for None.
PLEXUM_EXPORT int TimeFormatReadNumber(TimeFormatKind kind);

} // namespace Plexum
