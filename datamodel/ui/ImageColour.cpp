// Colour-depth reduction for display or saving.
#include "datamodel/ui/ImageHelpers.h"

#include "compat/pixmill/CxColorQuantizer.h"

#include <QPainter>

#include <cstring>

namespace {

// The picture reduced as asked; false when the combination is not offered
// or the bitmap cannot be taken.
bool reduce(const QImage* bmp, int bits, const ExtraTICParameter* param, CPixmill& image)
{
    if (param == nullptr || bmp == nullptr || bmp->isNull())
        return false;
    const bool standard = param->bStdPalette != 0;
    if (!standard && (bits < 1 || bits > 8))
        return false;
    if (bits == 2 && standard && !param->bGrayScale)
        return false;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24)
        return false;
    if (!image.CreateFmBmpHandle(*bmp) || !image.IncreaseBpp(24))
        return false;
    if (param->bGrayScale && (!image.GrayScale() || !image.IncreaseBpp(24)))
        return false;
    const bool diffuse = param->bErrorDiffusion != 0;
    // Two bits are held in a four-bit picture of four colours.
    const int held = bits == 2 ? 4 : bits;
    if (standard && bits <= 2) {
        // Straight to the standard table: reducing to an optimal table and
        // then swapping in the standard one would repaint every pixel with
        // whatever colour shares its index.
        static const RGBQUAD kMono[2] = {{0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0}};
        static const RGBQUAD kGrey4[4] = {{0, 0, 0, 0}, {85, 85, 85, 0}, {170, 170, 170, 0}, {0xFF, 0xFF, 0xFF, 0}};
        return bits == 1 ? image.DecreaseBpp(1, diffuse, kMono, 2) : image.DecreaseBpp(held, diffuse, kGrey4, 4);
    }
    if (!standard) {
        CxColorQuantizer quantizer(1u << bits, 7);
        if (!quantizer.ProcessImage(image))
            return false;
        RGBQUAD table[256];
        std::memset(table, 0xFF, sizeof table);
        quantizer.SetColorTable(table);
        return image.DecreaseBpp(held, diffuse, table, quantizer.GetColorCount());
    }
    if (bits <= 8)
        return image.DecreaseBpp(bits, diffuse);
    if (bits == 16) {
        // 5 bits per channel, kept in the 24-bit picture.
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) {
                RGBQUAD c = image.GetPixelColor(x, y);
                c.rgbRed = static_cast<BYTE>((c.rgbRed & 0xF8) | (c.rgbRed >> 5));
                c.rgbGreen = static_cast<BYTE>((c.rgbGreen & 0xF8) | (c.rgbGreen >> 5));
                c.rgbBlue = static_cast<BYTE>((c.rgbBlue & 0xF8) | (c.rgbBlue >> 5));
                c.rgbReserved = 255;
                image.SetPixelColor(x, y, c);
            }
    }
    return true;
}

} // namespace

BOOL TranslateImageColor(QPainter& dc, const QImage* pBmp, int nBits, const ExtraTICParameter* pParam)
{
    CPixmill image;
    if (!reduce(pBmp, nBits, pParam, image))
        return FALSE;
    return image.Stretch(dc, QRect(0, 0, image.GetWidth(), image.GetHeight()), QRect()) != 0 ? TRUE : FALSE;
}

BOOL SaveTranslateImageColor(const char16_t* pszFile, ENUM_CXIMAGE_FORMATS eFormat, const QImage* pBmp, int nBits,
    const ExtraTICParameter* pParam)
{
    CPixmill image;
    if (pszFile == nullptr || !reduce(pBmp, nBits, pParam, image))
        return FALSE;
    return image.Save(pszFile, eFormat) ? TRUE : FALSE;
}
