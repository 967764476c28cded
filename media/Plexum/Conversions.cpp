#include "media/Plexum/Conversions.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace Plexum {

long VolumeFromGain(double gain)
{
    if (!(gain > 0.0))
        return kVolumeSilence;
    if (gain > 1.0)
        return 0;
    const double volume = std::trunc(2000.0 * std::log10(gain));
    return std::max(kVolumeSilence, static_cast<long>(volume));
}

double GainFromVolume(long volume)
{
    volume = std::clamp(volume, kVolumeSilence, 0L);
    return std::pow(10.0, static_cast<double>(volume) / 2000.0);
}

long BalanceFromFraction(double balance)
{
    if (std::isnan(balance))
        balance = 0.0;
    balance = std::clamp(balance, -1.0, 1.0);
    return static_cast<long>(std::trunc(balance * static_cast<double>(kBalanceMax)));
}

double FractionFromBalance(long balance)
{
    balance = std::clamp(balance, -kBalanceMax, kBalanceMax);
    return static_cast<double>(balance) / static_cast<double>(kBalanceMax);
}

unsigned long ToPlatformColor(unsigned long colour)
{
    const unsigned long red = colour & 0xFFu;
    const unsigned long blue = (colour >> 16) & 0xFFu;
    return (colour & ~0xFF00FFul) | (red << 16) | blue;
}

std::string SeekingCapsToText(unsigned long caps)
{
    static const char* const kTokens[] = {"ABS ", "FW ", "BW ", "CUR ", "STOP ", "DUR ", "PBW ", "SEG "};
    std::string text;
    for (unsigned bit = 0; bit < 8; ++bit) {
        if (caps & (1ul << bit))
            text += kTokens[bit];
    }
    return text;
}

unsigned long PackDirectXVersion(unsigned long major, unsigned long minor, char letter)
{
    const int lower = std::tolower(static_cast<unsigned char>(letter));
    const unsigned long number = lower >= 'a' && lower <= 'z' ? static_cast<unsigned long>(lower - 'a' + 1) : 0;
    return ((major * 256 + minor) * 256) + number;
}

void NormaliseEffectSpan(std::int64_t& start, std::int64_t& stop)
{
    if (start < 0)
        start = 0;
    if (stop <= start)
        stop = kSpanEnd;
}

TimeFormatKind TimeFormatFromSetNumber(int number)
{
    switch (number) {
    case 1:
        return TimeFormatKind::Frame;
    case 2:
        return TimeFormatKind::Sample;
    case 3:
        return TimeFormatKind::Field;
    case 4:
        return TimeFormatKind::Byte;
    case 5:
        return TimeFormatKind::MediaTime;
    default:
        return TimeFormatKind::None;
    }
}

int TimeFormatReadNumber(TimeFormatKind kind)
{
    switch (kind) {
    case TimeFormatKind::Field:
        return 1;
    case TimeFormatKind::Frame:
        return 2;
    case TimeFormatKind::Sample:
        return 3;
    case TimeFormatKind::Byte:
        return 4;
    case TimeFormatKind::MediaTime:
        return 5;
    case TimeFormatKind::None:
        break;
    }
    return 0;
}

} // namespace Plexum
