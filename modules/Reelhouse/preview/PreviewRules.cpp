/*
 * Stateless arithmetic for the preview: 100 ns units become whole seconds, seconds become time
 * texts, volume percents and slider values convert into each other, and the video rectangle is
 * centred in its host.
 */
#include "modules/Reelhouse/preview/PreviewRules.h"

#include <algorithm>
#include <cstdio>

namespace reelhouse {

namespace {

std::u16string asciiText(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

} // namespace

std::u16string TimeText(std::int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    const std::int64_t hours = seconds / 3600;
    // The minutes left after the whole hours: 3725 s gives 1 hour, 62 - 60 = 2 minutes and 5
    // seconds, so "1:02:05".
    const std::int64_t minutes = seconds / 60 - hours * 60;
    char text[48];
    if (hours == 0)
        std::snprintf(
            text, sizeof text, "%lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(hours),
            static_cast<long long>(minutes), static_cast<long long>(seconds % 60));
    return asciiText(text);
}

std::u16string TotalText(std::int64_t seconds)
{
    return seconds <= 0 ? std::u16string() : TimeText(seconds);
}

std::int64_t WholeSeconds(std::int64_t units)
{
    return units / 10'000'000;
}

int SliderValueForVolume(int percent)
{
    // Both directions truncate, so a round trip can lose a percent: 50 becomes 32767, which
    // VolumeForSliderValue turns back into 49.
    return std::clamp(percent, 0, 100) * kVolumeSliderMax / 100;
}

int VolumeForSliderValue(int value)
{
    return std::clamp(value, 0, kVolumeSliderMax) * 100 / kVolumeSliderMax;
}

int StartVolume(int stored)
{
    // Only a negative value counts as none stored; a stored 0 stays 0.
    return stored < 0 ? 100 : std::min(stored, 100);
}

RECT CentredVideoRect(const RECT& host)
{
    RECT video;
    // In a host smaller than the video the offset is negative: a width of 100 gives -20, an equal
    // overhang on both sides.
    video.left = host.left + (host.right - host.left - kVideoWidth) / 2;
    video.top = host.top + (host.bottom - host.top - kVideoHeight) / 2;
    video.right = video.left + kVideoWidth;
    video.bottom = video.top + kVideoHeight;
    return video;
}

} // namespace reelhouse
