/*
 * Builds and reads a side file that maps each full second of an MP3 to a byte offset, so a seek
 * has less than a second of frames to scan. After the header come 8-byte entries, offset then
 * microseconds: entry 0 marks where playing starts, entry n the first frame boundary at or past
 * second n, and a flagged last entry holds the source size. Mp3IndexBuilder writes it through
 * repeated step() calls. openIndex hands out an index whose end matches the source, and seekTime
 * and validateTimes work from that.
 */
#include "media/Kantora/Mp3IndexFile.h"

#include "compat/win/Bytes.h"
#include "compat/win/ContainedFiles.h"
#include "compat/win/FileTimes.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kantora {

namespace {

constexpr std::uint32_t kOldHeaderSize = 8;
constexpr std::size_t kFolderLimit = 259;

std::string& indexFolder()
{
    static std::string folder;
    return folder;
}

bool put32(std::FILE* file, std::uint32_t value)
{
    std::uint8_t bytes[4];
    compat::putBe32(bytes, 0, value);
    return std::fwrite(bytes, 1, 4, file) == 4;
}

bool get32(std::FILE* file, std::uint32_t& value)
{
    std::uint8_t bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4)
        return false;
    value = compat::getBe32(bytes);
    return true;
}

bool usableFolder(const std::string& folder)
{
    std::error_code error;
    return std::filesystem::is_directory(folder, error) && compat::isWritable(folder);
}

// Header size by format version; 0 for no index.
std::uint32_t headerSize(std::FILE* index)
{
    std::uint32_t marker = 0;
    std::uint32_t version = 0;
    // A file too short for both words, a different marker and version 0 all count as no index.
    if (std::fseek(index, 0, SEEK_SET) != 0 || !get32(index, marker) || !get32(index, version) || marker != kIndexMarker
        || version == 0)
        return 0;
    // Other versions are read as having just marker and version, so their entries start at byte 8.
    return version == kIndexVersion ? kIndexHeaderSize : kOldHeaderSize;
}

bool endsWithTag(std::FILE* source, long size)
{
    char tag[3] = {};
    return size >= 128 && std::fseek(source, size - 128, SEEK_SET) == 0 && std::fread(tag, 1, 3, source) == 3
        && std::memcmp(tag, "TAG", 3) == 0;
}

// Only a plain file is a source: a pipe named like one would hold the open
// until something writes to it.
FilePtr openSource(const std::string& source)
{
    return FilePtr(compat::openRegularFileStream(std::filesystem::path(source)));
}

} // namespace

void SMP3Time::add(std::uint32_t us)
{
    // Carries into seconds: 990000 plus a frame of 26122 makes 1016122, kept as one more second
    // and 16122.
    micros += static_cast<std::int32_t>(us);
    seconds += micros / 1000000;
    micros %= 1000000;
}

void SMP3IndexStats::add(const SMP3FrameInfo& frame)
{
    ++frames;
    const auto rate = static_cast<std::int32_t>(frame.bitRate);
    minBitRate = std::min(minBitRate, rate);
    maxBitRate = std::max(maxBitRate, rate);
    bitRateSum += frame.bitRate;
    // Bytes passed over before the frame count towards the total, though they enter no bit rate
    // figure.
    bytes += frame.skip + frame.length;
    ++perBitRateIndex[frame.bitRateIndex & 15];
    versionCode = frame.versionCode;
    layer = frame.layer;
}

void setIndexFolder(const char* folder)
{
    // Null or empty clears the override, and indexes go beside their sources again.
    indexFolder() = std::string(folder ? folder : "").substr(0, kFolderLimit);
}

std::optional<std::string> indexPathFor(const std::string& source)
{
    std::string path = source;
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    std::string folder;
    std::string name = path;
    if (const auto slash = path.rfind('/'); slash != std::string::npos) {
        folder = path.substr(0, slash);
        name = path.substr(slash + 1);
        if (folder.empty())
            folder = "/";
    } else if (path.size() >= 2 && path[1] == ':') {
        folder = path.substr(0, 2);
        name = path.substr(2);
    } else {
        folder = ".";
    }
    // Cuts the last extension only: "C:\music\a.b.mp3" gives folder "C:/music" and name "a.b",
    // hence "C:/music/a.b.tps" when that folder is usable and no override is set.
    if (const auto dot = name.rfind('.'); dot != std::string::npos)
        name.resize(dot);
    if (!indexFolder().empty())
        folder = indexFolder();
    // An unusable folder falls back to the current one. Callers get no path when that is not
    // writable either.
    if (!usableFolder(folder)) {
        if (!usableFolder("."))
            return std::nullopt;
        folder = ".";
    }
    // "/" is this platform's only folder separator.
    const char last = folder.back();
    return folder + (last == '/' || last == '\\' ? "" : "/") + name + ".tps";
}

std::optional<IndexEnd> readIndexEnd(std::FILE* index)
{
    const std::uint32_t header = headerSize(index);
    const long size = header ? fileSize(index) : -1;
    // Without a valid header size is -1, so this one test also refuses a file that is no index.
    if (size < static_cast<long>(header) + 8)
        return std::nullopt;
    IndexEnd end;
    if (std::fseek(index, size - 8, SEEK_SET) != 0 || !get32(index, end.offset) || !get32(index, end.micros))
        return std::nullopt;
    // A build stopped half way has no final entry.
    if (!(end.micros & kFinalEntryBit))
        return std::nullopt;
    end.micros &= ~kFinalEntryBit;
    // Leaves out entry 0 and the final entry: four entries take 32 bytes, and (32 - 16) / 8 gives
    // 2 full seconds.
    end.seconds = static_cast<std::uint32_t>((size - 8 - header - 8) / 8);
    return end;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> lookupSecond(std::FILE* index, std::uint32_t second)
{
    const std::uint32_t header = headerSize(index);
    if (header == 0)
        return std::nullopt;
    const std::uint64_t at = header + std::uint64_t{second} * 8;
    std::uint32_t offset = 0;
    std::uint32_t micros = 0;
    // The final entry directly follows that of the last full second. Without the flag test, a
    // lookup one second too far would return the source size as a place to play from. The limit
    // keeps the offset within a 32-bit long.
    if (at > 0x7FFFFFFFull || std::fseek(index, static_cast<long>(at), SEEK_SET) != 0 || !get32(index, offset)
        || !get32(index, micros) || (micros & kFinalEntryBit))
        return std::nullopt;
    return std::make_pair(offset, micros);
}

bool indexFitsSource(std::FILE* index, std::FILE* source)
{
    const auto end = readIndexEnd(index);
    const long size = fileSize(source);
    if (!end || size < 0)
        return false;
    // Also accepts a source that gained a tag block after the build: an index ending at 1000 fits
    // a source of 1128 bytes whose last 128 start with "TAG".
    return end->offset == static_cast<std::uint64_t>(size)
        || (std::uint64_t{end->offset} + 128 == static_cast<std::uint64_t>(size) && endsWithTag(source, size));
}

FilePtr openIndex(const std::string& source)
{
    const auto path = indexPathFor(source);
    if (!path)
        return nullptr;
    FilePtr index(std::fopen(path->c_str(), "r+b"));
    if (!index)
        return nullptr;
    FilePtr file = openSource(source);
    if (!file || !indexFitsSource(index.get(), file.get())) {
        // An index that does not match its source, or whose source cannot be opened, is deleted
        // here, once its handle is closed.
        index.reset();
        std::error_code error;
        std::filesystem::remove(*path, error);
        return nullptr;
    }
    return index;
}

std::optional<SMP3Time> seekTime(std::FILE* source, std::FILE* index, const SMP3Time& target, std::uint32_t skip)
{
    if (target.seconds < 0 || target.micros < 0)
        return std::nullopt;
    const auto entry = lookupSecond(index, static_cast<std::uint32_t>(target.wholeSeconds()));
    if (!entry)
        return std::nullopt;
    // The entry's microseconds tell how far its frame boundary lies past the full second.
    SMP3Time reached{target.wholeSeconds(), static_cast<std::int32_t>(entry->second % 1000000)};
    const std::uint32_t offset = entry->first == 0 && skip != 0 ? skip : entry->first;
    if (std::fseek(source, static_cast<long>(offset), SEEK_SET) != 0)
        return std::nullopt;
    // For a target on a full second the entry is the answer, even though its boundary may lie a
    // little later.
    if (target.micros % 1000000 == 0)
        return reached;
    Mp3FrameScanner scanner(source, offset);
    SMP3FrameInfo frame;
    // Stops at the first frame boundary at or past the target. For 2 s 500000 with an entry at
    // 10000 and frames of 26122, 19 frames are passed and the result is 2 s 506318.
    while (reached < target) {
        if (!scanner.next(frame))
            return std::nullopt;
        reached.add(frame.micros());
        scanner.consume(frame.length);
    }
    // The scanner reads ahead of what it has consumed, so the stream must be put back to where the
    // caller is to read on.
    if (std::fseek(source, static_cast<long>(scanner.position()), SEEK_SET) != 0)
        return std::nullopt;
    return reached;
}

std::optional<std::string> validateTimes(
    const std::string& source, const std::string& timeText, const SMP3Time& start, const SMP3Time& end)
{
    if (end < start)
        return "file '" + source + "', start time is larger than end time '" + timeText + "'";
    FilePtr file = openSource(source);
    FilePtr index = file ? openIndex(source) : nullptr;
    if (!file || !index)
        return "file name '" + source + "' invalid";
    if (!seekTime(file.get(), index.get(), start, 0))
        return "file '" + source + "', bad start time '" + timeText + "'";
    const long here = std::ftell(file.get());
    // An end of exactly 1000000 seconds stands for the end of the file and is not looked up in the
    // index.
    const bool toEnd = end.seconds == 1000000 && end.micros == 0;
    // The seek to the start time left the source at that frame. If that is already the end of the
    // file, no audio is left for the range.
    if (here == fileSize(file.get()) || (!toEnd && !seekTime(file.get(), index.get(), end, 0)))
        return "file '" + source + "', bad end time '" + timeText + "'";
    return std::nullopt;
}

// ---- building

std::unique_ptr<Mp3IndexBuilder> Mp3IndexBuilder::open(const std::string& source)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(source, error))
        return nullptr;
    std::unique_ptr<Mp3IndexBuilder> builder(new Mp3IndexBuilder);
    builder->m_source = openSource(source);
    const auto path = indexPathFor(source);
    // An index that fits means there is nothing to build, so null is returned. One that does not
    // fit is deleted by this same call.
    if (!builder->m_source || !path || openIndex(source))
        return nullptr;
    builder->m_index.reset(std::fopen(path->c_str(), "wb"));
    if (!builder->m_index)
        return nullptr;
    builder->m_indexPath = *path;
    builder->m_stats.path = source;
    return builder;
}

Mp3IndexBuilder::~Mp3IndexBuilder() = default;

bool Mp3IndexBuilder::writeEntry(std::uint32_t offset, std::uint32_t micros)
{
    return put32(m_index.get(), offset) && put32(m_index.get(), micros);
}

bool Mp3IndexBuilder::writeHeader()
{
    std::FILE* f = m_index.get();
    // Fills the words that step() reserved after marker and version. The number written here must
    // equal the number reserved there, or entry 0 would be overwritten.
    bool ok = std::fseek(f, 8, SEEK_SET) == 0 && put32(f, static_cast<std::uint32_t>(m_stats.minBitRate))
        && put32(f, static_cast<std::uint32_t>(m_stats.maxBitRate)) && put32(f, m_stats.bitRateSum)
        && put32(f, m_stats.bytes) && put32(f, m_stats.frames) && put32(f, static_cast<std::uint32_t>(m_time.seconds))
        && put32(f, static_cast<std::uint32_t>(m_time.micros)) && put32(f, m_stats.versionCode)
        && put32(f, m_stats.layer);
    for (std::uint32_t count : m_stats.perBitRateIndex)
        ok = ok && put32(f, count);
    // Returns to the end of the file, where the next writeEntry() must append.
    return ok && std::fseek(f, 0, SEEK_END) == 0;
}

bool Mp3IndexBuilder::step()
{
    // Each call indexes audio up to the next full second, so a caller can do other work between
    // calls. True means finished, not successful: after an error it is returned too, with the
    // index file removed.
    if (m_done)
        return true;
    bool ok = true;
    if (!m_started) {
        m_started = true;
        ok = put32(m_index.get(), kIndexMarker) && put32(m_index.get(), kIndexVersion);
        for (int i = 0; i < 25 && ok; ++i)
            ok = put32(m_index.get(), 0);
        std::array<std::uint8_t, 2048> first{};
        SMP3FrameInfo frame;
        // A first frame with a "Xing" tag carries no audio to time. Entry 0 is then offset 0, and
        // the scan starts behind the frame, whose length still counts in the byte total.
        if (ok && std::fseek(m_source.get(), 0, SEEK_SET) == 0 && std::fread(first.data(), 1, 4, m_source.get()) == 4
            && decodeFrameHeader(first.data(), frame) && frame.length >= 5 && frame.length <= first.size()
            && std::fread(first.data() + 4, 1, frame.length - 4, m_source.get()) == frame.length - 4
            && hasXingTag(first.data(), frame.length, frame)) {
            ok = writeEntry(0, 0);
            m_entryZero = true;
            m_offset = frame.length;
            m_stats.bytes = frame.length;
        }
        m_scanner = std::make_unique<Mp3FrameScanner>(m_source.get(), m_offset);
    }
    SMP3FrameInfo frame;
    bool end = false;
    while (ok) {
        if (!m_scanner->next(frame)) {
            end = true;
            break;
        }
        m_time.add(frame.micros());
        m_stats.add(frame);
        // Added before entry 0 is written, so that entry points at the first frame itself and not
        // at data in front of it.
        m_offset += frame.skip;
        if (!m_entryZero) {
            ok = writeEntry(static_cast<std::uint32_t>(m_offset), 0);
            m_entryZero = true;
        }
        m_offset += frame.length;
        m_scanner->consume(frame.length);
        // A frame lasts well under a second, so the full seconds rise by at most one per frame.
        // That keeps an entry's number equal to its second, which lookupSecond() relies on.
        if (ok && m_time.wholeSeconds() > m_lastSecond) {
            ok = writeEntry(static_cast<std::uint32_t>(m_offset), static_cast<std::uint32_t>(m_time.micros));
            m_lastSecond = m_time.wholeSeconds();
            break;
        }
    }
    if (ok && end) {
        const long size = fileSize(m_source.get());
        // next() returns false for a read error as well as at the end. failed() tells them apart,
        // so a scan cut short gets no final entry.
        ok = size >= 0 && !m_scanner->failed()
            && writeEntry(static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(m_time.micros) | kFinalEntryBit);
    }
    // Rewritten on every call, so the header's totals match the entries written so far.
    ok = ok && writeHeader() && std::fflush(m_index.get()) == 0;
    if (!ok) {
        // A half-written index must not be taken for a finished one.
        m_index.reset();
        std::error_code error;
        std::filesystem::remove(m_indexPath, error);
        m_done = true;
        return true;
    }
    if (end) {
        // Closed by hand to see the result of fclose(), since buffered data may still fail to
        // reach the disk at this point.
        ok = std::fclose(m_index.release()) == 0;
        if (!ok) {
            std::error_code error;
            std::filesystem::remove(m_indexPath, error);
        }
        std::fseek(m_source.get(), 0, SEEK_SET);
        m_done = true;
    }
    return m_done;
}

} // namespace kantora
