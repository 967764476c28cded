/*
 * Walks the frames of MPEG audio in a file or a memory buffer and measures its length. Opening a
 * reader searches for the first frame, then looks in it for a VBR header, whose byte count bounds
 * later searches; GetNextFrame then steps from frame to frame. The bytes come through read(),
 * which serves a buffer directly and a file through a sliding window. Failures travel as
 * CMP3Exception inside, and readMp3AudioInfo turns them into false.
 */
#include "media/Kantora/Mp3FrameReader.h"

#include "media/Kantora/Mp3FrameReaderImpl.h"
#include "media/Kantora/MpegTables.h"

#include "compat/win/ContainedFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kantora {

namespace {

constexpr std::uint64_t kSearchRange = 0x4000;
// A file is read through a window of this size; what stays behind the
// window's start when it moves.
constexpr std::uint64_t kWindowSize = 0x40000;
constexpr std::uint64_t kWindowBehind = 0x8000;

// Rows are MPEG-1, then the lower-rate versions; columns are Layers I, II and III. Each
// coefficient is the samples per frame over 8, so multiplying it by the bit rate and dividing by
// the sample rate gives bytes.
constexpr std::uint32_t kCoefficients[2][3] = {{48, 144, 144}, {48, 144, 72}};
constexpr std::uint32_t kSamplesPerFrame[2][3] = {{384, 1152, 1152}, {384, 1152, 576}};

// Indexed by the CMP3Exception code, so the order must follow the codes.
const char* const kMessages[] = {
    "Can't open the file.",
    "Can't set file position.",
    "Can't read from file.",
    "Reached end of buffer.",
    "No VBR Header found.",
    "Incomplete VBR Header.",
    "No subsequent frame found within tolerance range.",
    "No frame found.",
};

} // namespace

// errno is taken here, so text() still names the cause after other calls have changed it.
CMP3Exception::CMP3Exception(int code, std::string fileName, std::string callName, bool systemMessage)
    : m_code(code)
    , m_fileName(std::move(fileName))
    , m_callName(std::move(callName))
    , m_systemMessage(systemMessage)
    , m_errno(systemMessage ? errno : 0)
{ }

std::string CMP3Exception::text() const
{
    std::string text;
    if (!m_fileName.empty())
        text += m_fileName + ": ";
    if (!m_callName.empty())
        text += "'" + m_callName + "'\n";
    text += (m_code >= 0 && m_code <= 7) ? kMessages[m_code] : "";
    if (m_systemMessage && m_errno != 0)
        text += "\n" + std::string(std::strerror(m_errno));
    return text;
}

// ---- frame header

CMp3FrameHeader::CMp3FrameHeader(CMp3FileReader& reader, std::uint64_t start, bool exact)
    : m_reader(reader)
{
    // An exact search tries the place itself and then up to three bytes to either side, nearest
    // first.
    static constexpr int kExactSteps[] = {0, 1, -1, 2, -2, 3, -3};
    // A candidate from the forward search is confirmed by the header after it. That one is sought
    // exactly and not confirmed in turn, so the recursion stops at one level.
    const bool checkNext = !exact;
    const std::uint64_t end = reader.dataEnd();
    std::size_t step = 0;
    std::uint64_t forward = 0;
    for (;;) {
        std::int64_t position;
        if (exact) {
            if (step == std::size(kExactSteps))
                throw CMP3Exception(CMP3Exception::NoFrameInTolerance, reader.fileName());
            position = static_cast<std::int64_t>(start) + kExactSteps[step++];
        } else {
            position = static_cast<std::int64_t>(start + forward++);
        }
        const auto distanceFromStart = static_cast<std::uint64_t>(position > static_cast<std::int64_t>(start)
                ? position - static_cast<std::int64_t>(start)
                : static_cast<std::int64_t>(start) - position);
        if (position < 0 || end < 4 || static_cast<std::uint64_t>(position) > end - 4
            || distanceFromStart > kSearchRange)
            throw CMP3Exception(CMP3Exception::NoFrameFound, reader.fileName());
        if (tryPosition(static_cast<std::uint64_t>(position), checkNext) == 0)
            return;
    }
}

// Returns 0 for a usable header, 1 without the sync bits, 2 for a bit rate of 0 and 3 for reserved
// or forbidden values. For 0xFFFB9064, Layer III at 128000 bit/s and 44100 Hz without padding, the
// length is 144 * 128000 / 44100 = 417, fraction dropped. Fields are filled on the way, so they
// are meaningful only after a result of 0.
int CMp3FrameHeader::decode(std::uint32_t value, bool essentialOnly)
{
    if ((value & 0xFFE00000u) != 0xFFE00000u)
        return 1;
    versionBits = (value >> 19) & 3;
    if (versionBits == 1)
        return 3;
    lsf = versionBits != 3;
    const std::uint32_t layerBits = (value >> 17) & 3;
    if (layerBits == 0)
        return 3;
    // Counted from 0 to index the tables: the bits 3, 2 and 1 are Layers I, II and III.
    layer = 3 - layerBits;
    crc = ((value >> 16) & 1) == 0;
    const std::uint32_t bitRateIndex = (value >> 12) & 15;
    if (bitRateIndex == 15)
        return 3;
    bitRate = kMpegBitRates[lsf ? 1 : 0][layer][bitRateIndex] * 1000u;
    if (bitRate == 0)
        return 2;
    const std::uint32_t sampleRateIndex = (value >> 10) & 3;
    if (sampleRateIndex == 3)
        return 3;
    sampleRate = kMpegSampleRates[versionBits][sampleRateIndex];
    paddingLength = ((value >> 9) & 1) * (layer == 0 ? 4 : 1);
    frameLength = kCoefficients[lsf ? 1 : 0][layer] * bitRate / sampleRate + paddingLength;
    samplesPerFrame = kSamplesPerFrame[lsf ? 1 : 0][layer];
    if (!essentialOnly) {
        channelMode = (value >> 6) & 3;
        if ((value & 3) == 2)
            return 3;
    }
    return 0;
}

int CMp3FrameHeader::tryPosition(std::uint64_t position, bool checkNext)
{
    std::uint32_t value = 0;
    if (!m_reader.read(position, 4, value) || (value & 0xFFE00000u) != 0xFFE00000u)
        return 1;
    if (const int result = decode(value, false); result != 0)
        return result;
    offset = position;
    distance = 0;
    if (checkNext) {
        // The step to the next frame is where its header was found, not where the length put it:
        // with a length of 417 and a header one byte late, distance is 418.
        CMp3FrameHeader next(m_reader, position + frameLength, true);
        distance = next.offset - position;
    }
    return 0;
}

// ---- VBR header

std::uint64_t CMp3VbrHeader::tagOffset(const CMp3FrameHeader& frame)
{
    // The tag follows the 4 header bytes and the side information, which takes 32 bytes in MPEG-1
    // stereo and 17 in mono, or 17 and 9 in the lower versions; so 4 + 32 = 36.
    const bool mono = frame.channelMode == 3;
    if (!frame.lsf)
        return frame.offset + (mono ? 21 : 36);
    return frame.offset + (mono ? 13 : 21);
}

CMp3VbrHeader::CMp3VbrHeader(CMp3FileReader& reader, const CMp3FrameHeader& frame)
{
    auto word = [&reader](std::uint64_t& at, unsigned n) {
        std::uint32_t value = 0;
        if (!reader.read(at, n, value))
            throw CMP3Exception(CMP3Exception::IncompleteVbrHeader, reader.fileName());
        at += n;
        return value;
    };
    std::uint64_t at = tagOffset(frame);
    std::uint32_t tag = 0;
    std::uint32_t vbri = 0;
    reader.read(at, 4, tag);
    reader.read(frame.offset + 36, 4, vbri);
    if (tag == 0x58696E67u || tag == 0x496E666Fu) { // "Xing", "Info"
        kind = Xing;
        at += 4;
        // The flags say which fields are there. Absent ones take no room, so these reads must keep
        // the order of the layout.
        const std::uint32_t flags = word(at, 4);
        if (flags & 1)
            frames = word(at, 4);
        if (flags & 2)
            bytes = word(at, 4);
        if (flags & 4) {
            table.reserve(100);
            for (int i = 0; i < 100; ++i)
                table.push_back(word(at, 1));
        }
        if (flags & 8)
            quality = static_cast<std::int32_t>(word(at, 4));
    } else if (vbri == 0x56425249u) { // "VBRI"
        kind = Vbri;
        at = frame.offset + 40;
        vbriVersion = word(at, 2);
        vbriDelay = word(at, 2);
        quality = static_cast<std::int32_t>(word(at, 2));
        bytes = word(at, 4);
        frames = word(at, 4);
        const std::uint32_t entries = word(at, 2);
        tableScale = word(at, 2);
        entrySize = word(at, 2);
        framesPerEntry = word(at, 2);
        // Wider entries than a 32-bit value cannot be held.
        if (entrySize < 1 || entrySize > 4)
            throw CMP3Exception(CMP3Exception::IncompleteVbrHeader, reader.fileName());
        table.reserve(entries + 1);
        for (std::uint32_t i = 0; i <= entries; ++i)
            table.push_back(word(at, entrySize));
    } else {
        throw CMP3Exception(CMP3Exception::NoVbrHeader, reader.fileName());
    }
    if (frames == 0 || bytes == 0)
        throw CMP3Exception(CMP3Exception::IncompleteVbrHeader, reader.fileName());
    // Whole seconds: 1000 frames of 1152 samples at 44100 Hz give 26, and 417959 bytes then
    // average 16075 a second. Less than one second gives 0 and is refused before the division.
    const std::uint64_t seconds = std::uint64_t{frames} * frame.samplesPerFrame / frame.sampleRate;
    if (seconds == 0)
        throw CMP3Exception(CMP3Exception::IncompleteVbrHeader, reader.fileName());
    averageBytesPerSecond = static_cast<std::uint32_t>(bytes / seconds);
}

// ---- reader

CMp3FileReader::CMp3FileReader(const char* path, std::uint64_t beginOffset)
    : m_fileName(path ? path : "")
    , m_begin(beginOffset)
{
    // Only a plain file: the open of a pipe named like a song would wait for
    // a writer that never comes.
    m_file = path ? compat::openRegularFileStream(std::filesystem::path(path)) : nullptr;
    if (!m_file)
        throw CMP3Exception(CMP3Exception::OpenFile, m_fileName, "CreateFile", true);
    // The window is the buffer: no second copy through stdio's.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    if (std::fseek(m_file, 0, SEEK_END) != 0 || std::ftell(m_file) < 0) {
        std::fclose(m_file);
        throw CMP3Exception(CMP3Exception::SetFilePosition, m_fileName, "SetFilePointer", true);
    }
    m_size = static_cast<std::uint64_t>(std::ftell(m_file));
    // The destructor does not run when a constructor throws, so the file is closed here.
    try {
        start();
    } catch (...) {
        std::fclose(m_file);
        throw;
    }
}

// The buffer is not copied and must outlive the reader. A null one counts as empty, and the frame
// search then throws.
CMp3FileReader::CMp3FileReader(const std::uint8_t* bytes, std::size_t size)
    : m_bytes(bytes)
    , m_size(bytes ? size : 0)
{
    start();
}

CMp3FileReader::~CMp3FileReader()
{
    if (m_file)
        std::fclose(m_file);
}

void CMp3FileReader::start()
{
    // The end is not known yet, so this search may use the whole file; only a VBR header found in
    // the frame sets another bound.
    m_frame = std::make_unique<CMp3FrameHeader>(*this, 0, false);
    std::uint32_t tag = 0;
    std::uint32_t vbri = 0;
    read(CMp3VbrHeader::tagOffset(*m_frame), 4, tag);
    read(m_frame->offset + 36, 4, vbri);
    if (tag == 0x58696E67u || tag == 0x496E666Fu || vbri == 0x56425249u) {
        try {
            m_vbrHeader = std::make_unique<CMp3VbrHeader>(*this, *m_frame);
        } catch (const CMP3Exception&) {
            // A damaged VBR header: the frames themselves give the counts.
            m_vbrHeader.reset();
        }
    }
    if (m_vbrHeader) {
        m_vbr = true;
        m_averageBytesPerSecond = m_vbrHeader->averageBytesPerSecond;
        m_end = m_begin + m_vbrHeader->bytes;
    } else {
        m_vbr = false;
        m_averageBytesPerSecond = m_frame->bitRate / 8;
    }
    if (m_end == 0)
        m_end = m_size;
}

std::uint64_t CMp3FileReader::dataEnd() const
{
    // While the end is unknown the file's size serves.
    const std::uint64_t end = m_end != 0 ? m_end : m_size;
    return end > m_begin ? end - m_begin : 0;
}

void CMp3FileReader::fill(std::uint64_t offset)
{
    const std::uint64_t available = m_size > m_begin ? m_size - m_begin : 0;
    // The frame search steps back at most a frame and its tolerance, and
    // a search from a frame looks ahead; a little behind is kept.
    const std::uint64_t start = offset > kWindowBehind ? offset - kWindowBehind : 0;
    const std::uint64_t want = std::min<std::uint64_t>(kWindowSize, available > start ? available - start : 0);
    if (m_window.empty())
        m_window.resize(kWindowSize);
    std::uint64_t kept = 0;
    // What the old window shares with the new one moves to the front and only the rest is read: in
    // a long file, a read at 0x40000 with a window from 0 to 0x40000 makes start 0x38000, keeps
    // 0x8000 bytes and fetches 0x38000. A start before the old window keeps nothing.
    if (start >= m_windowStart && start < m_windowStart + m_windowSize) {
        kept = m_windowStart + m_windowSize - start;
        std::memmove(m_window.data(), m_window.data() + (start - m_windowStart), kept);
    }
    m_windowStart = start;
    // Set before the file is touched, so that after a throw the window claims only the bytes it
    // holds.
    m_windowSize = kept;
    if (kept >= want)
        return;
    if (std::fseek(m_file, static_cast<long>(m_begin + start + kept), SEEK_SET) != 0)
        throw CMP3Exception(CMP3Exception::SetFilePosition, m_fileName, "SetFilePointer", true);
    const std::size_t arrived = std::fread(m_window.data() + kept, 1, want - kept, m_file);
    if (arrived < want - kept && std::ferror(m_file))
        throw CMP3Exception(CMP3Exception::ReadFile, m_fileName, "ReadFile", true);
    m_windowSize = kept + arrived;
}

// Joins n bytes, highest first, into value, which has room for 4. Without enough bytes it returns
// false with value 0.
bool CMp3FileReader::read(std::uint64_t offset, unsigned n, std::uint32_t& value)
{
    value = 0;
    const std::uint8_t* at = nullptr;
    if (m_bytes) {
        const std::uint64_t available = m_size > m_begin ? m_size - m_begin : 0;
        if (offset + n > available)
            return false;
        at = m_bytes + m_begin + offset;
    } else {
        if (offset < m_windowStart || offset + n > m_windowStart + m_windowSize)
            fill(offset);
        if (offset < m_windowStart || offset + n > m_windowStart + m_windowSize)
            return false;
        at = m_window.data() + (offset - m_windowStart);
    }
    for (unsigned i = 0; i < n; ++i)
        value = (value << 8) | at[i];
    return true;
}

bool CMp3FileReader::GetNextFrame()
{
    try {
        // The new header is built before the old one is given up, so after false frame() is still
        // the last good frame, which measure uses. A read error ends the walk just as the end of
        // the data does.
        auto next = std::make_unique<CMp3FrameHeader>(*this, m_frame->offset + m_frame->distance, false);
        m_frame = std::move(next);
        return true;
    } catch (...) {
        return false;
    }
}

// ---- measuring

namespace {

bool measure(CMp3FileReader& reader, Mp3AudioInfo& info)
{
    const CMp3FrameHeader& first = reader.frame();
    info.channels = first.channelMode == 3 ? 1 : 2;
    info.bitRate = first.bitRate;
    info.sampleRate = first.sampleRate;
    std::uint32_t count = 1;
    while (reader.GetNextFrame())
        ++count;
    const CMp3FrameHeader& last = reader.frame();
    // Every frame is taken to last as long as the last one: 1000 frames of 1152 samples at 44100
    // Hz make 26122 ms. The bound below keeps the cast in range, as converting a larger double
    // would be undefined.
    const double duration = double(count) * last.samplesPerFrame / last.sampleRate * 1000.0;
    info.duration = static_cast<std::uint32_t>(std::min(duration, 4294967295.0));
    info.frames = count;
    return true;
}

} // namespace

bool readMp3AudioInfo(const char* path, Mp3AudioInfo& info)
{
    // The reader throws before measure writes anything, so info is untouched on false.
    try {
        CMp3FileReader reader(path, 0);
        return measure(reader, info);
    } catch (...) {
        return false;
    }
}

bool readMp3AudioInfo(const std::uint8_t* bytes, std::size_t size, Mp3AudioInfo& info)
{
    try {
        CMp3FileReader reader(bytes, size);
        return measure(reader, info);
    } catch (...) {
        return false;
    }
}

} // namespace kantora
