// Frame index files (".tps" beside an MP3 source): each whole second of audio
// mapped to the byte offset of the first frame at or after it, so a clip can
// start without walking the source. All numbers 32-bit big-endian. Built in
// one-second steps; reused while the source keeps its size. One thread.
#pragma once

#include "kantora_export.h"
#include "media/Kantora/Mp3FrameScanner.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace kantora {

struct SMP3Time
{
    std::int32_t seconds = 0;
    std::int32_t micros = 0;

    void add(std::uint32_t us);
    std::int32_t wholeSeconds() const { return seconds + micros / 1000000; }
    bool operator<(const SMP3Time& o) const { return seconds != o.seconds ? seconds < o.seconds : micros < o.micros; }
};

struct SMP3IndexStats
{
    std::string path;
    std::int32_t minBitRate = 1000000;
    std::int32_t maxBitRate = -1;
    std::uint32_t bitRateSum = 0;
    std::uint32_t bytes = 0;
    std::uint32_t frames = 0;
    std::uint32_t perBitRateIndex[16] = {};
    std::uint32_t versionCode = 0;
    std::uint32_t layer = 0;

    void add(const SMP3FrameInfo& frame);
};

constexpr std::uint32_t kIndexMarker = 0xFFFFFFFFu;
constexpr std::uint32_t kIndexVersion = 3;
constexpr std::uint32_t kIndexHeaderSize = 108;
constexpr std::uint32_t kFinalEntryBit = 0x80000000u;

// Closes its file on destruction.
struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The process-wide folder for index files (empty: beside each source).
KANTORA_EXPORT void setIndexFolder(const char* folder);

// The index file's path for a source, or nothing when no writable folder is found.
KANTORA_EXPORT std::optional<std::string> indexPathFor(const std::string& source);

struct IndexEnd
{
    std::uint32_t offset = 0;
    std::uint32_t seconds = 0;
    std::uint32_t micros = 0;
};

// The final entry of an index; nothing when the file is no finished index.
KANTORA_EXPORT std::optional<IndexEnd> readIndexEnd(std::FILE* index);

// Offset and microseconds of second k's entry; nothing past the last whole second.
KANTORA_EXPORT std::optional<std::pair<std::uint32_t, std::uint32_t>> lookupSecond(
    std::FILE* index, std::uint32_t second);

// Whether a finished index fits the source's current size.
KANTORA_EXPORT bool indexFitsSource(std::FILE* index, std::FILE* source);

// Opens the source's valid index for update; an invalid one is deleted.
KANTORA_EXPORT FilePtr openIndex(const std::string& source);

// Positions source at the first frame starting at or after target and gives
// the time reached; skip replaces an entry offset of 0 (a leading Xing frame).
KANTORA_EXPORT std::optional<SMP3Time> seekTime(
    std::FILE* source, std::FILE* index, const SMP3Time& target, std::uint32_t skip);

// Checks a start and end against the source's existing index; an error text or nothing.
KANTORA_EXPORT std::optional<std::string> validateTimes(
    const std::string& source, const std::string& timeText, const SMP3Time& start, const SMP3Time& end);

// Builds one index, a second of audio per step.
class KANTORA_EXPORT Mp3IndexBuilder
{
public:
    // Nothing when the source is no readable regular file, its index is
    // already valid, or no index file can be made.
    static std::unique_ptr<Mp3IndexBuilder> open(const std::string& source);
    ~Mp3IndexBuilder();

    // One second of audio; true when the index is finished.
    bool step();

    std::uint32_t frames() const { return m_stats.frames; }
    const SMP3Time& time() const { return m_time; }
    const SMP3IndexStats& stats() const { return m_stats; }
    const std::string& indexPath() const { return m_indexPath; }

private:
    Mp3IndexBuilder() = default;
    bool writeEntry(std::uint32_t offset, std::uint32_t micros);
    bool writeHeader();

    FilePtr m_source;
    FilePtr m_index;
    std::string m_indexPath;
    std::unique_ptr<Mp3FrameScanner> m_scanner;
    SMP3Time m_time;
    std::int32_t m_lastSecond = 0;
    std::uint64_t m_offset = 0;
    bool m_entryZero = false;
    bool m_started = false;
    bool m_done = false;
    SMP3IndexStats m_stats;
};

} // namespace kantora
