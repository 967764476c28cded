/*
 * Builds MP3 streams and tag blocks as byte vectors and moves them to and from disk. Tests join
 * the pieces with concat(), write them to the work folder, and cut what they read back with
 * slice().
 */
#include "media/Kantora/tests/Mp3Fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kantora::test {

// A frame is 4 header bytes and 413 equal payload bytes. Payload numbers run from 0 to 126 and
// start over, so frame 127 equals frame 0.
Bytes frames(std::uint32_t count, std::uint32_t first)
{
    Bytes bytes;
    bytes.reserve(std::size_t{count} * kFrameLength);
    for (std::uint32_t i = 0; i < count; ++i) {
        bytes.insert(bytes.end(), std::begin(kHeader), std::end(kHeader));
        // Never 0xFF, so no payload byte looks like a frame sync.
        bytes.insert(bytes.end(), kFrameLength - 4, static_cast<std::uint8_t>((first + i) % 0x7F));
    }
    return bytes;
}

Bytes id3v1Tag()
{
    Bytes tag(128, 0);
    tag[0] = 'T';
    tag[1] = 'A';
    tag[2] = 'G';
    for (int i = 3; i < 33; ++i)
        tag[i] = 0xFF; // a title of sync-like bytes
    return tag;
}

Bytes xingFrame(std::uint32_t frameCount, std::uint32_t byteCount)
{
    Bytes frame(kFrameLength, 0);
    std::copy(std::begin(kHeader), std::end(kHeader), frame.begin());
    const char tag[] = "Xing";
    // The tag follows the 4 header bytes and the 32 bytes of side information of MPEG-1 stereo,
    // hence 36.
    std::copy(tag, tag + 4, frame.begin() + 36);
    frame[43] = 3; // flags: frames and bytes
    // Counts are stored high byte first: 41700 becomes 00 00 A2 E4.
    for (int i = 0; i < 4; ++i) {
        frame[44 + i] = static_cast<std::uint8_t>(frameCount >> (24 - 8 * i));
        frame[48 + i] = static_cast<std::uint8_t>(byteCount >> (24 - 8 * i));
    }
    return frame;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Copies from up to, but not including, to; the caller must keep from <= to <= size.
Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

std::filesystem::path workFolder()
{
    // Without VERDIGO_ROOT the folder is made under the current directory.
    const char* root = std::getenv("VERDIGO_ROOT");
    std::filesystem::path folder = std::filesystem::path(root ? root : ".") / "kantora";
    std::filesystem::create_directories(folder);
    return folder;
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace kantora::test
