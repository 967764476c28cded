/*
 * Finds MPEG audio frames in an open file by decoding 4-byte headers and hopping from one to the
 * next, reading through a sliding window. Callers loop: next() leaves a frame at bytes(), and
 * consume() must follow with its length, or the next call finds the same frame again. The window
 * moves as it refills, so a pointer from bytes() goes stale at the following next(). A failed seek
 * or read is remembered and ends the scan.
 */
#include "media/Kantora/Mp3FrameScanner.h"

#include "media/Kantora/MpegTables.h"

#include <algorithm>
#include <cstring>

namespace kantora {

namespace {

constexpr std::size_t kWindow = 4096;
constexpr long kTagSize = 128;

} // namespace

bool decodeFrameHeader(const std::uint8_t* b, SMP3FrameInfo& f)
{
    // Needs all eleven sync bits set. Fields are stored as they decode, so after a false return f
    // may hold a partial result.
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return false;
    f.versionBits = (b[1] >> 3) & 3;
    switch (f.versionBits) {
    case 0:
        f.versionCode = 2;
        break;
    case 2:
        f.versionCode = 1;
        break;
    case 3:
        f.versionCode = 0;
        break;
    default:
        return false;
    }
    f.layerBits = (b[1] >> 1) & 3;
    if (f.layerBits == 0)
        return false;
    f.layer = 4 - f.layerBits;
    f.samplesPerFrame = f.layer == 1 ? 384 : (f.layer == 3 && f.versionCode != 0 ? 576 : 1152);
    f.crc = (b[1] & 1) == 0;
    f.bitRateIndex = b[2] >> 4;
    f.sampleRateIndex = (b[2] >> 2) & 3;
    f.padding = (b[2] >> 1) & 1;
    f.privateBit = b[2] & 1;
    f.channelMode = b[3] >> 6;
    f.modeExtension = (b[3] >> 4) & 3;
    f.copyright = (b[3] >> 3) & 1;
    f.original = (b[3] >> 2) & 1;
    f.emphasis = b[3] & 3;
    // Index 15 is no header; free format (index 0) counts 1 kbit/s, so its
    // few-byte frame fails the successor check.
    if (f.bitRateIndex == 15 || f.sampleRateIndex == 3)
        return false;
    f.bitRate = f.bitRateIndex == 0 ? 1 : kMpegBitRates[f.versionCode == 0 ? 0 : 1][f.layer - 1][f.bitRateIndex];
    f.sampleRate = kMpegSampleRates[f.versionBits][f.sampleRateIndex];
    if (f.layer == 1)
        f.length = (12000 * f.bitRate / f.sampleRate + f.padding) * 4;
    else if (f.layer == 3 && f.versionCode != 0)
        f.length = 72000 * f.bitRate / f.sampleRate + f.padding;
    else
        f.length = 144000 * f.bitRate / f.sampleRate + f.padding;
    f.skip = 0;
    return f.length != 0;
}

std::uint32_t xingTagOffset(const SMP3FrameInfo& frame)
{
    // The tag follows the 4 header bytes and the Layer III side information: 4 + 32 for MPEG-1
    // stereo, 4 + 17 for MPEG-1 mono or lower-rate stereo, 4 + 9 for lower-rate mono.
    const bool mono = frame.channelMode == 3;
    if (frame.versionCode == 0)
        return mono ? 21 : 36;
    return mono ? 13 : 21;
}

bool hasXingTag(const std::uint8_t* bytes, std::uint32_t length, const SMP3FrameInfo& frame)
{
    const std::uint32_t at = xingTagOffset(frame);
    return length >= at + 4 && std::memcmp(bytes + at, "Xing", 4) == 0;
}

long fileSize(std::FILE* file)
{
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long size = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0)
        return -1;
    return size;
}

Mp3FrameScanner::Mp3FrameScanner(std::FILE* file, std::uint64_t position)
    : m_file(file)
    , m_windowStart(position)
{
    const long size = fileSize(file);
    if (size < 0) {
        m_failed = true;
        return;
    }
    m_dataEnd = static_cast<std::uint64_t>(size);
    if (size >= kTagSize) {
        char tag[3] = {};
        if (std::fseek(file, size - kTagSize, SEEK_SET) == 0 && std::fread(tag, 1, 3, file) == 3
            && std::memcmp(tag, "TAG", 3) == 0)
            m_dataEnd -= kTagSize;
    }
    m_window.reserve(kWindow * 2);
}

void Mp3FrameScanner::ensure(std::size_t n)
{
    const std::size_t held = m_window.size() - m_pos;
    if (held >= n || m_failed)
        return;
    // Dropping consumed bytes moves m_windowStart forward by the same amount, so position() is
    // unchanged and held still counts the bytes now at the front.
    if (m_pos > 0) {
        m_window.erase(m_window.begin(), m_window.begin() + static_cast<std::ptrdiff_t>(m_pos));
        m_windowStart += m_pos;
        m_pos = 0;
    }
    const std::uint64_t left = m_dataEnd > m_windowStart ? m_dataEnd - m_windowStart : 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(n, kWindow), left));
    // Running into the end of the audio data is no failure: the window stays short and next()
    // checks what it holds.
    if (want <= held)
        return;
    if (std::fseek(m_file, static_cast<long>(m_windowStart + held), SEEK_SET) != 0) {
        m_failed = true;
        return;
    }
    m_window.resize(want);
    const std::size_t arrived = std::fread(m_window.data() + held, 1, want - held, m_file);
    m_window.resize(held + arrived);
    if (arrived < want - held)
        m_failed = true;
}

bool Mp3FrameScanner::next(SMP3FrameInfo& frame)
{
    std::uint32_t skip = 0;
    while (!m_failed && remaining() >= 4) {
        ensure(4);
        if (m_window.size() - m_pos < 4)
            return false;
        if (decodeFrameHeader(bytes(), frame)) {
            bool accepted = true;
            // Near the end there is no room for a successor's header, so a frame there is accepted
            // on its own header alone.
            if (std::uint64_t{frame.length} + 4 <= remaining()) {
                ensure(frame.length + 4);
                if (m_window.size() - m_pos < frame.length + 4)
                    return false;
                SMP3FrameInfo successor;
                accepted = decodeFrameHeader(bytes() + frame.length, successor);
            }
            if (accepted) {
                frame.skip = skip;
                // A 417-byte frame with 300 bytes left is reported as 300, so consume() lands
                // exactly on the end of the data.
                if (frame.length > remaining())
                    frame.length = static_cast<std::uint32_t>(remaining());
                ensure(frame.length);
                return m_window.size() - m_pos >= frame.length;
            }
        }
        ++m_pos;
        ++skip;
    }
    return false;
}

} // namespace kantora
