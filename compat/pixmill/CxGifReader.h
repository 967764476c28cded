// Reads every frame of a GIF (through giflib) and composes each one as a
// viewer shows it: earlier frames, disposal methods, transparent pixels over
// the caller's background colour. Owns its decoded frames; one thread at a time.
// Open decodes every frame at once; OpenOnDemand only the first, the others
// when first read.
#pragma once

#include "compat/win/WinGdiTypes.h"
#include "pixmillu_export.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CPixmill;

class PIXMILLU_EXPORT CxGifReader
{
public:
    // False when the bytes are no GIF or hold no frame that decodes; frames
    // after a damaged one are dropped, those before it stay.
    bool Open(const char16_t* path, COLORREF background = 0xFFFFFF);
    bool Open(const std::uint8_t* data, std::size_t size, COLORREF background = 0xFFFFFF);
    // Reads where each frame lies, its delay and disposal, and decodes the
    // first frame: false as for Open when the bytes are no GIF or the first
    // frame does not decode. The other frames are decoded when first read;
    // a damaged frame's data that shows only then drops that frame and the
    // ones after it (GetFrameCount falls to the frames before it).
    bool OpenOnDemand(std::vector<std::uint8_t> bytes, COLORREF background = 0xFFFFFF);
    bool OpenOnDemand(const char16_t* path, COLORREF background = 0xFFFFFF);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetFrameCount() const { return static_cast<int>(m_frames.size()); }
    // Hundredths of a second, as stored.
    int GetDelay(int frame) const;
    int GetTransIndex(int frame) const;
    // 0 plays for ever; -1 when the file names no loop count.
    int GetLoopCount() const { return m_loopCount; }
    COLORREF GetBackground() const { return m_background; }
    const char* GetLastError() const { return m_lastError.c_str(); }
    // Frames whose pixels have been decoded so far.
    int GetDecodedFrameCount() const { return m_decoded; }

    // The composed frame (screen size, 24 bits); delay in hundredths of a second.
    bool ReadFrame(int frame, CPixmill& out, int* delay = nullptr);
    bool ReadFrame(int frame, QImage& out, int* delay = nullptr);
    // The first frame as stored: 8-bit indices, its colour table and its
    // transparent index, on a screen-size canvas.
    bool ReadIndexed(CPixmill& out) const;

private:
    struct Frame
    {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        int delay = 0;
        int disposal = 0;
        int transIndex = -1;
        // Where the image descriptor starts, just after its ',' (on demand).
        std::size_t descriptorAt = 0;
        bool decoded = false;
        std::vector<std::uint8_t> indices;
        QList<QRgb> palette;
    };

    bool Fail(const char* message);
    // Reads the frames' layout; decodes the first frame, or all of them.
    bool Scan(const std::uint8_t* data, std::size_t size, COLORREF background, bool decodeAll);
    bool Decode(Frame& frame);
    bool Compose(int frame);
    void DrawFrame(const Frame& frame);
    void Dispose(const Frame& frame);

    std::vector<Frame> m_frames;
    int m_width = 0;
    int m_height = 0;
    int m_loopCount = -1;
    int m_backgroundIndex = 0;
    COLORREF m_background = 0xFFFFFF;
    QImage m_canvas;
    QImage m_saved;
    int m_canvasFrame = -1;
    int m_decoded = 0;
    // The GIF's bytes while frames wait to be decoded.
    std::vector<std::uint8_t> m_bytes;
    std::string m_lastError;
};
