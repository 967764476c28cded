/*
 * Converts the 56-byte storage record to and from STORAGE_INFO, and turns its byte counts into the
 * texts and bar segments of a storage display. ComputeStorageFigures does the second part: it
 * derives the "others" figure, formats each row through FormatByteSize and FormatPercent, and
 * scales each segment with barValue. The functions share no state.
 */
#include "modules/Devicard/info/StorageInfo.h"

#include <cmath>
#include <cstdio>

namespace devicard {

namespace {

std::uint64_t readLe(const std::array<std::uint8_t, 56>& bytes, std::size_t at, int width)
{
    std::uint64_t value = 0;
    // Starts at the highest byte, so each shift makes room for the next lower one: bytes 34 12
    // give 0x1234 on any host byte order.
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

void writeLe(std::array<std::uint8_t, 56>& bytes, std::size_t at, int width, std::uint64_t value)
{
    for (int i = 0; i < width; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::u16string ascii(const char* text)
{
    std::u16string out;
    // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended into a
    // wrong character.
    for (; *text; ++text)
        out += static_cast<char16_t>(static_cast<unsigned char>(*text));
    return out;
}

std::u16string scaled(double value, const char* unit)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%-.2f %s", value, unit);
    return ascii(buffer);
}

// trunc(part * 100 / total * 100): 10000 is the whole storage.
std::uint32_t barValue(std::uint64_t part, std::uint64_t total)
{
    if (total == 0)
        return 0;
    // One part of three gives 33.33..., then 3333 after the cut, so the bar counts hundredths of a
    // percent.
    const double value = std::trunc(static_cast<double>(part) * 100.0 / static_cast<double>(total) * 100.0);
    if (!(value > 0))
        return 0;
    // Converting a double beyond the 32-bit range would be undefined, so it stops at the maximum.
    return value >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

} // namespace

STORAGE_INFO STORAGE_INFO::FromBytes(const std::array<std::uint8_t, 56>& bytes)
{
    // Two 4-byte fields and six 8-byte ones fill the 56 bytes; ToBytes must use the same offsets.
    STORAGE_INFO s;
    s.state = static_cast<std::uint32_t>(readLe(bytes, 0, 4));
    s.reserved = static_cast<std::uint32_t>(readLe(bytes, 4, 4));
    s.available = readLe(bytes, 8, 8);
    s.total = readLe(bytes, 16, 8);
    s.pictures = readLe(bytes, 24, 8);
    s.video = readLe(bytes, 32, 8);
    s.music = readLe(bytes, 40, 8);
    s.applications = readLe(bytes, 48, 8);
    return s;
}

std::array<std::uint8_t, 56> STORAGE_INFO::ToBytes() const
{
    std::array<std::uint8_t, 56> bytes{};
    writeLe(bytes, 0, 4, state);
    writeLe(bytes, 4, 4, reserved);
    writeLe(bytes, 8, 8, available);
    writeLe(bytes, 16, 8, total);
    writeLe(bytes, 24, 8, pictures);
    writeLe(bytes, 32, 8, video);
    writeLe(bytes, 40, 8, music);
    writeLe(bytes, 48, 8, applications);
    return bytes;
}

std::u16string FormatByteSize(std::int64_t v)
{
    constexpr std::int64_t kKilo = 1024;
    constexpr std::int64_t kMega = kKilo * 1024;
    constexpr std::int64_t kGiga = kMega * 1024;
    constexpr std::int64_t kTera = kGiga * 1024;
    // The largest unit that fits wins: 1536 gives "1.50 KB", while 1023 and any negative value
    // stay in bytes.
    if (v >= kTera)
        return scaled(static_cast<double>(v) / static_cast<double>(kTera), "TB");
    if (v >= kGiga)
        return scaled(static_cast<double>(v) / static_cast<double>(kGiga), "GB");
    if (v >= kMega)
        return scaled(static_cast<double>(v) / static_cast<double>(kMega), "MB");
    if (v >= kKilo)
        return scaled(static_cast<double>(v) / static_cast<double>(kKilo), "KB");
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld Byte", static_cast<long long>(v));
    return ascii(buffer);
}

std::u16string FormatPercent(std::int64_t total, std::int64_t part)
{
    double q = static_cast<double>(part) * 100.0 / static_cast<double>(total);
    // A part of an empty total is no share at all, not an infinite one.
    if (!std::isfinite(q) || q < 0)
        q = 0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "(%.02f%%)", q);
    return ascii(buffer);
}

StorageFigures ComputeStorageFigures(const STORAGE_INFO& s)
{
    StorageFigures f;
    // Summed without wrapping: figures past 2^64 in all are above any total.
    std::uint64_t used = 0;
    // The test compares with the room left before adding, because the sum itself could already
    // have wrapped.
    for (const std::uint64_t part : {s.available, s.music, s.pictures, s.video, s.applications})
        used = part > ~std::uint64_t(0) - used ? ~std::uint64_t(0) : used + part;
    // Figures above the total leave nothing for the others.
    const std::uint64_t others = s.total > used ? s.total - used : 0;
    // With a total of 100, available 40, music 10, pictures 20, video 5 and applications 5, used
    // is 80 and others 20.
    f.rows = {s.available, s.music, s.pictures, s.video, s.applications, others};
    const auto total = static_cast<std::int64_t>(s.total);
    for (int r = 0; r < kStorageRows; ++r) {
        const auto figure = static_cast<std::int64_t>(f.rows[static_cast<std::size_t>(r)]);
        f.texts[static_cast<std::size_t>(r)] = FormatByteSize(figure) + u" " + FormatPercent(total, figure);
    }
    // Without a total no share can be computed, so the last segment, available, takes the whole
    // bar.
    if (s.total == 0) {
        f.segments = {0, 0, 0, 0, 0, kWholeBar};
        return f;
    }
    // Segment order: music, photos, video, applications, others, available.
    const std::array<std::uint64_t, kSegments> parts
        = {s.music, s.pictures, s.video, s.applications, others, s.available};
    // Each segment is cut down on its own, so three equal thirds add up to 9999, not 10000.
    for (int i = 0; i < kSegments; ++i)
        f.segments[static_cast<std::size_t>(i)] = barValue(parts[static_cast<std::size_t>(i)], s.total);
    return f;
}

} // namespace devicard
