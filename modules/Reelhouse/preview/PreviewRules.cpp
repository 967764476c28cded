#include "modules/Reelhouse/preview/PreviewRules.h"

#include "modules/Reelhouse/store/VideoFiles.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace reelhouse {

namespace {

std::u16string asciiText(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// Index: percent 0 to 100.
constexpr std::array<int, 101> kAttenuation
    = {-10000, -6418, -6147, -6000, -5892, -4826, -4647, -4540, -4477, -4162, -3876, -3614, -3500, -3492, -3374, -3261,
        -3100, -3153, -3048, -2947, -2849, -2755, -2700, -2663, -2575, -2520, -2489, -2406, -2325, -2280, -2246, -2170,
        -2095, -2050, -2023, -1952, -1900, -1884, -1834, -1820, -1800, -1780, -1757, -1695, -1636, -1579, -1521, -1500,
        -1464, -1436, -1420, -1408, -1353, -1299, -1246, -1195, -1144, -1096, -1060, -1049, -1020, -1003, -957, -912,
        -868, -800, -774, -784, -760, -744, -705, -667, -630, -610, -594, -570, -558, -525, -493, -462, -432, -403,
        -375, -348, -322, -297, -285, -273, -250, -228, -207, -187, -176, -168, -150, -102, -75, -19, -10, 0, 0};

static_assert(kAttenuation.back() == 0 && kAttenuation[99] == 0 && kAttenuation[98] == -10);

} // namespace

std::u16string TimeText(std::int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    const std::int64_t hours = seconds / 3600;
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
    return std::clamp(percent, 0, 100) * kVolumeSliderMax / 100;
}

int VolumeForSliderValue(int value)
{
    return std::clamp(value, 0, kVolumeSliderMax) * 100 / kVolumeSliderMax;
}

int StartVolume(int stored)
{
    return stored < 0 ? 100 : std::min(stored, 100);
}

int VolumeAttenuation(int percent)
{
    return kAttenuation[static_cast<std::size_t>(std::clamp(percent, 0, 100))];
}

RECT CentredVideoRect(const RECT& host)
{
    RECT video;
    video.left = host.left + (host.right - host.left - kVideoWidth) / 2;
    video.top = host.top + (host.bottom - host.top - kVideoHeight) / 2;
    video.right = video.left + kVideoWidth;
    video.bottom = video.top + kVideoHeight;
    return video;
}

bool IsWindowsMediaFile(std::u16string_view path)
{
    const std::u16string lower = LowerAscii(path.substr(0, 259));
    for (std::u16string_view mark : {u".asf", u".wma", u".wmv"})
        if (lower.find(mark) != std::u16string::npos)
            return true;
    return false;
}

} // namespace reelhouse
