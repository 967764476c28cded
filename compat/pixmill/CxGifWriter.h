// Writes an animated GIF (GIF89a through giflib) from frames and one colour
// table. Frames are kept until Close, which writes the whole file at once
// (temp file and rename), so a failed write leaves no half file behind. The
// destructor closes an open writer. One thread at a time.
#pragma once

#include "compat/win/WinGdiTypes.h"
#include "pixmillu_export.h"

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

class CPixmill;

class PIXMILLU_EXPORT CxGifWriter
{
public:
    CxGifWriter() = default;
    explicit CxGifWriter(const char16_t* path);
    ~CxGifWriter();
    CxGifWriter(const CxGifWriter&) = delete;
    CxGifWriter& operator=(const CxGifWriter&) = delete;

    bool Open(const char16_t* path);
    // Collects the file in memory; Close leaves it in Bytes().
    void OpenMemory();
    // Up to 256 entries; without one, Close finds an optimal table for all frames.
    void SetPalette(const RGBQUAD* palette, int count = 256);
    // Pixels of this colour, and pixels less than half opaque, become transparent.
    void SetTransparentColor(COLORREF colour);
    // 0 loops for ever (the default); -1 writes no loop count.
    void SetLoopCount(int count) { m_loopCount = count; }
    // delay in hundredths of a second; disposal 0-3 as GIF89a defines it.
    bool Append(const QImage& bitmap, int delay, int disposal = 1);
    bool Append(const CPixmill& image, int delay, int disposal = 1);
    bool Close();

    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    const char* GetLastError() const { return m_lastError.c_str(); }

private:
    struct Frame
    {
        QImage image;
        int delay = 0;
        int disposal = 1;
        bool seeThrough = false;
    };

    bool Fail(const char* message);
    bool Encode();

    std::u16string m_path;
    bool m_open = false;
    bool m_toMemory = false;
    std::vector<RGBQUAD> m_palette;
    bool m_hasTransparent = false;
    COLORREF m_transparent = 0;
    int m_loopCount = 0;
    std::vector<Frame> m_frames;
    std::vector<std::uint8_t> m_bytes;
    std::string m_lastError;
};
