/*
 * Builds JPEG, PNG, WAV, MP3 and MP4 data as byte vectors in memory, then writes them out as a
 * phone's storage. Small helpers frame a body with its length, marker or checksum, and the makers
 * append the results in the order the format demands. makeMp4 draws frames with clipFrame,
 * compresses them through encodeJpeg and wraps them in nested boxes, while makeJpeg writes its own
 * Huffman codes. makeSampleStorage replaces files of the same name; makeSampleMedia keeps them,
 * then goes on to the media tables, the applications and a playlist that names one of its files.
 */
#include "agent/SampleMedia.h"

#include "agent/CompiledManifest.h"

#include "agent/MediaStore.h"
#include "agent/PhoneImage.h"
#include "agent/ZipArchive.h"
#include "compat/win/Bytes.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <jpeglib.h>
#include <zlib.h>

namespace agent {

namespace fs = std::filesystem;

namespace {

// Adds the characters alone, with no length and no terminator. A caller that needs a zero byte
// passes a view with an explicit size, as for "JFIF\0".
void putText(MediaBytes& out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// Entropy-coded bits with the 0xFF stuffing JPEG needs.
class BitWriter
{
public:
    explicit BitWriter(MediaBytes& out)
        : m_out(out)
    { }
    // Writes the low length bits of code, highest bit first; a length of 0 writes nothing. Bits
    // gather across calls, so codes need not end on a byte border.
    void put(std::uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i) {
            m_byte = static_cast<std::uint8_t>(m_byte << 1 | ((code >> i) & 1));
            if (++m_count == 8)
                flushByte();
        }
    }
    // Fills the last byte with 1 bits, the padding JPEG prescribes. It ends because the eighth bit
    // makes put flush and reset the count; on a byte border nothing is added.
    void finish()
    {
        while (m_count != 0)
            put(1, 1);
    }

private:
    void flushByte()
    {
        m_out.push_back(m_byte);
        // A bare 0xFF would read as the start of a marker; the zero after it tells the decoder
        // that it is picture data.
        if (m_byte == 0xFF)
            m_out.push_back(0);
        m_byte = 0;
        m_count = 0;
    }
    // The caller's vector, which already holds the headers. It must outlive the writer, and
    // nothing else may append to it until finish has run.
    MediaBytes& m_out;
    std::uint8_t m_byte = 0;
    // Bits held in m_byte: 0 to 7 between calls of put.
    int m_count = 0;
};

// The usual luminance DC table; it covers every difference category up to 11.
constexpr std::array<std::uint8_t, 16> kDcBits = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
// The symbols in code order, one for each of the 12 codes that kDcBits counts (1 + 5 + 6 times 1).
// Each symbol is a difference category.
constexpr std::array<std::uint8_t, 12> kDcValues = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// A Huffman code: the low length bits of bits, ready for BitWriter::put.
struct Code
{
    std::uint32_t bits;
    int length;
};

// Derives the codes from the counts as a decoder does: codes of one length count upwards, and each
// step to the next length appends a 0 bit. Category 0 gets 00, categories 1 to 5 get 010 to 110,
// category 6 gets 1110, and so on to nine bits for category 11. The result is indexed by category.
std::array<Code, 12> dcCodes()
{
    std::array<Code, 12> codes{};
    std::uint32_t code = 0;
    std::size_t k = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < kDcBits[static_cast<std::size_t>(length - 1)]; ++i)
            codes[kDcValues[k++]] = {code++, length};
        code <<= 1;
    }
    return codes;
}

// The length field counts its own two bytes but not the marker, so the 65-byte quantiser table is
// announced as 67. A body can be 65533 bytes at most.
void segment(MediaBytes& out, std::uint8_t marker, const MediaBytes& body)
{
    out.push_back(0xFF);
    out.push_back(marker);
    compat::appendBe16(out, static_cast<std::uint32_t>(body.size() + 2));
    out.insert(out.end(), body.begin(), body.end());
}

// The length covers the body alone, while the checksum covers type and body together; that is why
// the two are joined first. IEND has no body and still gets a checksum over its four letters.
void chunk(MediaBytes& out, std::string_view type, const MediaBytes& body)
{
    compat::appendBe32(out, static_cast<std::uint32_t>(body.size()));
    MediaBytes typed(type.begin(), type.end());
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    compat::appendBe32(out, static_cast<std::uint32_t>(::crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// Replaces an existing file. The parent folder must exist, since a stream creates none; a failed
// open leaves the stream in a failed state, so the result covers that too.
bool writeFile(const fs::path& path, const MediaBytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A file already there counts as success and keeps its content, so a repeated run leaves the
// user's or an earlier run's files alone.
bool addFile(const fs::path& path, const MediaBytes& bytes)
{
    std::error_code ec;
    if (fs::exists(path, ec))
        return true;
    // The error code is not looked at here: without the folder, writeFile cannot open the file and
    // reports the failure.
    fs::create_directories(path.parent_path(), ec);
    return writeFile(path, bytes);
}

struct SampleApp
{
    const char* packageName;
    const char* label;
    const char* versionName;
    std::uint32_t versionCode;
    // Passed to makePng as the seed, where it only shifts the blue channel. For 0x3A7BD5 the shift
    // is seed * 40 modulo 256, which is 72.
    int colour;
    std::uint32_t flags;
};

constexpr SampleApp kApps[] = {
    {"com.verdant.gallery", "Gallery", "4.2.1", 421, 0x3A7BD5, 0x01},
    {"com.verdant.notes", "Notes", "2.0", 20, 0xF2C94C, 0x10},
    {"org.example.chess", "Chess Club", "1.7.3", 173, 0x27AE60, 0x10},
    {"net.example.weather", "Weather Now", "3.11", 311, 0xEB5757, 0x10},
};

} // namespace

MediaBytes makeJpeg(int width, int height, int seed)
{
    MediaBytes out = {0xFF, 0xD8};
    MediaBytes app0;
    putText(app0, std::string_view("JFIF\0", 5));
    // Version 1.1, no density unit, a 1:1 pixel shape and no thumbnail.
    app0.insert(app0.end(), {1, 1, 0, 0, 1, 0, 1, 0, 0});
    segment(out, 0xE0, app0);
    // Quantiser 1 everywhere: flat blocks keep their exact colour.
    MediaBytes dqt = {0};
    // The zero before these 64 ones selects table 0 with 8-bit entries.
    dqt.insert(dqt.end(), 64, 1);
    segment(out, 0xDB, dqt);
    // Eight bits a sample; the format wants the height before the width.
    MediaBytes sof = {8};
    compat::appendBe16(sof, static_cast<std::uint32_t>(height));
    compat::appendBe16(sof, static_cast<std::uint32_t>(width));
    sof.push_back(3);
    // 0x11 means no subsampling, so the scan holds one block of each component in turn, just as
    // the loops below write them. All three share quantiser table 0.
    for (std::uint8_t id = 1; id <= 3; ++id)
        sof.insert(sof.end(), {id, 0x11, 0});
    segment(out, 0xC0, sof);
    // DC table 0, and an AC table of one code ("0"), end of block: every
    // block is one flat colour.
    MediaBytes dht = {0x00};
    dht.insert(dht.end(), kDcBits.begin(), kDcBits.end());
    dht.insert(dht.end(), kDcValues.begin(), kDcValues.end());
    dht.push_back(0x10);
    dht.push_back(1);
    dht.insert(dht.end(), 15, 0);
    dht.push_back(0x00);
    segment(out, 0xC4, dht);
    // All three components use DC table 0 and AC table 0. The closing 0, 63, 0 covers the full
    // range of coefficients in one pass, as baseline requires.
    MediaBytes sos = {3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0};
    segment(out, 0xDA, sos);

    const auto codes = dcCodes();
    BitWriter bits(out);
    // The last DC value of each component. A block stores only its difference from it, starting
    // from 0, and without restart markers the chain runs through the whole picture.
    std::array<int, 3> previous{};
    for (int by = 0; by < height / 8; ++by) {
        for (int bx = 0; bx < width / 8; ++bx) {
            // Each channel swings between 8 and 248, which bounds the DC differences further down.
            const double r = 128 + 120 * std::sin((bx + seed) * 0.5);
            const double g = 128 + 120 * std::sin((by + seed) * 0.4 + 1);
            const double b = 128 + 120 * std::sin((bx + by) * 0.3 + seed);
            // The JFIF conversion from RGB to Y, Cb and Cr.
            const std::array<double, 3> ycc = {0.299 * r + 0.587 * g + 0.114 * b,
                128 - 0.168736 * r - 0.331264 * g + 0.5 * b, 128 + 0.5 * r - 0.418688 * g - 0.081312 * b};
            for (std::size_t c = 0; c < 3; ++c) {
                // The DC coefficient of a flat 8x8 block is eight times its level, once 128 is
                // taken off: a level of 200 gives 576. With levels from 8 to 248, two values
                // differ by 1920 at most, which fits category 11 (up to 2047), the last one in the
                // table.
                const int dc = 8 * (static_cast<int>(std::lround(ycc[c])) - 128);
                const int diff = dc - previous[c];
                previous[c] = dc;
                // The category is the number of bits in the magnitude: 0 for no change, 3 for 5,
                // 10 for 576.
                int category = 0;
                for (int magnitude = std::abs(diff); magnitude > 0; magnitude >>= 1)
                    ++category;
                bits.put(
                    codes[static_cast<std::size_t>(category)].bits, codes[static_cast<std::size_t>(category)].length);
                // The bits after the code give the exact difference. A negative one is stored plus
                // 2^category - 1, so its first bit is 0: +5 is written as 101, and -5 becomes -5 +
                // 7 = 2, written as 010.
                if (category > 0)
                    bits.put(static_cast<std::uint32_t>(diff < 0 ? diff + (1 << category) - 1 : diff), category);
                bits.put(0, 1); // end of block
            }
        }
    }
    bits.finish();
    // The end marker goes straight into the vector, past the bit writer, so finish must come
    // first; its 0xFF must not be stuffed.
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

MediaBytes encodeJpeg(const MediaBytes& rgb, int width, int height)
{
    // The size must match exactly, as the loop below reads width * 3 bytes for every row. Widening
    // before the product keeps it out of int range trouble.
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3)
        return {};
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    // The library's error exit ends the process; nothing here can fail but
    // memory, and the sizes were checked above.
    jpeg_create_compress(&info);
    // Starting from null and 0 makes the library allocate the buffer itself and enlarge it as
    // needed.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set before; they also reset the
    // quality, so that is set after. The TRUE given with the quality keeps table entries within
    // 255, as baseline needs.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    // TRUE writes all tables into the picture, so each frame of a clip can be decoded alone.
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The library takes rows as non-const but only reads them. It advances next_scanline
        // itself, which is what ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + static_cast<std::size_t>(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The buffer and size are final only after jpeg_finish_compress.
    MediaBytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    // Destroying the compressor does not release the memory buffer; that is the caller's, and it
    // comes from malloc.
    std::free(buffer);
    return out;
}

MediaBytes makePng(int width, int height, int seed)
{
    MediaBytes raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // filter: none
        for (int x = 0; x < width; ++x) {
            // Runs from 0 at the left edge to 255 at the right; at width 64, column 32 gets 8160 /
            // 63 = 129. The max avoids a division by zero for a picture one pixel wide.
            raw.push_back(static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1)));
            raw.push_back(static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1)));
            raw.push_back(static_cast<std::uint8_t>((x + y + seed * 40) & 0xFF));
        }
    }
    // The picture data is one zlib stream.
    uLongf packed = compressBound(static_cast<uLong>(raw.size()));
    MediaBytes z(packed);
    if (compress2(z.data(), &packed, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    // compress2 took packed as the room available and left the real size in it; the unused tail
    // must not reach the IDAT chunk.
    z.resize(packed);

    MediaBytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    MediaBytes ihdr;
    compat::appendBe32(ihdr, static_cast<std::uint32_t>(width));
    compat::appendBe32(ihdr, static_cast<std::uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    // IHDR has to be the first chunk and IEND the last.
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

MediaBytes makeWav(int milliseconds, int frequency)
{
    constexpr std::uint32_t kRate = 8000;
    // 600 ms gives 4800 samples, so 9600 bytes of data and a RIFF size of 9636.
    const auto samples = static_cast<std::uint32_t>(kRate * static_cast<std::uint32_t>(milliseconds) / 1000);
    MediaBytes out;
    putText(out, "RIFF");
    // The 36 is what follows this field before the samples: 4 bytes of "WAVE", 24 of the format
    // chunk and 8 of the data chunk's header.
    compat::appendLe32(out, 36 + samples * 2);
    putText(out, "WAVEfmt ");
    compat::appendLe32(out, 16);
    compat::appendLe16(out, 1); // PCM
    compat::appendLe16(out, 1); // mono
    compat::appendLe32(out, kRate);
    // Bytes a second, followed by bytes a sample and bits a sample; all three must agree with the
    // rate and the 16-bit mono layout.
    compat::appendLe32(out, kRate * 2);
    compat::appendLe16(out, 2);
    compat::appendLe16(out, 16);
    putText(out, "data");
    compat::appendLe32(out, samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i) {
        // A peak of 12000 stays well inside the 16-bit range of 32767, so nothing clips.
        const double v = 12000 * std::sin(2 * 3.14159265358979 * frequency * i / kRate);
        compat::appendLe16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v))));
    }
    return out;
}

MediaBytes makeMp3(int frames, std::string_view title, std::string_view artist)
{
    MediaBytes tag;
    const auto frame = [&](std::string_view id, std::string_view text) {
        putText(tag, id);
        // The size inside a frame is a plain 32-bit number in ID3v2.3, unlike the tag's own size
        // below. The extra 1 is the encoding byte.
        compat::appendBe32(tag, static_cast<std::uint32_t>(text.size() + 1));
        tag.insert(tag.end(), {0, 0, 0}); // flags, then ISO-8859-1 text
        putText(tag, text);
    };
    frame("TIT2", title);
    frame("TPE1", artist);
    MediaBytes out;
    putText(out, "ID3");
    // Version 2.3.0 and no tag flags.
    out.insert(out.end(), {3, 0, 0});
    const auto size = static_cast<std::uint32_t>(tag.size());
    // The tag size uses seven bits a byte, so no byte of it can look like the start of an audio
    // frame. A size of 200 is written as 0, 0, 1, 72. The ten header bytes are not counted.
    for (int shift = 21; shift >= 0; shift -= 7)
        out.push_back(static_cast<std::uint8_t>((size >> shift) & 0x7F));
    out.insert(out.end(), tag.begin(), tag.end());
    // 144 * 128000 / 44100 = 417 bytes a frame; zero side information and
    // no main data decode as silence.
    for (int i = 0; i < frames; ++i) {
        // Remembered before the four header bytes, so that the resize makes 417 bytes including
        // them. The header leaves the padding bit clear, which fixes that length; a decoder finds
        // the next frame by it.
        const std::size_t at = out.size();
        out.insert(out.end(), {0xFF, 0xFB, 0x90, 0xC4});
        out.resize(at + 417, 0);
    }
    return out;
}

namespace {

// An ISO base media box: size, type, then the body.
MediaBytes box(std::string_view type, const MediaBytes& body)
{
    MediaBytes out;
    // The size counts its own four bytes and the four of the type: a body of 32 bytes is announced
    // as 40.
    compat::appendBe32(out, static_cast<std::uint32_t>(body.size() + 8));
    putText(out, type);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Puts finished boxes side by side with no header of their own, to serve as the body of a parent
// box.
MediaBytes boxes(std::initializer_list<MediaBytes> parts)
{
    MediaBytes out;
    for (const MediaBytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A full box's version 0 and flags.
MediaBytes fullBody(std::uint32_t flags, const MediaBytes& rest)
{
    MediaBytes out;
    compat::appendBe32(out, flags & 0xFFFFFF);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

void putMatrix(MediaBytes& out)
{
    // The identity matrix. The last column is in 2.30 fixed point rather than 16.16, so its 1.0 is
    // 0x40000000.
    for (std::uint32_t v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u})
        compat::appendBe32(out, v);
}

// An MPEG-4 descriptor: tag, one length byte (every one here is short).
MediaBytes descriptor(std::uint8_t tag, const MediaBytes& body)
{
    // A single length byte reaches 127; its high bit would announce another length byte.
    MediaBytes out = {tag, static_cast<std::uint8_t>(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// One frame of the sample clip: a sky fading to the sea with a sun that
// crosses it, so every frame differs.
MediaBytes clipFrame(int width, int height, int frame, int frames)
{
    MediaBytes rgb;
    rgb.reserve(static_cast<std::size_t>(width) * height * 3);
    // Moves from one eighth of the width to seven eighths: at width 160 with 48 frames, from 20 to
    // 140. The max covers a clip of a single frame.
    const int sunX = width / 8 + (width * 3 / 4) * frame / std::max(1, frames - 1);
    const int sunY = height / 3;
    const int radius = height / 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool sea = y > height * 2 / 3;
            const bool sun = (x - sunX) * (x - sunX) + (y - sunY) * (y - sunY) <= radius * radius;
            const int r = sun ? 250 : sea ? 20 : 90 + 100 * y / height;
            // The sea is made of stripes 8 pixels wide that swap between 70 and 90 with every
            // frame, so it changes along with the sun.
            const int g = sun ? 200 : sea ? 70 + 20 * ((x / 8 + frame) % 2) : 140 + 60 * y / height;
            const int b = sun ? 60 : sea ? 140 : 230;
            rgb.insert(
                rgb.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)});
        }
    return rgb;
}

} // namespace

MediaBytes makeMp4(int width, int height, int frames, int fps)
{
    // The sample entry stores width and height in 16 bits, and both fps and the frame count must
    // be positive for the durations below.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF || frames <= 0 || fps <= 0)
        return {};
    std::vector<MediaBytes> samples;
    for (int i = 0; i < frames; ++i)
        samples.push_back(encodeJpeg(clipFrame(width, height, i, frames), width, height));
    // 48 frames at 8 a second give 6000 ms.
    const auto durationMs = static_cast<std::uint32_t>(frames * 1000 / fps);

    // Every sample is a key frame (no sync table), one chunk holds them all,
    // and the movie box goes first so a player can start at once.
    const auto movie = [&](std::uint32_t chunkOffset) {
        // The box tree is built from the inside out, since each box needs its body's size. The
        // offset fills a fixed 32-bit field, so the size of the result does not depend on its
        // value.
        MediaBytes mvhd;
        compat::appendBe32(mvhd, 0); // created
        compat::appendBe32(mvhd, 0); // modified
        // The time scale, in units a second: durations in this header and in the track header are
        // in milliseconds.
        compat::appendBe32(mvhd, 1000);
        compat::appendBe32(mvhd, durationMs);
        compat::appendBe32(mvhd, 0x10000); // rate 1.0
        compat::appendBe16(mvhd, 0x100); // volume 1.0
        mvhd.insert(mvhd.end(), 10, 0);
        putMatrix(mvhd);
        mvhd.insert(mvhd.end(), 24, 0);
        compat::appendBe32(mvhd, 2); // next track id

        MediaBytes tkhd;
        compat::appendBe32(tkhd, 0);
        compat::appendBe32(tkhd, 0);
        compat::appendBe32(tkhd, 1); // track id
        compat::appendBe32(tkhd, 0);
        compat::appendBe32(tkhd, durationMs);
        tkhd.insert(tkhd.end(), 8, 0);
        compat::appendBe32(tkhd, 0); // layer, alternate group
        compat::appendBe32(tkhd, 0); // volume, reserved
        putMatrix(tkhd);
        // Sizes here are 16.16 fixed point: 160 becomes 0x00A00000.
        compat::appendBe32(tkhd, static_cast<std::uint32_t>(width) << 16);
        compat::appendBe32(tkhd, static_cast<std::uint32_t>(height) << 16);

        MediaBytes mdhd;
        compat::appendBe32(mdhd, 0);
        compat::appendBe32(mdhd, 0);
        // The media's own clock ticks once a frame, so the duration is simply the frame count: 48
        // ticks at 8 a second are the same six seconds.
        compat::appendBe32(mdhd, static_cast<std::uint32_t>(fps));
        compat::appendBe32(mdhd, static_cast<std::uint32_t>(frames));
        compat::appendBe16(mdhd, 0x55C4); // "und"
        compat::appendBe16(mdhd, 0);

        MediaBytes hdlr(4, 0);
        putText(hdlr, "vide");
        hdlr.insert(hdlr.end(), 12, 0);
        putText(hdlr, std::string_view("VideoHandler\0", 13));

        // JPEG frames in an MPEG-4 visual sample entry (object type 0x6C).
        MediaBytes config = {0x6C, 0x11, 0, 0, 0};
        compat::appendBe32(config, 0);
        compat::appendBe32(config, 0);
        MediaBytes es = {0, 1, 0};
        const MediaBytes decoder = descriptor(0x04, config);
        es.insert(es.end(), decoder.begin(), decoder.end());
        const MediaBytes sl = descriptor(0x06, {0x02});
        es.insert(es.end(), sl.begin(), sl.end());
        // Six reserved bytes, then the index of the data reference, counted from 1: the one entry
        // in dref below.
        MediaBytes entry(6, 0);
        compat::appendBe16(entry, 1); // data reference
        entry.insert(entry.end(), 16, 0);
        compat::appendBe16(entry, static_cast<std::uint32_t>(width));
        compat::appendBe16(entry, static_cast<std::uint32_t>(height));
        // 72 dots an inch in 16.16 fixed point, across and down.
        compat::appendBe32(entry, 0x480000);
        compat::appendBe32(entry, 0x480000);
        compat::appendBe32(entry, 0);
        compat::appendBe16(entry, 1); // frames a sample
        // The fixed field for a compressor name, left empty; its full 32 bytes must be there for
        // the later fields to be found.
        entry.insert(entry.end(), 32, 0);
        compat::appendBe16(entry, 24);
        compat::appendBe16(entry, 0xFFFF);
        // The descriptors nest: decoder settings and sync layer inside the stream descriptor. The
        // esds box follows the fixed fields, as a child of the entry.
        const MediaBytes esds = box("esds", fullBody(0, descriptor(0x03, es)));
        entry.insert(entry.end(), esds.begin(), esds.end());

        MediaBytes stsd;
        compat::appendBe32(stsd, 1);
        const MediaBytes mp4v = box("mp4v", entry);
        stsd.insert(stsd.end(), mp4v.begin(), mp4v.end());
        // One run: every frame lasts one tick of the media clock.
        MediaBytes stts;
        compat::appendBe32(stts, 1);
        compat::appendBe32(stts, static_cast<std::uint32_t>(frames));
        compat::appendBe32(stts, 1);
        // One run starting at chunk 1: it holds all frames and uses sample description 1.
        MediaBytes stsc;
        compat::appendBe32(stsc, 1);
        compat::appendBe32(stsc, 1);
        compat::appendBe32(stsc, static_cast<std::uint32_t>(frames));
        compat::appendBe32(stsc, 1);
        MediaBytes stsz;
        // A common size of 0 says that the frames differ in size and a table of sizes follows.
        compat::appendBe32(stsz, 0);
        compat::appendBe32(stsz, static_cast<std::uint32_t>(frames));
        for (const MediaBytes& sample : samples)
            compat::appendBe32(stsz, static_cast<std::uint32_t>(sample.size()));
        MediaBytes stco;
        compat::appendBe32(stco, 1);
        compat::appendBe32(stco, chunkOffset);
        MediaBytes dref;
        compat::appendBe32(dref, 1);
        // Flag 1 means that the media data is in this same file, so no address is stored.
        const MediaBytes url = box("url ", fullBody(1, {}));
        dref.insert(dref.end(), url.begin(), url.end());

        const MediaBytes stbl = box("stbl",
            boxes({box("stsd", fullBody(0, stsd)), box("stts", fullBody(0, stts)), box("stsc", fullBody(0, stsc)),
                box("stsz", fullBody(0, stsz)), box("stco", fullBody(0, stco))}));
        const MediaBytes minf = box("minf",
            boxes({box("vmhd", fullBody(1, MediaBytes(8, 0))), box("dinf", box("dref", fullBody(0, dref))), stbl}));
        const MediaBytes mdia
            = box("mdia", boxes({box("mdhd", fullBody(0, mdhd)), box("hdlr", fullBody(0, hdlr)), minf}));
        // Flags 3 mark the track as enabled and used in the movie; players may skip a track
        // without them.
        const MediaBytes trak = box("trak", boxes({box("tkhd", fullBody(3, tkhd)), mdia}));
        return box("moov", boxes({box("mvhd", fullBody(0, mvhd)), trak}));
    };

    MediaBytes ftypBody;
    putText(ftypBody, "isom");
    compat::appendBe32(ftypBody, 0x200);
    putText(ftypBody, "isomiso2mp41");
    const MediaBytes ftyp = box("ftyp", ftypBody);
    // A first pass with a dummy offset, to learn how long the movie box is: it stands before the
    // data whose position it must state.
    const std::size_t moovSize = movie(0).size();
    // Frames are joined in the order of the size table, with no gaps; players find frame n by
    // adding up the sizes before it.
    MediaBytes data;
    for (const MediaBytes& sample : samples)
        data.insert(data.end(), sample.begin(), sample.end());
    // The offset points at the first frame, past ftyp, moov and the 8 header bytes of mdat. It
    // counts from the start of the file, so a box added before mdat must be counted here too.
    return boxes({ftyp, movie(static_cast<std::uint32_t>(ftyp.size() + moovSize + 8)), box("mdat", data)});
}

bool makeSampleStorage(const fs::path& storage, std::string& error)
{
    std::error_code ec;
    for (const char* folder : {"DCIM/Camera", "Pictures", "Music", "Movies", "Download", "Documents", "Ringtones"})
        fs::create_directories(storage / folder, ec);
    if (ec) {
        error = "cannot make the storage folders: " + ec.message();
        return false;
    }
    struct File
    {
        const char* path;
        MediaBytes bytes;
    };
    // Everything is built in memory before the first file is written.
    const File files[] = {
        {"DCIM/Camera/IMG_20240601_101500.jpg", makeJpeg(64, 48, 1)},
        {"DCIM/Camera/IMG_20240602_183000.jpg", makeJpeg(96, 64, 2)},
        {"DCIM/Camera/IMG_20240603_071200.jpg", makeJpeg(48, 48, 3)},
        {"Pictures/gradient.png", makePng(64, 40, 1)},
        {"Pictures/badge.png", makePng(24, 24, 2)},
        {"Music/Quiet Morning.mp3", makeMp3(40, "Quiet Morning", "Sample Band")},
        {"Music/Long Pause.mp3", makeMp3(80, "Long Pause", "Sample Band")},
        {"Music/A440.wav", makeWav(1000, 440)},
        {"Ringtones/Chime.wav", makeWav(600, 880)},
        {"Ringtones/Beep.mp3", makeMp3(20, "Beep", "Sample Phone")},
    };
    // Stops at the first failure; files written before it stay.
    for (const File& f : files)
        if (!writeFile(storage / f.path, f.bytes)) {
            error = std::string("cannot write ") + f.path;
            return false;
        }
    std::ofstream(storage / "Download" / "welcome.txt") << "Welcome to the sample phone.\n";
    return true;
}

bool makeSampleMedia(PhoneImage& image, std::string& error)
{
    const fs::path& s = image.storageFolder();
    // The chain stops at the first file that fails. Chime.wav has the same path as one from
    // makeSampleStorage: if that ran before, its 600 ms tone stays.
    const bool files = addFile(s / "DCIM" / "Camera" / "IMG_0001.png", makePng(64, 48, 0x2D9CDB))
        && addFile(s / "DCIM" / "Camera" / "IMG_0002.png", makePng(48, 64, 0x6FCF97))
        && addFile(s / "Pictures" / "Sunset.png", makePng(80, 60, 0xF2994A))
        && addFile(s / "Pictures" / "Harbour.png", makePng(60, 60, 0x56CCF2))
        && addFile(s / "Music" / "The Sample Band" / "First Light" / "Morning.wav", makeWav(600, 440))
        && addFile(s / "Music" / "The Sample Band" / "First Light" / "Evening.wav", makeWav(800, 330))
        && addFile(s / "Music" / "Loose Track.wav", makeWav(400, 520))
        && addFile(s / "Ringtones" / "Chime.wav", makeWav(300, 880))
        && addFile(s / "Ringtones" / "Bell.wav", makeWav(300, 660));
    std::error_code ec;
    fs::create_directories(s / "Movies", ec);
    // Six seconds: long enough to be looked at while it plays.
    const bool clip = addFile(s / "Movies" / "Harbour Walk.mp4", makeMp4(160, 96, 48, 8));
    if (!files || !clip || ec) {
        error = "cannot write the sample media files";
        return false;
    }
    MediaStore store(image);
    if (!store.ok()) {
        error = "cannot make the media tables";
        return false;
    }
    fs::create_directories(image.appsFolder(), ec);
    for (const SampleApp& sample : kApps) {
        AppRecord app;
        app.packageName = sample.packageName;
        app.label = sample.label;
        app.versionName = sample.versionName;
        app.versionCode = sample.versionCode;
        // The path as the phone would report it; the package itself is written to the image's apps
        // folder under its package name.
        app.sourceDir = std::string("/data/app/") + sample.packageName + "/base.apk";
        app.flags = sample.flags;
        app.icon = makePng(16, 16, sample.colour);
        // Compiled, as a real package carries it.
        const auto manifest = writeCompiledManifest({app.packageName, app.versionName, app.versionCode, app.label});
        const auto apk = makeStoredZip({{"AndroidManifest.xml", manifest}, {"res/icon.png", app.icon}});
        // The package file comes first, and the application is entered only when that worked, so
        // no record is made for a package that could not be written.
        if (!writeFile(image.appsFolder() / (app.packageName + ".apk"), apk) || !store.putApp(app)) {
            error = "cannot install the sample applications";
            return false;
        }
    }
    const auto playlist = store.addPlaylist("Favourites");
    // Paths in the media tables start at the storage folder with a slash. This one must match a
    // file added above, or the playlist step fails.
    const auto song = store.mediaId("/Music/The Sample Band/First Light/Morning.wav");
    if (!playlist || !song || !store.addMember(*playlist, song)) {
        error = "cannot make the sample playlist";
        return false;
    }
    return true;
}

} // namespace agent
