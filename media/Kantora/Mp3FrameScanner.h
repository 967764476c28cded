// The clip engine's own frame scanner: walks the MPEG audio frames of an open
// file from a position through a small read window. A frame counts only when
// the header its length points to also decodes, or when the audio data ends
// first. The audio data ends before a trailing 128-byte "TAG" block.
#pragma once

#include "kantora_export.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace kantora {

struct SMP3FrameInfo
{
    std::uint32_t versionBits = 0;
    std::uint32_t versionCode = 0; // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
    std::uint32_t layerBits = 0;
    std::uint32_t layer = 0; // 1, 2, 3
    bool crc = false;
    std::uint32_t bitRateIndex = 0;
    std::uint32_t sampleRateIndex = 0;
    std::uint32_t bitRate = 0; // kbit/s
    std::uint32_t sampleRate = 0;
    std::uint32_t samplesPerFrame = 0;
    std::uint32_t length = 0;
    std::uint32_t skip = 0;
    std::uint8_t padding = 0;
    std::uint8_t privateBit = 0;
    std::uint32_t channelMode = 0;
    std::uint32_t modeExtension = 0;
    std::uint8_t copyright = 0;
    std::uint8_t original = 0;
    std::uint32_t emphasis = 0;

    // Microseconds of audio in the frame.
    std::uint32_t micros() const { return sampleRate ? samplesPerFrame * 1000000u / sampleRate : 0; }
};

// Decodes 4 header bytes; false when they are no header.
KANTORA_EXPORT bool decodeFrameHeader(const std::uint8_t* bytes, SMP3FrameInfo& frame);

// Offset of a "Xing" tag inside a frame, by version and channel mode.
std::uint32_t xingTagOffset(const SMP3FrameInfo& frame);

// Whether the frame at bytes (length bytes) carries the literal "Xing" tag.
bool hasXingTag(const std::uint8_t* bytes, std::uint32_t length, const SMP3FrameInfo& frame);

// Size of an open file (its position is kept), or -1.
long fileSize(std::FILE* file);

class Mp3FrameScanner
{
public:
    // Scans file from position; the file must stay open while the scanner lives.
    Mp3FrameScanner(std::FILE* file, std::uint64_t position);

    // Moves to the next frame: frame.skip bytes were passed over and the frame's
    // bytes (frame.length, cut to the audio data) are at bytes(). False at the end.
    bool next(SMP3FrameInfo& frame);
    const std::uint8_t* bytes() const { return m_window.data() + m_pos; }
    // Passes over the frame found by next().
    void consume(std::uint32_t length) { m_pos += length; }
    // File offset of the unconsumed position.
    std::uint64_t position() const { return m_windowStart + m_pos; }
    bool failed() const { return m_failed; }

private:
    // Makes at least n unconsumed bytes available when the data holds them.
    void ensure(std::size_t n);
    std::uint64_t remaining() const { return m_dataEnd > position() ? m_dataEnd - position() : 0; }

    std::FILE* m_file;
    std::vector<std::uint8_t> m_window;
    std::uint64_t m_windowStart = 0;
    std::size_t m_pos = 0;
    std::uint64_t m_dataEnd = 0;
    bool m_failed = false;
};

} // namespace kantora
