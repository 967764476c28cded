// One picture of the image library: pixels in a QImage plus the bit count,
// palette, transparent index and format the suite's callers read. Decodes and
// encodes files through Qt's image plugins, GIF through giflib, PCX (and the
// Targa writer) with its own coder.
// Not thread-safe: one thread uses an object at a time. Rows count from the
// bottom (y 0 is the last row) in the pixel calls, as in a device-independent
// bitmap; a "bitmap" here is a QImage and a device context a QPainter.
#pragma once

#include "compat/pixmill/PixmillFormats.h"
#include "compat/win/WinGdiTypes.h"
#include "pixmillu_export.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QPainter;
class QRect;

class PIXMILLU_EXPORT CPixmill
{
public:
    CPixmill() = default;
    explicit CPixmill(std::int32_t format);
    // Loads a file; format 10 (or 20) recognises it by content.
    CPixmill(const char16_t* path, std::int32_t format);
    CPixmill(const std::uint8_t* data, std::size_t size, std::int32_t format);

    // Largest width and height any decode or create accepts (process-wide).
    static void SetMaxSize(int width, int height);
    static int GetMaxWidth();
    static int GetMaxHeight();

    bool Load(const char16_t* path, std::int32_t format);
    bool Decode(const std::uint8_t* data, std::size_t size, std::int32_t format);
    bool Save(const char16_t* path, std::int32_t format);
    bool Encode(std::vector<std::uint8_t>& out, std::int32_t format);
    // A new[] buffer that the caller deletes with delete[].
    bool Encode(std::uint8_t*& buffer, std::int32_t& size, std::int32_t format);

    bool Create(int width, int height, int bpp, std::int32_t format = CXIMAGE_FORMAT_BMP);
    bool CreateFmBmpHandle(const QImage& bitmap);
    // A new bitmap of the picture (24-bit, or 32-bit with alpha) that the caller owns.
    QImage MakeBitmap() const;
    void Destroy();
    void Clear(std::uint8_t value = 0);

    bool IsValid() const { return !m_image.isNull(); }
    int GetWidth() const { return m_image.width(); }
    int GetHeight() const { return m_image.height(); }
    int GetBpp() const { return IsValid() ? m_bpp : 0; }
    std::int32_t GetType() const { return m_format; }
    int GetNumFrames() const { return m_frames; }
    void SetNumFrames(int frames) { m_frames = frames; }
    int GetJpegQuality() const { return m_jpegQuality; }
    void SetJpegQuality(int quality);
    int GetTransIndex() const { return m_transIndex; }
    void SetTransIndex(int index);
    RGBQUAD GetTransColor() const;
    const char* GetLastError() const { return m_lastError.c_str(); }
    // Opacity used by Draw and Stretch, 0 to 255 (alpha maximum).
    void AlphaSetMax(std::uint8_t alpha) { m_alphaMax = alpha; }
    std::uint8_t AlphaGetMax() const { return m_alphaMax; }
    bool AlphaCreate();
    void AlphaSet(std::uint8_t alpha);
    bool AlphaIsValid() const { return m_bpp == 32; }

    int GetNumColors() const;
    bool GetPalette(RGBQUAD* palette, int count) const;
    void SetPalette(const RGBQUAD* palette, int count);
    void SetStdPalette();
    bool IncreaseBpp(int bpp);
    // Reduces to 1, 4 or 8 bits, to the given palette or the standard one.
    bool DecreaseBpp(int bpp, bool errorDiffusion, const RGBQUAD* palette = nullptr, int paletteCount = 0);
    bool GrayScale();

    RGBQUAD GetPixelColor(int x, int y) const;
    bool SetPixelColor(int x, int y, RGBQUAD colour);
    bool SetPixelColor(int x, int y, COLORREF colour);
    int GetPixelIndex(int x, int y) const;
    static COLORREF RGBQUADtoRGB(RGBQUAD colour);
    static RGBQUAD RGBtoRGBQUAD(COLORREF colour);

    bool Mirror();
    bool Flip();
    // Turns by a multiple of 90 degrees without loss, any other angle smoothly
    // onto a larger canvas; into `out` when given, else in place.
    bool Rotate(float degrees, CPixmill* out = nullptr);
    bool Resample(int width, int height);

    // Draws src (all of the picture when empty) into dst; false when invalid.
    int Stretch(QPainter& painter, const QRect& dst, const QRect& src) const;
    int Draw(QPainter& painter, int x, int y, int width = -1, int height = -1) const;

    // The pixels as they are held (Indexed8, RGB32 or ARGB32).
    const QImage& Image() const { return m_image; }

private:
    bool DecodeWith(const std::uint8_t* data, std::size_t size, std::int32_t format);
    bool DecodeGif(const std::uint8_t* data, std::size_t size);
    bool Adopt(QImage image, std::int32_t format);
    bool Fail(const char* message);
    int ClampedIndex(int x, int y) const;

    QImage m_image;
    int m_bpp = 0;
    std::int32_t m_format = CXIMAGE_FORMAT_BMP;
    int m_frames = 0;
    int m_jpegQuality = 90;
    int m_transIndex = -1;
    std::uint8_t m_alphaMax = 255;
    std::string m_lastError;
};
