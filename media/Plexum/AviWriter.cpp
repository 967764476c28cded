/*
 * Writes AVI files with motion JPEG video as stream 0 and IMA ADPCM audio as stream 1. open starts
 * a temporary file with room for the headers, addVideoFrame and addAudioBlocks append chunks
 * through addChunk while m_index and m_totals keep account of them, and complete adds the index
 * and then goes back to fill in the headers. finish does the same and commits the file to its
 * target. A failed add sets m_failed, which makes later adds and complete refuse until discard or
 * a new open resets it.
 */
#include "media/Plexum/AviWriter.h"

#include "compat/win/Bytes.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Plexum::detail {

namespace {

constexpr std::uint32_t kAviHasIndex = 0x10;
constexpr std::uint32_t kAviInterleaved = 0x100;
// Four fields of 4 bytes, as aviIndex writes them: id, flags, offset and size.
constexpr std::size_t kIndexEntryBytes = 16;

// Copies exactly four bytes and no terminator, so id must have at least four characters.
void appendId(std::vector<std::uint8_t>& out, const char id[4])
{
    out.insert(out.end(), id, id + 4);
}

// Opens a list or chunk whose size is filled in by closeSize.
std::size_t openSized(std::vector<std::uint8_t>& out, const char id[4])
{
    appendId(out, id);
    compat::appendLe32(out, 0);
    // The position just after the size field. closeSize finds the field 4 bytes before it, and
    // whatever is appended from here on counts towards the size.
    return out.size();
}

// Takes everything from start to the current end as contents, so an outer list is closed only
// after the lists and chunks inside it. No padding is added; the header chunks built here all have
// even lengths.
void closeSize(std::vector<std::uint8_t>& out, std::size_t start)
{
    compat::putLe32(out, start - 4, static_cast<std::uint32_t>(out.size() - start));
}

// Each block of blockAlign bytes lasts samples / rate seconds. At 44100 Hz with 1024-byte mono
// blocks of 2041 samples that is 44100 * 1024 / 2041 = 22125 bytes. The product is taken in 64
// bits because a high rate with large blocks passes 32, and a format without samples gives 0
// instead of a division by zero.
std::uint32_t averageBytesPerSecond(const AviAudioFormat& audio)
{
    const std::uint16_t samples = imaSamplesPerBlock(audio.blockAlign, audio.channels);
    return samples ? static_cast<std::uint32_t>(std::uint64_t(audio.rate) * audio.blockAlign / samples) : 0;
}

// rate / scale is the number of units per second, and length counts those same units: frames for
// video, blocks for audio. Callers must keep the three in step, or the duration comes out wrong.
void appendStreamHeader(std::vector<std::uint8_t>& out, const char type[4], const char handler[4], std::uint32_t scale,
    std::uint32_t rate, std::uint32_t length, std::uint32_t buffer, std::uint32_t sampleSize, std::uint16_t right,
    std::uint16_t bottom)
{
    const std::size_t start = openSized(out, "strh");
    appendId(out, type);
    appendId(out, handler);
    compat::appendLe32(out, 0); // flags
    compat::appendLe16(out, 0); // priority
    compat::appendLe16(out, 0); // language
    compat::appendLe32(out, 0); // initial frames
    compat::appendLe32(out, scale);
    compat::appendLe32(out, rate);
    compat::appendLe32(out, 0); // start
    compat::appendLe32(out, length);
    compat::appendLe32(out, buffer);
    compat::appendLe32(out, 0xFFFFFFFF); // quality: the default
    compat::appendLe32(out, sampleSize);
    compat::appendLe16(out, 0); // frame rectangle: left, top, right, bottom
    compat::appendLe16(out, 0);
    compat::appendLe16(out, right);
    compat::appendLe16(out, bottom);
    closeSize(out, start);
}

} // namespace

std::uint16_t imaSamplesPerBlock(std::uint16_t blockAlign, std::uint16_t channels)
{
    // Also keeps the unsigned subtraction below from wrapping. Callers take 0 to mean an unusable
    // format.
    if (channels == 0 || blockAlign <= 4u * channels)
        return 0;
    // Each channel spends 4 bytes of the block on a header that holds one sample; the rest packs
    // two samples to a byte. For 2048-byte stereo blocks that is (2048 - 8) * 2 / 2 + 1 = 2041.
    return static_cast<std::uint16_t>((blockAlign - 4u * channels) * 2u / channels + 1u);
}

// The length is the same for all arguments, 328 bytes up to and including the "movi" id. complete
// writes the result over the room that open reserved, so a field added here must be matched in
// kAviHeaderBytes, or the first chunk would be overwritten or follow a gap.
std::vector<std::uint8_t> aviHeaders(const AviVideoFormat& video, const AviAudioFormat& audio, const AviTotals& totals)
{
    std::vector<std::uint8_t> out;
    out.reserve(kAviHeaderBytes);
    appendId(out, "RIFF");
    // The whole file after this field: headers, chunks, the index.
    compat::appendLe32(out,
        static_cast<std::uint32_t>(
            kAviHeaderBytes - 8 + totals.moviBytes + 8 + kIndexEntryBytes * totals.indexEntries));
    appendId(out, "AVI ");

    const std::size_t hdrl = openSized(out, "LIST");
    appendId(out, "hdrl");
    const std::size_t avih = openSized(out, "avih");
    // Just the numerator of the frame rate, with 1 in place of 0 because it is a divisor in the
    // next line.
    const std::uint32_t fps = video.fpsNumerator ? video.fpsNumerator : 1;
    // Microseconds per frame: 30000/1001 frames per second give 1000000 * 1001 / 30000 = 33366.
    compat::appendLe32(out, static_cast<std::uint32_t>(std::uint64_t(1000000) * video.fpsDenominator / fps));
    // An upper bound, as if every frame were as large as the largest one. The sum with the audio
    // rate is held to what the 32-bit field can take.
    const std::uint64_t videoBytesPerSecond
        = std::uint64_t(totals.largestVideoChunk) * fps / (video.fpsDenominator ? video.fpsDenominator : 1);
    compat::appendLe32(out,
        static_cast<std::uint32_t>(std::min<std::uint64_t>(
            videoBytesPerSecond + averageBytesPerSecond(audio), std::numeric_limits<std::uint32_t>::max())));
    compat::appendLe32(out, 0); // padding granularity
    compat::appendLe32(out, kAviHasIndex | kAviInterleaved);
    compat::appendLe32(out, totals.videoFrames);
    compat::appendLe32(out, 0); // initial frames
    compat::appendLe32(out, 2); // streams
    // Room for the largest chunk together with its 8-byte id and size.
    compat::appendLe32(out, std::max(totals.largestVideoChunk, totals.largestAudioChunk) + 8);
    compat::appendLe32(out, video.width);
    compat::appendLe32(out, video.height);
    for (int i = 0; i < 4; ++i)
        compat::appendLe32(out, 0);
    closeSize(out, avih);

    // Stream 0: motion JPEG.
    std::size_t strl = openSized(out, "LIST");
    appendId(out, "strl");
    // The sample size of 0 says that frames vary in length.
    appendStreamHeader(out, "vids", "MJPG", video.fpsDenominator, video.fpsNumerator, totals.videoFrames,
        totals.largestVideoChunk, 0, static_cast<std::uint16_t>(video.width), static_cast<std::uint16_t>(video.height));
    std::size_t strf = openSized(out, "strf");
    compat::appendLe32(out, 40); // BITMAPINFOHEADER
    compat::appendLe32(out, video.width);
    compat::appendLe32(out, video.height);
    compat::appendLe16(out, 1); // planes
    compat::appendLe16(out, 24); // bits per pixel once decoded
    appendId(out, "MJPG");
    // Size of a decoded picture at 3 bytes per pixel, not of the JPEG data.
    compat::appendLe32(out, video.width * video.height * 3);
    for (int i = 0; i < 4; ++i)
        compat::appendLe32(out, 0); // resolution, colours
    closeSize(out, strf);
    closeSize(out, strl);

    // Stream 1: IMA ADPCM; a block is the unit of scale, rate and length.
    const std::uint16_t samplesPerBlock = imaSamplesPerBlock(audio.blockAlign, audio.channels);
    strl = openSized(out, "LIST");
    appendId(out, "strl");
    const char noHandler[4] = {0, 0, 0, 0};
    // At 44100 Hz with 2041 samples per block, rate / scale is about 21.6 blocks per second, and
    // the sample size is one whole block.
    appendStreamHeader(out, "auds", noHandler, samplesPerBlock, audio.rate, totals.audioBlocks,
        totals.largestAudioChunk, audio.blockAlign, 0, 0);
    strf = openSized(out, "strf");
    compat::appendLe16(out, kWaveFormatDviAdpcm);
    compat::appendLe16(out, audio.channels);
    compat::appendLe32(out, audio.rate);
    compat::appendLe32(out, averageBytesPerSecond(audio));
    compat::appendLe16(out, audio.blockAlign);
    compat::appendLe16(out, 4); // bits per sample
    // The two extra bytes are the samples per block that follow; the basic format fields have no
    // place for them.
    compat::appendLe16(out, 2); // extra bytes
    compat::appendLe16(out, samplesPerBlock);
    closeSize(out, strf);
    closeSize(out, strl);
    // Closed before the movi list begins, which stands beside hdrl and not inside it.
    closeSize(out, hdrl);

    appendId(out, "LIST");
    // Set directly, since the chunks are not in this buffer and closeSize could not count them;
    // the 4 is the "movi" id.
    compat::appendLe32(out, 4 + totals.moviBytes);
    appendId(out, "movi");
    return out;
}

std::vector<std::uint8_t> aviChunk(const char id[4], std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> out;
    out.reserve(8 + data.size() + 1);
    appendId(out, id);
    compat::appendLe32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // Chunks start at even offsets. The pad byte is not part of the stated size: 5 bytes of data
    // give a size of 5 and 14 bytes in all.
    if (data.size() % 2)
        out.push_back(0);
    return out;
}

std::vector<std::uint8_t> aviIndex(std::span<const AviIndexEntry> entries)
{
    std::vector<std::uint8_t> out;
    out.reserve(8 + kIndexEntryBytes * entries.size());
    appendId(out, "idx1");
    compat::appendLe32(out, static_cast<std::uint32_t>(kIndexEntryBytes * entries.size()));
    for (const AviIndexEntry& entry : entries) {
        appendId(out, entry.id);
        compat::appendLe32(out, entry.flags);
        compat::appendLe32(out, entry.offset);
        compat::appendLe32(out, entry.size);
    }
    return out;
}

bool AviWriter::open(const std::filesystem::path& target)
{
    // Drops whatever an earlier open left behind, including its totals and the failure mark.
    discard();
    // A file of its own: the one an earlier open handed out stays with its holder.
    m_file = std::make_shared<compat::AtomicFile>();
    if (!m_file->open(target))
        return false;
    // A second stream on the temporary file: the headers go back to its start.
    m_out.open(m_file->temporaryPath(), std::ios::binary | std::ios::in | std::ios::out);
    // The headers depend on totals known only at the end. These zeros hold their place, so that
    // the first chunk lands where the finished movi list begins.
    const std::vector<std::uint8_t> room(kAviHeaderBytes, 0);
    m_out.write(reinterpret_cast<const char*>(room.data()), static_cast<std::streamsize>(room.size()));
    if (!m_out) {
        discard();
        return false;
    }
    return true;
}

bool AviWriter::addChunk(const char id[4], std::span<const std::uint8_t> data)
{
    if (!m_out.is_open() || m_failed)
        return false;
    const std::vector<std::uint8_t> chunk = aviChunk(id, data);
    // The RIFF sizes are 32 bits: the file with its index must stay below 4 GiB.
    const std::uint64_t after = kAviHeaderBytes + std::uint64_t(m_totals.moviBytes) + chunk.size() + 8
        + kIndexEntryBytes * (m_index.size() + 1);
    // The sum takes in this chunk with its padding and the index as it would be with one more
    // entry, so complete still has room for the index after the last accepted chunk.
    if (after > std::numeric_limits<std::uint32_t>::max()) {
        m_failed = true;
        return false;
    }
    // Offsets count from the "movi" id, so the first chunk is at 4; after a 14-byte chunk the next
    // is at 18. Every entry is marked as a key frame, as each JPEG decodes by itself.
    AviIndexEntry entry{
        {id[0], id[1], id[2], id[3]}, kAviKeyFrame, 4 + m_totals.moviBytes, static_cast<std::uint32_t>(data.size())};
    m_out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    if (!m_out) {
        m_failed = true;
        return false;
    }
    // Recorded only after the write went through, so the index and totals never mention a chunk
    // that failed. moviBytes includes the padding, the entry's size does not.
    m_index.push_back(entry);
    m_totals.moviBytes += static_cast<std::uint32_t>(chunk.size());
    m_totals.indexEntries = static_cast<std::uint32_t>(m_index.size());
    return true;
}

bool AviWriter::addVideoFrame(std::span<const std::uint8_t> jpeg)
{
    // "00" is the stream number and has to match the order of the stream lists in aviHeaders, as
    // does "01" for the audio.
    if (!addChunk("00dc", jpeg))
        return false;
    ++m_totals.videoFrames;
    m_totals.largestVideoChunk = std::max(m_totals.largestVideoChunk, static_cast<std::uint32_t>(jpeg.size()));
    return true;
}

bool AviWriter::addAudioBlocks(std::span<const std::uint8_t> blocks)
{
    // Whole blocks only: a decoder takes nothing else.
    if (m_audio.blockAlign == 0 || blocks.empty() || blocks.size() % m_audio.blockAlign != 0) {
        // A wrong block size spoils the whole file, not just this call: complete will refuse
        // afterwards.
        m_failed = true;
        return false;
    }
    if (!addChunk("01wb", blocks))
        return false;
    // Counts blocks, not calls, because the stream header gives its length in blocks: 4096 bytes
    // at a blockAlign of 1024 add 4.
    m_totals.audioBlocks += static_cast<std::uint32_t>(blocks.size() / m_audio.blockAlign);
    m_totals.largestAudioChunk = std::max(m_totals.largestAudioChunk, static_cast<std::uint32_t>(blocks.size()));
    return true;
}

bool AviWriter::complete()
{
    // Each of these must be nonzero for the headers to give a picture size, a frame rate and an
    // audio rate.
    const bool formats = m_video.width && m_video.height && m_video.fpsNumerator && m_video.fpsDenominator
        && imaSamplesPerBlock(m_audio.blockAlign, m_audio.channels) && m_audio.rate;
    if (!m_out.is_open() || m_failed || !formats) {
        discard();
        return false;
    }
    // The index goes at the current end of the file, right after the last chunk, so it must be
    // written before the seek back to the start.
    const std::vector<std::uint8_t> index = aviIndex(m_index);
    m_out.write(reinterpret_cast<const char*>(index.data()), static_cast<std::streamsize>(index.size()));
    const std::vector<std::uint8_t> headers = aviHeaders(m_video, m_audio, m_totals);
    m_out.seekp(0);
    m_out.write(reinterpret_cast<const char*>(headers.data()), static_cast<std::streamsize>(headers.size()));
    // Pushes buffered bytes out so that a late write error shows in m_out before it is tested.
    m_out.flush();
    const bool written = bool(m_out);
    m_out.close();
    if (!written) {
        discard();
        return false;
    }
    // m_file is left alone: it holds the finished temporary file, not yet at its target. Call
    // complete once per open, because a second call finds the stream closed and discards that
    // file.
    m_index.clear();
    m_totals = {};
    return true;
}

bool AviWriter::finish()
{
    if (!complete())
        return false;
    // The target is touched only here, after the stream is closed and everything was written.
    if (!m_file->commit()) {
        discard();
        return false;
    }
    return true;
}

void AviWriter::discard()
{
    if (m_out.is_open())
        m_out.close();
    // Comes after close so that error bits set by closing are dropped too and do not carry over
    // into the next open.
    m_out.clear();
    m_file->discard();
    m_index.clear();
    m_totals = {};
    m_failed = false;
}

} // namespace Plexum::detail
