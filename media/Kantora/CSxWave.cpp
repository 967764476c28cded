/*
 * Describes PCM sound by a format, a frame count and the offset of the first sample byte, and
 * leaves the bytes themselves in a CSxMemFile. Load checks the header inside the first view and
 * sets those three; GetPCMData, GetWaveData and Save add the offset to positions counted from the
 * first sample. A frame here is one sample for each channel, nBlockAlign bytes long. A loaded
 * sound stays open read-only on its path, while a copy holds its bytes in anonymous memory.
 */
#include "media/Kantora/CSxWave.h"

#include "compat/mfc/CFile.h"
#include "compat/win/Bytes.h"
#include "compat/win/TextCodec.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

void WriteWaveHeader(std::span<std::uint8_t, 44> header, const WaveFormat& format, std::uint32_t dataSize)
{
    std::memcpy(header.data(), "RIFF", 4);
    // The RIFF size leaves out its own 8 leading bytes: 44 - 8 = 36, so 1000 bytes of samples give
    // 1036.
    compat::putLe32(header, 4, dataSize + 36);
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    compat::putLe32(header, 16, 16);
    compat::putLe16(header, 20, format.wFormatTag);
    compat::putLe16(header, 22, format.nChannels);
    compat::putLe32(header, 24, format.nSamplesPerSec);
    compat::putLe32(header, 28, format.nAvgBytesPerSec);
    compat::putLe16(header, 32, format.nBlockAlign);
    compat::putLe16(header, 34, format.wBitsPerSample);
    std::memcpy(header.data() + 36, "data", 4);
    compat::putLe32(header, 40, dataSize);
}

CSxWave::CSxWave()
{
    Reset();
}

CSxWave::CSxWave(const CSxWave& other)
{
    *this = other;
}

CSxWave& CSxWave::operator=(const CSxWave& other)
{
    if (this == &other)
        return *this;
    m_format = other.m_format;
    m_frames = other.m_frames;
    m_dataOffset = other.m_dataOffset;
    m_file.Close();
    // Reading the source moves its view, hence the cast; the view is put back at its old offset
    // afterwards. Copy brings over the whole pool, header included, which keeps the copied
    // m_dataOffset right.
    auto& source = const_cast<CSxMemFile&>(other.m_file);
    if (m_file.Open(nullptr, false, std::uint32_t{m_format.nBlockAlign} * m_frames) && source.IsOpen()) {
        const std::uint32_t last = source.GetLastAdjuestOffset();
        m_file.Copy(source);
        source.AdjuestView(last, nullptr);
    }
    return *this;
}

CSxWave::~CSxWave() = default;

bool CSxWave::Reset()
{
    m_frames = 0;
    m_dataOffset = 0;
    const std::uint16_t extra = m_format.cbSize;
    m_format = WaveFormat{};
    m_format.cbSize = extra;
    m_file.Close();
    return true;
}

bool CSxWave::Load(const char* path, std::uint32_t* formatTag)
{
    m_file.Close();
    if (!path || !*path)
        return false;
    CFile file;
    if (!file.Open(std::filesystem::path(path), CFile::modeRead | CFile::shareDenyNone))
        return false;
    const bool ok = Load(&file, formatTag);
    file.Close();
    return ok;
}

bool CSxWave::Load(CFile* file, std::uint32_t* formatTag)
{
    m_file.Close();
    if (!file || !file->IsOpen())
        return false;
    // The pool opens the path by itself, so the caller may close the CFile once this returns, as
    // the path overload does.
    const std::string path = compat::utf16ToUtf8(file->GetFilePath());
    const ULONGLONG length = file->GetLength();
    if (path.empty() || length > 0xFFFFFFFFull || !m_file.Open(path.c_str(), true, static_cast<std::uint32_t>(length)))
        return false;
    std::uint32_t available = 0;
    const unsigned char* h = m_file.AdjuestView(0, &available);
    if (!h || available < 16)
        return false;
    // The header reads below go through h and head, so nothing may move the view until the data
    // size has been read.
    const std::span<const std::uint8_t> head(h, available);
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0)
        return false;
    if (available < 20)
        return false;
    // The format data starts at 20, and the data chunk's id and size need 8 more bytes, which
    // makes the 28. A plain 16-byte format thus needs 44 bytes.
    const std::uint32_t fmtSize = compat::getLe32(head, 16);
    // The header up to the data size must lie in the file's first view.
    if (fmtSize % 2 != 0 || fmtSize < 16 || std::uint64_t{fmtSize} + 28 > available)
        return false;
    const std::uint32_t tag = compat::getLe16(head, 20);
    if (tag != 1) {
        if (formatTag)
            *formatTag = tag;
        return false;
    }
    // Writers put other chunks (LIST, fact, ...) between the format and the
    // data; they are stepped over, each padded to an even size.
    std::uint64_t dataAt = 20 + std::uint64_t{fmtSize};
    // With a 16-byte format the search starts at 36; a LIST chunk of 27 bytes moves it to 36 + 8 +
    // 27 + 1 = 72. The check at the end keeps the next id and size inside the view, and the 64-bit
    // sum stops a huge chunk size from wrapping.
    while (std::memcmp(h + dataAt, "data", 4) != 0) {
        const std::uint32_t chunkSize = compat::getLe32(head, static_cast<std::size_t>(dataAt) + 4);
        dataAt += 8 + std::uint64_t{chunkSize} + (chunkSize & 1);
        if (dataAt + 8 > available)
            return false;
    }
    WaveFormat format;
    format.wFormatTag = 1;
    format.nChannels = compat::getLe16(head, 22);
    format.nSamplesPerSec = compat::getLe32(head, 24);
    format.nAvgBytesPerSec = compat::getLe32(head, 28);
    format.nBlockAlign = compat::getLe16(head, 32);
    format.wBitsPerSample = compat::getLe16(head, 34);
    // Every count of the sound divides by these.
    if (format.nChannels == 0 || format.nBlockAlign == 0 || format.nSamplesPerSec == 0)
        return false;
    const std::uint32_t dataSize = compat::getLe32(head, static_cast<std::size_t>(dataAt) + 4);
    // dataAt + 8 was checked against the view, so this offset can't exceed the pool size and the
    // subtraction below can't wrap.
    m_dataOffset = static_cast<std::uint32_t>(dataAt + 8);
    // A data size beyond the file's end is cut to the bytes present.
    const std::uint32_t present = m_file.GetMemoryPoolSize() - m_dataOffset;
    m_format = format;
    // A trailing partial frame is dropped: 1002 bytes of 4-byte frames count as 250.
    m_frames = std::min(dataSize, present) / format.nBlockAlign;
    return true;
}

bool CSxWave::Save(const char* path)
{
    CFile file;
    if (!path || !*path || !file.Open(std::filesystem::path(path), CFile::modeCreate | CFile::modeWrite))
        return false;
    const bool ok = Save(&file);
    // Close comes first so that it also runs after a failed save, and its own failure fails the
    // save.
    return file.Close() && ok;
}

bool CSxWave::Save(CFile* file)
{
    if (!file || !file->IsOpen())
        return false;
    // The header is built anew, so other chunks of a loaded file are not carried over. With no
    // open pool just the header is written, with a data size of 0.
    const std::uint32_t count = m_file.IsOpen() ? std::uint32_t{m_format.nBlockAlign} * m_frames : 0;
    std::uint8_t header[44];
    WriteWaveHeader(header, m_format, count);
    bool ok = file->Write(header, sizeof header);
    std::uint32_t done = 0;
    while (ok && done < count) {
        std::uint32_t available = 0;
        const unsigned char* at = m_file.AdjuestView(m_dataOffset + done, &available);
        if (!at)
            break;
        const std::uint32_t piece = std::min(count - done, available);
        ok = file->Write(at, piece);
        done += piece;
    }
    return ok && done == count;
}

bool CSxWave::BuildFormat(int channels, int samplesPerSecond, int bitsPerSample)
{
    m_format.wFormatTag = 1;
    m_format.nChannels = static_cast<std::uint16_t>(channels);
    m_format.nSamplesPerSec = static_cast<std::uint32_t>(samplesPerSecond);
    m_format.wBitsPerSample = static_cast<std::uint16_t>(bitsPerSample);
    m_format.nBlockAlign = static_cast<std::uint16_t>(channels * bitsPerSample / 8);
    m_format.nAvgBytesPerSec = static_cast<std::uint32_t>(channels * samplesPerSecond * bitsPerSample / 8);
    m_frames = 0;
    m_dataOffset = 0;
    return true;
}

bool CSxWave::SetSamples(int frames)
{
    return frames >= 0 && m_file.SetMemoryPoolSize(static_cast<std::uint32_t>(frames) * m_format.nBlockAlign);
}

std::uint32_t CSxWave::GetPlayTime() const
{
    if (m_format.nSamplesPerSec == 0)
        return 0;
    // Computed in double, as a 32-bit product with 1000 would overflow past 4294967 frames, about
    // 97 seconds at 44100 Hz. Fractions of a millisecond are dropped.
    return static_cast<std::uint32_t>(double(m_frames) / m_format.nSamplesPerSec * 1000.0);
}

// The bound is the pool's end, not the end of the samples, so chunks after the data can be
// reached; callers have to limit the offset by the frame count.
unsigned char* CSxWave::GetPCMData(std::uint32_t offset, std::uint32_t* available)
{
    return m_file.AdjuestView(offset + m_dataOffset, available);
}

bool CSxWave::GetWaveData(unsigned startMs, unsigned endMs, unsigned char* buffer, int* bufferLength, ADIV (*peaks)[2])
{
    if (endMs < startMs || !buffer || !bufferLength || m_format.nBlockAlign == 0 || m_format.nChannels == 0)
        return false;
    // An empty range counts as 1 ms. Frame counts round up: 1 ms at 44100 Hz is 44.1, so 45
    // frames, or 180 bytes at 4 a frame.
    const unsigned length = endMs == startMs ? 1 : endMs - startMs;
    const double rate = m_format.nSamplesPerSec;
    const std::uint64_t frames = static_cast<std::uint64_t>(std::ceil(rate * length * 0.001));
    const std::uint64_t first = static_cast<std::uint64_t>(std::ceil(rate * startMs * 0.001));
    if (frames > 0xFFFFFFFFull || first > 0xFFFFFFFFull)
        return false;
    const std::uint64_t bytes = frames * m_format.nBlockAlign;
    const std::uint64_t from = m_dataOffset + first * m_format.nBlockAlign;
    // bufferLength brings in the capacity, which must hold the full range even if fewer bytes are
    // left to read; it goes back with the bytes read.
    if (*bufferLength < 0 || static_cast<std::uint64_t>(*bufferLength) < bytes || from > 0xFFFFFFFFull)
        return false;
    std::uint32_t read = static_cast<std::uint32_t>(bytes);
    if (!m_file.Read(static_cast<std::uint32_t>(from), buffer, read))
        return false;
    *bufferLength = static_cast<int>(read);
    if (!peaks)
        return true;
    // The record array holds two channels.
    const unsigned channels = std::min<unsigned>(m_format.nChannels, 2);
    // Seeded the wrong way round so that the first sample replaces both limits. If no sample is
    // read the seeds stay. bChanged is set here but not cleared, which is left to the caller.
    for (unsigned c = 0; c < channels; ++c) {
        (*peaks)[c].nMax = std::numeric_limits<std::int32_t>::min();
        (*peaks)[c].nMin = std::numeric_limits<std::int32_t>::max();
    }
    const unsigned step = m_format.nBlockAlign / m_format.nChannels;
    const unsigned width = m_format.wBitsPerSample == 16 ? 2 : 1;
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        for (unsigned c = 0; c < channels; ++c) {
            const std::uint64_t at = frame * m_format.nBlockAlign + c * step;
            if (at + width > read)
                return true;
            // 8-bit samples are unsigned around 128, so 200 becomes 72, while 16-bit ones are
            // signed already.
            std::int32_t value;
            if (width == 2)
                value = static_cast<std::int16_t>(compat::getLe16({buffer, read}, at));
            else
                value = m_format.wBitsPerSample == 8 ? buffer[at] - 128 : buffer[at];
            ADIV& peak = (*peaks)[c];
            if (value > peak.nMax) {
                peak.nMax = value;
                peak.bChanged = true;
            }
            if (value < peak.nMin) {
                peak.nMin = value;
                peak.bChanged = true;
            }
        }
    }
    return true;
}
