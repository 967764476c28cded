/*
 * Decodes GIF data through giflib and rebuilds each displayed frame from the ones before it. Scan
 * walks the records once, filling m_frames and either all index buffers or just the first.
 * ReadFrame then goes through Compose, which decodes what is still pending, applies the previous
 * frame's disposal and draws onto m_canvas. The canvas, its saved copy and m_canvasFrame persist
 * between calls, so reading frames in ascending order costs one step each. ReadIndexed bypasses
 * that canvas and works from the first frame's indices alone.
 */
#include "compat/pixmill/CxGifReader.h"

#include "compat/pixmill/CPixmill.h"
#include "compat/pixmill/GifIo.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Decoded indices of all frames together; a few bytes of LZW can claim a
// huge animation.
constexpr std::size_t kMaxTotalIndexBytes = std::size_t{256} << 20;

// Read cursor that giflib gets as UserData. It borrows the data, and at must not exceed size,
// because ReadMemory subtracts the two as unsigned values.
struct MemorySource
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
};

// Hands giflib at most what is left. With 10 bytes left and 16 wanted it copies 10 and returns 10;
// the short count is how giflib learns that the data has ended.
int ReadMemory(GifFileType* gif, GifByteType* buffer, int length)
{
    auto* source = static_cast<MemorySource*>(gif->UserData);
    const std::size_t wanted = length < 0 ? 0 : static_cast<std::size_t>(length);
    const std::size_t n = std::min(wanted, source->size - source->at);
    if (n > 0)
        std::memcpy(buffer, source->data + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

struct GifCloser
{
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// An empty result means there is no table; Scan relies on that to choose its grey ramp.
QList<QRgb> ToPalette(const ColorMapObject* map)
{
    QList<QRgb> palette;
    if (map == nullptr || map->Colors == nullptr)
        return palette;
    for (int i = 0; i < map->ColorCount && i < 256; ++i)
        palette.append(qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
    return palette;
}

// The pixels of the image whose descriptor giflib has just read, in row
// order whether stored interlaced or not.
bool ReadLines(GifFileType* gif, std::vector<std::uint8_t>& indices)
{
    const int width = gif->Image.Width;
    const int height = gif->Image.Height;
    // The size must have been bounded before this: Scan checks the area against
    // kMaxTotalIndexBytes, and Decode compares the size with the one Scan accepted.
    indices.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const auto row
        = [&](int y) { return indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); };
    bool ok = true;
    if (gif->Image.Interlace) {
        // Interlaced rows arrive in four passes. For a height of 10 they are 0, 8, then 4, then 2,
        // 6, then 1, 3, 5, 7, 9; each is written straight to its final place.
        static constexpr int kStart[] = {0, 4, 2, 1};
        static constexpr int kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4 && ok; ++pass)
            for (int y = kStart[pass]; y < height && ok; y += kStep[pass])
                ok = DGifGetLine(gif, row(y), width) != GIF_ERROR;
    } else {
        for (int y = 0; y < height && ok; ++y)
            ok = DGifGetLine(gif, row(y), width) != GIF_ERROR;
    }
    return ok;
}

// COLORREF keeps red in its lowest byte and QRgb in its third, so the channels change places:
// 0x0000FF becomes opaque red, 0xFFFF0000.
QRgb ToRgb(COLORREF colour)
{
    return qRgb(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
        static_cast<int>((colour >> 16) & 0xFF));
}

} // namespace

bool CxGifReader::Fail(const char* message)
{
    m_lastError = message;
    return false;
}

bool CxGifReader::Open(const char16_t* path, COLORREF background)
{
    std::vector<std::uint8_t> bytes;
    if (!compat::gifio::ReadFile(path, bytes)) {
        // Scanning null data clears the frames, canvas and size of an earlier file. Its own
        // message is then replaced by the one below.
        Open(nullptr, 0, background);
        return Fail("cannot read the file");
    }
    return Open(bytes.data(), bytes.size(), background);
}

bool CxGifReader::Open(const std::uint8_t* data, std::size_t size, COLORREF background)
{
    m_bytes = std::vector<std::uint8_t>();
    return Scan(data, size, background, true);
}

bool CxGifReader::OpenOnDemand(const char16_t* path, COLORREF background)
{
    std::vector<std::uint8_t> bytes;
    if (!compat::gifio::ReadFile(path, bytes)) {
        Open(nullptr, 0, background);
        return Fail("cannot read the file");
    }
    return OpenOnDemand(std::move(bytes), background);
}

bool CxGifReader::OpenOnDemand(std::vector<std::uint8_t> bytes, COLORREF background)
{
    m_bytes = std::vector<std::uint8_t>();
    // The scan decodes the first frame: one reader for what a start shows.
    if (!Scan(bytes.data(), bytes.size(), background, false))
        return false;
    // A single frame is already decoded, so the bytes are kept only from two frames on. The
    // descriptorAt offsets still fit because the same buffer is moved in unchanged.
    if (m_frames.size() > 1)
        m_bytes = std::move(bytes);
    return true;
}

// Resets what the previous file left, then reads records until the trailer, an error or a limit.
// None of these discards finished frames, so the result is true as soon as one frame was stored.
bool CxGifReader::Scan(const std::uint8_t* data, std::size_t size, COLORREF background, bool decodeAll)
{
    m_frames.clear();
    m_decoded = 0;
    m_canvas = QImage();
    m_saved = QImage();
    m_canvasFrame = -1;
    m_loopCount = -1;
    m_width = m_height = 0;
    m_background = background & 0xFFFFFF;
    m_lastError.clear();
    if (data == nullptr || size < 6 || std::memcmp(data, "GIF", 3) != 0)
        return Fail("not a GIF file");

    MemorySource source{data, size, 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, ReadMemory, &error));
    if (!gif)
        return Fail("damaged GIF header");
    m_width = gif->SWidth;
    m_height = gif->SHeight;
    m_backgroundIndex = gif->SBackGroundColor;
    const QList<QRgb> globalPalette = ToPalette(gif->SColorMap);

    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    std::size_t total = 0;
    for (bool done = false; !done;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        // Data cut off before the trailer ends the loop here and keeps the frames read so far.
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            break;
        switch (type) {
        case IMAGE_DESC_RECORD_TYPE: {
            // giflib has just consumed the ',' that marks an image, so this is where
            // DGifGetImageDesc starts reading. Decode returns to this offset; taken after the call
            // it would point past the descriptor.
            const std::size_t descriptorAt = source.at;
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
                done = true;
                break;
            }
            const GifImageDesc& desc = gif->Image;
            Frame frame;
            frame.left = desc.Left;
            frame.top = desc.Top;
            frame.width = desc.Width;
            frame.height = desc.Height;
            frame.descriptorAt = descriptorAt;
            // A header with a zero screen size takes its size from the frame: left 10 and width
            // 100 give a screen width of 110.
            if (m_width <= 0 || m_height <= 0) {
                m_width = frame.left + frame.width;
                m_height = frame.top + frame.height;
            }
            if (frame.width <= 0 || frame.height <= 0 || frame.width > CPixmill::GetMaxWidth()
                || frame.height > CPixmill::GetMaxHeight() || m_width > CPixmill::GetMaxWidth()
                || m_height > CPixmill::GetMaxHeight()) {
                m_lastError = "GIF frame too large or empty";
                done = true;
                break;
            }
            const std::size_t area = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
            // Checked before the index buffer is allocated, and also for frames merely stepped
            // over, since they may be decoded later. Of frames sized 1000 x 1000, 268 fit; the
            // next would pass 268435456 bytes.
            if (total + area > kMaxTotalIndexBytes) {
                m_lastError = "GIF animation too large";
                done = true;
                break;
            }
            frame.palette = desc.ColorMap != nullptr ? ToPalette(desc.ColorMap) : globalPalette;
            if (frame.palette.isEmpty()) {
                // No colour table anywhere: a grey ramp shows the indices.
                for (int i = 0; i < 256; ++i)
                    frame.palette.append(qRgb(i, i, i));
            }
            bool ok = true;
            if (decodeAll || m_frames.empty()) {
                ok = ReadLines(gif.get(), frame.indices);
                frame.decoded = ok;
                m_decoded += ok ? 1 : 0;
            } else {
                // Only stepped over: its blocks must all be there.
                int codeSize = 0;
                GifByteType* block = nullptr;
                // DGifGetCode yields the first compressed block and DGifGetCodeNext each later
                // one, with a null block at the end. Reading up to that point leaves the source at
                // the next record.
                ok = DGifGetCode(gif.get(), &codeSize, &block) != GIF_ERROR;
                while (ok && block != nullptr)
                    ok = DGifGetCodeNext(gif.get(), &block) != GIF_ERROR;
            }
            if (!ok) {
                m_lastError = "damaged GIF frame";
                done = true;
                break;
            }
            frame.delay = control.DelayTime;
            frame.disposal = control.DisposalMode;
            frame.transIndex = control.TransparentColor;
            // A graphics control block applies to the next image only, so the defaults return
            // before another frame is read.
            control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
            total += area;
            m_frames.push_back(std::move(frame));
            break;
        }
        case EXTENSION_RECORD_TYPE: {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) {
                done = true;
                break;
            }
            // block[0] holds the sub-block's length and the data starts at block[1], hence the + 1
            // below and the minimum of 11 for the application name.
            bool netscape = false;
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr)
                DGifExtensionToGCB(block[0], block + 1, &control);
            else if (code == APPLICATION_EXT_FUNC_CODE && block != nullptr && block[0] >= 11)
                netscape = std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0;
            // Every sub-block must be consumed, whatever the extension, or the next record would
            // be read from the middle of this one.
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) {
                    done = true;
                    break;
                }
                // The loop sub-block is an id of 1 and then the count, low byte first: 44 and 1
                // give 44 + 256 = 300. Clearing netscape keeps the first count found in this
                // extension.
                if (netscape && block != nullptr && block[0] >= 3 && block[1] == 1) {
                    m_loopCount = block[2] | (block[3] << 8);
                    netscape = false;
                }
            }
            break;
        }
        case TERMINATE_RECORD_TYPE:
            done = true;
            break;
        default:
            break;
        }
    }
    // m_lastError can be set even when this returns true; it then tells why reading stopped after
    // the good frames.
    if (m_frames.empty())
        return Fail(m_lastError.empty() ? "GIF without frames" : m_lastError.c_str());
    return true;
}

int CxGifReader::GetDelay(int frame) const
{
    return frame >= 0 && frame < GetFrameCount() ? m_frames[static_cast<std::size_t>(frame)].delay : 0;
}

int CxGifReader::GetTransIndex(int frame) const
{
    return frame >= 0 && frame < GetFrameCount() ? m_frames[static_cast<std::size_t>(frame)].transIndex : -1;
}

// A frame may reach beyond the screen, so rows and columns are clipped one by one. Transparent
// pixels are skipped, which leaves what earlier frames drew there.
void CxGifReader::DrawFrame(const Frame& frame)
{
    for (int y = 0; y < frame.height; ++y) {
        const int cy = frame.top + y;
        if (cy < 0 || cy >= m_height)
            continue;
        auto* line = reinterpret_cast<QRgb*>(m_canvas.scanLine(cy));
        const std::uint8_t* indices
            = frame.indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width);
        for (int x = 0; x < frame.width; ++x) {
            const int cx = frame.left + x;
            const int index = indices[x];
            if (cx < 0 || cx >= m_width || index == frame.transIndex)
                continue;
            // An index past the end of a short table shows black, for example 20 in a table of 16
            // entries.
            line[cx] = index < frame.palette.size() ? frame.palette[index] : qRgb(0, 0, 0);
        }
    }
}

// Undoes a frame once its successor is due; Compose calls it just before drawing that one.
// Disposal values not handled here leave the canvas as it is.
void CxGifReader::Dispose(const Frame& frame)
{
    if (frame.disposal == DISPOSE_BACKGROUND) {
        // The cleared area takes the caller's background colour, not the entry the file names as
        // its background.
        const QRgb background = ToRgb(m_background);
        for (int y = std::max(0, frame.top); y < std::min(m_height, frame.top + frame.height); ++y) {
            auto* line = reinterpret_cast<QRgb*>(m_canvas.scanLine(y));
            for (int x = std::max(0, frame.left); x < std::min(m_width, frame.left + frame.width); ++x)
                line[x] = background;
        }
    } else if (frame.disposal == DISPOSE_PREVIOUS && !m_saved.isNull()) {
        m_canvas = m_saved;
    }
}

bool CxGifReader::Decode(Frame& frame)
{
    if (frame.decoded)
        return true;
    // A reader of its own, placed at the frame's descriptor: the header
    // and colour table before it are read again, a few bytes.
    MemorySource source{m_bytes.data(), m_bytes.size(), 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, ReadMemory, &error));
    if (!gif || frame.descriptorAt >= m_bytes.size())
        return false;
    // Opening has consumed the header; moving the cursor now makes giflib read this frame's
    // descriptor next. The check above keeps the cursor inside the buffer, as ReadMemory needs.
    source.at = frame.descriptorAt;
    // The size must equal the scanned one, because DrawFrame walks the indices by frame.width and
    // frame.height.
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR || gif->Image.Width != frame.width || gif->Image.Height != frame.height
        || !ReadLines(gif.get(), frame.indices)) {
        frame.indices.clear();
        return false;
    }
    frame.decoded = true;
    ++m_decoded;
    return true;
}

// Brings the canvas to the given frame by playing those in between. From 3 to 5 it draws 4 and 5;
// from 5 back to 3 it starts over and draws 0 to 3; for the same frame again it draws nothing.
bool CxGifReader::Compose(int frame)
{
    if (m_canvasFrame > frame || m_canvas.isNull()) {
        m_canvas = QImage(m_width, m_height, QImage::Format_RGB32);
        m_canvas.fill(ToRgb(m_background));
        m_saved = QImage();
        m_canvasFrame = -1;
    }
    for (int k = m_canvasFrame + 1; k <= frame; ++k) {
        Frame& next = m_frames[static_cast<std::size_t>(k)];
        // Decoding comes before the disposal, so after a failure the canvas still shows frame k -
        // 1 and agrees with m_canvasFrame.
        if (!Decode(next)) {
            // As Open would have: the frames before the damaged one stay.
            m_frames.resize(static_cast<std::size_t>(k));
            m_bytes = std::vector<std::uint8_t>();
            return Fail("damaged GIF frame");
        }
        if (k > 0)
            Dispose(m_frames[static_cast<std::size_t>(k - 1)]);
        // Saved after the predecessor's disposal and before this frame is drawn, so Dispose can
        // bring back exactly this state.
        if (next.disposal == DISPOSE_PREVIOUS)
            m_saved = m_canvas.copy();
        DrawFrame(next);
        m_canvasFrame = k;
    }
    // Once each frame has its indices, the file's bytes are no longer needed.
    if (m_decoded == GetFrameCount())
        m_bytes = std::vector<std::uint8_t>();
    return true;
}

bool CxGifReader::ReadFrame(int frame, QImage& out, int* delay)
{
    if (frame < 0 || frame >= GetFrameCount())
        return Fail("no such frame");
    if (!Compose(frame))
        return false;
    // The caller gets pixels of its own, since m_canvas goes on changing with later calls.
    out = m_canvas.copy();
    if (delay != nullptr)
        *delay = m_frames[static_cast<std::size_t>(frame)].delay;
    return true;
}

bool CxGifReader::ReadFrame(int frame, CPixmill& out, int* delay)
{
    QImage image;
    if (!ReadFrame(frame, image, delay))
        return false;
    if (!out.CreateFmBmpHandle(image))
        return Fail(out.GetLastError());
    out.SetNumFrames(GetFrameCount());
    return true;
}

bool CxGifReader::ReadIndexed(CPixmill& out) const
{
    if (m_frames.empty())
        return false;
    const Frame& first = m_frames.front();
    QImage image(m_width, m_height, QImage::Format_Indexed8);
    image.setColorTable(first.palette);
    // Screen pixels outside the first frame get its transparent index if it has one, else the
    // file's background index. Either falls back to 0 when it lies beyond the colour table.
    int fillIndex = first.transIndex >= 0 ? first.transIndex : m_backgroundIndex;
    if (fillIndex >= first.palette.size())
        fillIndex = 0;
    image.fill(static_cast<uint>(fillIndex));
    for (int y = 0; y < first.height; ++y) {
        const int cy = first.top + y;
        if (cy < 0 || cy >= m_height)
            continue;
        uchar* line = image.scanLine(cy);
        for (int x = 0; x < first.width; ++x) {
            const int cx = first.left + x;
            const std::uint8_t index = first.indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(first.width)
                + static_cast<std::size_t>(x)];
            // Indices beyond the table become entry 0 here, whereas DrawFrame paints them black.
            if (cx >= 0 && cx < m_width)
                line[cx] = index < first.palette.size() ? index : 0;
        }
    }
    if (!out.CreateFmBmpHandle(image))
        return false;
    out.SetTransIndex(first.transIndex < first.palette.size() ? first.transIndex : -1);
    out.SetNumFrames(GetFrameCount());
    return true;
}
