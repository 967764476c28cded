/*
 * Builds a two-note chime in memory and returns it as the bytes of a whole WAVE file. Both notes
 * are summed as doubles into one buffer, which then becomes 16-bit samples. The header is written
 * after them because two of its fields need the finished data's size.
 */
#include "resources/art/vxart/ArtSound.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace vxart {

namespace {

void putLE(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

std::string MakeChimeWave(std::uint32_t sampleRate)
{
    struct Note
    {
        double frequency, start, length;
    };
    constexpr Note kNotes[] = {{1318.5, 0.0, 0.18}, {1975.5, 0.12, 0.24}};
    const double total = 0.36;
    const auto count = static_cast<std::size_t>(total * sampleRate);
    std::vector<double> mix(count, 0.0);
    for (const Note& note : kNotes) {
        const auto first = static_cast<std::size_t>(note.start * sampleRate);
        const auto n = static_cast<std::size_t>(note.length * sampleRate);
        // The notes overlap from 0.12 to 0.18 s, so samples are added, not assigned. Each length
        // is truncated separately, hence the second bound, which keeps the index inside the
        // buffer.
        for (std::size_t i = 0; i < n && first + i < count; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            // A short attack against clicks, then a bell's decay.
            const double attack = std::min(1.0, t / 0.004);
            const double envelope = attack * std::exp(-t * 14.0);
            mix[first + i] += 0.35 * envelope * std::sin(2 * std::numbers::pi * note.frequency * t);
        }
    }
    std::string data;
    data.reserve(count * 2);
    for (double v : mix) {
        const long sample = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
        // A negative sample keeps its two's complement bits: -1 becomes 0xFFFF.
        putLE(data, static_cast<std::uint32_t>(static_cast<std::int16_t>(sample)) & 0xFFFF, 2);
    }
    std::string out = "RIFF";
    // This size leaves out the first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data chunk's header make 36.
    putLE(out, static_cast<std::uint32_t>(36 + data.size()), 4);
    out += "WAVEfmt ";
    putLE(out, 16, 4);
    putLE(out, 1, 2); // PCM
    putLE(out, 1, 2); // mono
    putLE(out, sampleRate, 4);
    putLE(out, sampleRate * 2, 4);
    putLE(out, 2, 2);
    putLE(out, 16, 2);
    out += "data";
    putLE(out, static_cast<std::uint32_t>(data.size()), 4);
    return out + data;
}

} // namespace vxart
