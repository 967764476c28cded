/*
 * Collects frames and encodes them in one go when closed. Open or OpenMemory starts a file and
 * empties the frame list, Append stores converted copies, and Close runs Encode, which builds one
 * colour table for all frames, turns pixels into indices and lets giflib append the output to
 * m_bytes. Only then is a file on disk written. Palette, transparent colour and loop count are
 * read at Close, so they may be set before or after Append, and they carry over to the next file
 * opened.
 */
#include "compat/pixmill/CxGifWriter.h"

#include "compat/pixmill/CPixmill.h"
#include "compat/pixmill/CxGifEnhancer.h"
#include "compat/pixmill/GifIo.h"
#include "compat/pixmill/PaletteMapper.h"

#include <gif_lib.h>

#include <algorithm>

namespace {

// Output callback for giflib; UserData is the vector given to EGifOpen. Returning the full length
// reports success.
int WriteMemory(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    if (length > 0)
        out->insert(out->end(), data, data + length);
    return length;
}

// Closes the encoder when Encode returns early. Closing may still append to m_bytes, which Close
// empties after a failure.
struct GifEncoderCloser
{
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

struct MapDeleter
{
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

QRgb ColourToRgb(COLORREF colour)
{
    return qRgb(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
        static_cast<int>((colour >> 16) & 0xFF));
}

} // namespace

CxGifWriter::CxGifWriter(const char16_t* path)
{
    // A missing path does not show here: the writer stays closed, and Append and Close then return
    // false.
    Open(path);
}

CxGifWriter::~CxGifWriter()
{
    // The result is lost here; a caller who needs to know whether the file was written must call
    // Close itself.
    if (m_open)
        Close();
}

bool CxGifWriter::Fail(const char* message)
{
    m_lastError = message;
    return false;
}

bool CxGifWriter::Open(const char16_t* path)
{
    if (path == nullptr || *path == 0)
        return Fail("no file name");
    m_path = path;
    m_toMemory = false;
    m_open = true;
    m_frames.clear();
    m_bytes.clear();
    return true;
}

void CxGifWriter::OpenMemory()
{
    m_path.clear();
    m_toMemory = true;
    m_open = true;
    m_frames.clear();
    m_bytes.clear();
}

void CxGifWriter::SetPalette(const RGBQUAD* palette, int count)
{
    // A null table or a count of 0 or less leaves this empty, which makes Encode compute a table.
    m_palette.clear();
    if (palette != nullptr && count > 0)
        m_palette.assign(palette, palette + std::min(count, 256));
}

void CxGifWriter::SetTransparentColor(COLORREF colour)
{
    m_hasTransparent = true;
    m_transparent = colour & 0xFFFFFF;
}

bool CxGifWriter::Append(const QImage& bitmap, int delay, int disposal)
{
    if (!m_open)
        return Fail("the writer is not open");
    if (bitmap.isNull() || bitmap.width() > 0xFFFF || bitmap.height() > 0xFFFF)
        return Fail("no picture to append");
    // GIF stores the delay in two bytes, hence the limit of 65535.
    Frame frame{
        bitmap.convertToFormat(QImage::Format_ARGB32), std::clamp(delay, 0, 0xFFFF), std::clamp(disposal, 0, 3), false};
    for (int y = 0; y < frame.image.height() && !frame.seeThrough; ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(frame.image.constScanLine(y));
        // Alpha 127 counts as see-through and 128 as opaque. Encode tests pixels against the same
        // limit, so the two must change together.
        frame.seeThrough = std::any_of(pixels, pixels + frame.image.width(), [](QRgb p) { return qAlpha(p) < 128; });
    }
    m_frames.push_back(std::move(frame));
    return true;
}

bool CxGifWriter::Append(const CPixmill& image, int delay, int disposal)
{
    return Append(image.MakeBitmap(), delay, disposal);
}

bool CxGifWriter::Close()
{
    if (!m_open)
        return Fail("the writer is not open");
    // Cleared first, so a failed Close is final: the destructor does not try again, and a retry
    // needs a new Open.
    m_open = false;
    if (m_frames.empty())
        return Fail("no frames");
    m_bytes.clear();
    const bool ok = Encode();
    m_frames.clear();
    if (!ok) {
        m_bytes.clear();
        return false;
    }
    if (!m_toMemory && !compat::gifio::WriteFile(m_path.c_str(), m_bytes))
        return Fail("cannot write the file");
    return true;
}

bool CxGifWriter::Encode()
{
    QList<QRgb> palette;
    if (m_palette.empty()) {
        std::vector<QImage> images;
        for (const Frame& frame : m_frames)
            images.push_back(frame.image);
        RGBQUAD found[256];
        // If no colour is found, one entry is still used; it is black because FindOptPalette
        // clears the array.
        const int count = std::max(1, CxGifEnhancer::FindOptPalette(images, found));
        for (int i = 0; i < count; ++i)
            palette.append(qRgb(found[i].rgbRed, found[i].rgbGreen, found[i].rgbBlue));
    } else {
        for (const RGBQUAD& entry : m_palette)
            palette.append(qRgb(entry.rgbRed, entry.rgbGreen, entry.rgbBlue));
    }

    int transIndex = -1;
    if (m_hasTransparent) {
        const QRgb key = ColourToRgb(m_transparent);
        transIndex = static_cast<int>(palette.indexOf(key));
        if (transIndex < 0) {
            // A full table gives up its last entry to make room. In a computed table that is the
            // least used colour; in a caller's table it is whatever stands last.
            if (palette.size() == 256)
                palette.removeLast();
            palette.append(key);
            transIndex = static_cast<int>(palette.size()) - 1;
        }
    } else {
        // A frame with see-through pixels needs an entry to show them.
        const bool anyAlpha
            = std::any_of(m_frames.begin(), m_frames.end(), [](const Frame& frame) { return frame.seeThrough; });
        if (anyAlpha) {
            if (palette.size() == 256)
                palette.removeLast();
            // Added even if the table already holds black, so transparency gets an index apart
            // from that colour's.
            palette.append(qRgb(0, 0, 0));
            transIndex = static_cast<int>(palette.size()) - 1;
        }
    }

    // GIF colour tables hold a power of two: 5 colours need 3 bits and 8 entries, the last three
    // staying black. A single colour still takes 1 bit.
    int bits = 1;
    while ((1 << bits) < palette.size())
        ++bits;
    std::vector<GifColorType> colours(static_cast<std::size_t>(1) << bits, GifColorType{0, 0, 0});
    for (int i = 0; i < palette.size(); ++i)
        colours[static_cast<std::size_t>(i)] = GifColorType{static_cast<GifByteType>(qRed(palette[i])),
            static_cast<GifByteType>(qGreen(palette[i])), static_cast<GifByteType>(qBlue(palette[i]))};
    std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(1 << bits, colours.data()));
    if (!map)
        return Fail("out of memory");

    // The largest width and height may come from different frames: 100 x 20 and 30 x 80 give a
    // screen of 100 x 80.
    int width = 0;
    int height = 0;
    for (const Frame& frame : m_frames) {
        width = std::max(width, frame.image.width());
        height = std::max(height, frame.image.height());
    }

    int error = 0;
    std::unique_ptr<GifFileType, GifEncoderCloser> gif(EGifOpen(&m_bytes, WriteMemory, &error));
    if (!gif)
        return Fail("cannot start the GIF");
    EGifSetGifVersion(gif.get(), true);
    if (EGifPutScreenDesc(gif.get(), width, height, bits, 0, map.get()) == GIF_ERROR)
        return Fail("cannot write the GIF header");
    if (m_frames.size() > 1 && m_loopCount >= 0) {
        static const GifByteType kNetscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        // A sub-block id of 1, then the count with its low byte first: 300 goes out as 44 and 1,
        // the layout CxGifReader::Scan reads back.
        const GifByteType loop[]
            = {1, static_cast<GifByteType>(m_loopCount & 0xFF), static_cast<GifByteType>((m_loopCount >> 8) & 0xFF)};
        if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) == GIF_ERROR
            || EGifPutExtensionBlock(gif.get(), sizeof kNetscape, kNetscape) == GIF_ERROR
            || EGifPutExtensionBlock(gif.get(), sizeof loop, loop) == GIF_ERROR
            || EGifPutExtensionTrailer(gif.get()) == GIF_ERROR)
            return Fail("cannot write the loop count");
    }

    compat::PaletteMapper mapper(palette, transIndex);
    const QRgb key = ColourToRgb(m_transparent);
    std::vector<GifPixelType> line;
    for (const Frame& frame : m_frames) {
        // Without transparency transIndex is -1, which is giflib's NO_TRANSPARENT_COLOR.
        GraphicsControlBlock control{frame.disposal, false, frame.delay, transIndex};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_ERROR)
            return Fail("cannot write a frame's timing");
        const int w = frame.image.width();
        const int h = frame.image.height();
        // The null map makes each frame use the table from the screen descriptor.
        if (EGifPutImageDesc(gif.get(), 0, 0, w, h, false, nullptr) == GIF_ERROR)
            return Fail("cannot write a frame");
        line.resize(static_cast<std::size_t>(w));
        for (int y = 0; y < h; ++y) {
            const auto* pixels = reinterpret_cast<const QRgb*>(frame.image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const QRgb pixel = pixels[x];
                // Alpha is masked off on both sides of the comparison, because key is fully opaque
                // while the pixel may not be.
                const bool clear = transIndex >= 0
                    && (qAlpha(pixel) < 128 || (m_hasTransparent && (pixel & 0xFFFFFF) == (key & 0xFFFFFF)));
                line[static_cast<std::size_t>(x)] = clear ? static_cast<GifPixelType>(transIndex) : mapper.Map(pixel);
            }
            if (EGifPutLine(gif.get(), line.data(), w) == GIF_ERROR)
                return Fail("cannot write a frame's pixels");
        }
    }
    // Closing writes the trailer, so its error has to count. The pointer is released first, or the
    // deleter would close the encoder a second time.
    GifFileType* raw = gif.release();
    if (EGifCloseFile(raw, &error) == GIF_ERROR)
        return Fail("cannot finish the GIF");
    return true;
}
