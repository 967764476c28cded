// MP3 streams made in the tests: identical frames of one known header
// (MPEG-1 Layer III, 128 kbit/s, 44100 Hz, joint stereo, 417 bytes, 26122 us),
// each frame's payload filled with its own number so copies can be told apart.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kantora::test {

constexpr std::uint32_t kFrameLength = 417;
constexpr std::uint32_t kFrameMicros = 26122;
constexpr std::uint8_t kHeader[4] = {0xFF, 0xFB, 0x90, 0x40};

using Bytes = std::vector<std::uint8_t>;

// frames frames, numbered from first.
Bytes frames(std::uint32_t count, std::uint32_t first = 0);
// A 128-byte ID3v1 block.
Bytes id3v1Tag();
// A leading Xing frame (same header) with frame and byte counts.
Bytes xingFrame(std::uint32_t frameCount, std::uint32_t byteCount);
Bytes concat(std::initializer_list<Bytes> parts);
Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to);

// A fresh folder under the test's VERDIGO_ROOT.
std::filesystem::path workFolder();
void writeFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes readFile(const std::filesystem::path& path);

} // namespace kantora::test
