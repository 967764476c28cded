// A small AVI (RIFF) writer for the crop job's output: one motion-JPEG video
// stream and one IMA ADPCM (DVI) audio stream, which no GStreamer AVI muxer
// takes. The byte layouts are pure functions; AviWriter streams the chunks
// into a file beside the target and puts it in place only when finished.
#pragma once

#include "plexum_export.h"

#include "compat/win/AtomicFile.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <vector>

namespace Plexum::detail {

struct AviVideoFormat
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t fpsNumerator = 0;
    std::uint32_t fpsDenominator = 1;
};

// IMA ADPCM in the DVI layout: blocks of blockAlign bytes, each starting with
// a four-byte header per channel.
struct AviAudioFormat
{
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t blockAlign = 0;
};

// What the headers say about the written chunks.
struct AviTotals
{
    std::uint32_t videoFrames = 0;
    std::uint32_t audioBlocks = 0;
    std::uint32_t largestVideoChunk = 0;
    std::uint32_t largestAudioChunk = 0;
    std::uint32_t moviBytes = 0; // the chunks after the movi list's type
    std::uint32_t indexEntries = 0;
};

struct AviIndexEntry
{
    char id[4];
    std::uint32_t flags; // kAviKeyFrame
    std::uint32_t offset; // from the movi list's type
    std::uint32_t size; // the chunk's data, without header or pad byte
};

constexpr std::uint32_t kAviKeyFrame = 0x10;
constexpr std::uint16_t kWaveFormatDviAdpcm = 0x0011;
// The headers' length (RIFF, hdrl with both streams, the movi list's header):
// the same whatever their values, so the chunks can be written first.
constexpr std::size_t kAviHeaderBytes = 328;

// Samples in one block: the header's sample, then two per data byte.
PLEXUM_EXPORT std::uint16_t imaSamplesPerBlock(std::uint16_t blockAlign, std::uint16_t channels);
// From "RIFF" to the movi list's type, kAviHeaderBytes long.
PLEXUM_EXPORT std::vector<std::uint8_t> aviHeaders(
    const AviVideoFormat& video, const AviAudioFormat& audio, const AviTotals& totals);
// A chunk: id, size, data, a pad byte to an even length.
PLEXUM_EXPORT std::vector<std::uint8_t> aviChunk(const char id[4], std::span<const std::uint8_t> data);
PLEXUM_EXPORT std::vector<std::uint8_t> aviIndex(std::span<const AviIndexEntry> entries);

// One thread at a time (the caller serialises the streams' threads).
class PLEXUM_EXPORT AviWriter
{
public:
    // Makes the file beside target; false when it cannot.
    bool open(const std::filesystem::path& target);
    bool isOpen() const { return m_out.is_open(); }
    void setVideoFormat(const AviVideoFormat& format) { m_video = format; }
    void setAudioFormat(const AviAudioFormat& format) { m_audio = format; }
    bool addVideoFrame(std::span<const std::uint8_t> jpeg);
    bool addAudioBlocks(std::span<const std::uint8_t> blocks);
    // Writes the index and headers and closes the file, whose placing is
    // left to the holder of file(); false (and the file dropped) when a
    // format is missing or a write failed.
    bool complete();
    // complete(), then puts the file in place; false (and the target
    // untouched) when either fails.
    bool finish();
    // Drops what was written; the target stays as it was.
    void discard();
    // The file this open() writes.
    std::shared_ptr<compat::AtomicFile> file() const { return m_file; }

private:
    bool addChunk(const char id[4], std::span<const std::uint8_t> data);

    std::shared_ptr<compat::AtomicFile> m_file = std::make_shared<compat::AtomicFile>();
    std::fstream m_out;
    AviVideoFormat m_video;
    AviAudioFormat m_audio;
    AviTotals m_totals;
    std::vector<AviIndexEntry> m_index;
    bool m_failed = false;
};

} // namespace Plexum::detail
