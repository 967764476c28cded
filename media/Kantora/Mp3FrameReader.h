// Measures an MP3 stream by walking its MPEG audio frames, without a decoder:
// channels, bit and sample rate of the first frame, the frames that have a
// successor, and their duration. Stateless calls; any thread.
// Kept beside libmpg123, which decodes: this streams over the frame headers
// and measures without decoding a sample.
#pragma once

#include "kantora_export.h"

#include <cstddef>
#include <cstdint>

namespace kantora {

// The five values of the toolbox's audio information, in their order.
struct Mp3AudioInfo
{
    std::uint32_t channels = 0;
    std::uint32_t bitRate = 0; // bit/s
    std::uint32_t sampleRate = 0; // Hz
    std::uint32_t duration = 0; // ms
    std::uint32_t frames = 0;
};

// False when the file cannot be read or holds no frame with a successor
// within its first 16 KiB; no exception leaves these.
KANTORA_EXPORT bool readMp3AudioInfo(const char* path, Mp3AudioInfo& info);
KANTORA_EXPORT bool readMp3AudioInfo(const std::uint8_t* bytes, std::size_t size, Mp3AudioInfo& info);

} // namespace kantora
