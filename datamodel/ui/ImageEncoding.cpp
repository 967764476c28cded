// Bitmaps into colour arrays and into the bytes of picture files. Encoding
// happens in memory: no temporary file to name, retry or clean up.
#include "datamodel/ui/ImageHelpers.h"

#include "compat/pixmill/CxGifEnhancer.h"
#include "compat/pixmill/CxGifWriter.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/win/TextCodec.h"
#include "datamodel/ImageFormats.h"
#include "sdk/VXLibConfig.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

void showError(const char* text)
{
    // Arabic is read from right to left, so the box gets mirrored reading order and right
    // alignment for that interface language.
    UINT style = MB_OK | MB_ICONERROR;
    const char16_t* language = VXLibConfig::GetUILanguage();
    if (language && std::u16string_view(language) == u"Arabic")
        style |= MB_RTLREADING | MB_RIGHT;
    compat::ui::MessageBoxService::current().show(
        compat::ui::MessageBoxRequest{nullptr, compat::utf8ToUtf16(text), u"Verdigo", style});
}

// Does not fill the table itself: while the table is empty every format is refused, and
// CreateFileDataFromCBitmap returns null.
bool inTable(int format)
{
    for (int i = 0; i < g_nImgFmtCount && i < kImgFormatRows; ++i)
        if (g_ImgFormatArray[i].nFormatId == format)
            return true;
    return false;
}

bool encodeGif(CPixmill& image, std::vector<std::uint8_t>& out)
{
    // The palette search and the frame both use the 24-bit picture, so image is changed for the
    // caller too.
    if (!image.IncreaseBpp(24))
        return false;
    RGBQUAD palette[256];
    if (CxGifEnhancer::FindOptPalette(image, palette) == 0)
        return false;
    CxGifWriter writer;
    writer.OpenMemory();
    writer.SetPalette(palette, 256);
    if (!writer.Append(image.MakeBitmap(), 20, 1) || !writer.Close())
        return false;
    out = writer.Bytes();
    return true;
}

bool changeDepth(CPixmill& image, std::intptr_t bits)
{
    if (bits == 1 || bits == 4 || bits == 8) {
        // Reductions start from 24 bits, so an 8-bit picture asked for 4 goes from 8 to 24 to 4.
        if (image.GetBpp() < 24 && !image.IncreaseBpp(24))
            return false;
        return image.DecreaseBpp(static_cast<int>(bits), false);
    }
    // Depth is only raised here: a 32-bit picture asked for 24 stays at 32. Depths not named in
    // this function, such as 16, fail.
    if (bits == 24 || bits == 32)
        return image.GetBpp() >= bits || image.IncreaseBpp(static_cast<int>(bits));
    return false;
}

// Lower qualities in steps of 5 until the bytes fit; the last try is kept
// even when it is still too large.
void fitJpeg(CPixmill& image, std::vector<std::uint8_t>& bytes, const ExtraJpegLimit& limit)
{
    if ((limit.dwFlags & ExtraJpegLimit::kLimitOn) == 0 || limit.nMaxSize <= 0)
        return;
    // Without a given floor the quality may fall to 0. A floor of 100 or more becomes 100, and the
    // loop then never runs.
    const int lowest
        = (limit.dwFlags & ExtraJpegLimit::kLowestGiven) != 0 ? std::min<int>(limit.nLowestQuality, 100) : 0;
    // Must agree with the quality the caller encoded bytes at, which CreateFileDataFromCBitmap
    // sets to 100.
    int quality = 100;
    while (bytes.size() > static_cast<std::size_t>(limit.nMaxSize) && quality > lowest) {
        // The floor itself is always tried last: with a floor of 12 the qualities run 95, 90 and
        // so on to 15, then 12 instead of 10, and the loop ends.
        quality = std::max(quality - 5, lowest);
        image.SetJpegQuality(quality);
        std::vector<std::uint8_t> again;
        // A failed attempt keeps the bytes of the previous quality, so the caller still has a
        // complete file.
        if (!image.Encode(again, CXIMAGE_FORMAT_JPG))
            return;
        bytes = std::move(again);
    }
}

} // namespace

std::unique_ptr<std::uint32_t[]> CreateRGBDataFromCBitmap(const QImage* pBmp, int& nWidth, int& nHeight)
{
    // Cleared first so that the early returns below report an empty size.
    nWidth = 0;
    nHeight = 0;
    if (pBmp == nullptr || pBmp->isNull())
        return nullptr;
    CPixmill image;
    if (!image.CreateFmBmpHandle(*pBmp)) {
        showError(image.GetLastError());
        return nullptr;
    }
    nWidth = image.GetWidth();
    nHeight = image.GetHeight();
    if (nWidth <= 0 || nHeight <= 0)
        return nullptr;
    // The loop reads scan lines as QRgb, which needs 32 bits per pixel whatever depth MakeBitmap
    // delivers.
    const QImage rgb = image.MakeBitmap().convertToFormat(QImage::Format_RGB32);
    auto out = std::make_unique<std::uint32_t[]>(static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight));
    for (int y = 0; y < nHeight; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        // Packs red into the lowest byte, the COLORREF order: red 0x11, green 0x22, blue 0x33
        // becomes 0x00332211. Rows run from the top without padding, so pixel (x, y) is at y *
        // nWidth + x.
        for (int x = 0; x < nWidth; ++x)
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(nWidth) + static_cast<std::size_t>(x)]
                = static_cast<std::uint32_t>(qRed(line[x]) | qGreen(line[x]) << 8 | qBlue(line[x]) << 16);
    }
    return out;
}

std::unique_ptr<BYTE[]> CreateFileDataFromCBitmap(const QImage* pBmp, DWORD& dwLen, int nFormat, std::intptr_t lParam)
{
    dwLen = 0;
    if (pBmp == nullptr || pBmp->isNull() || !inTable(nFormat))
        return nullptr;
    CPixmill image;
    if (!image.CreateFmBmpHandle(*pBmp))
        return nullptr;
    // Set before encoding so a JPEG starts at the best quality, from which fitJpeg steps down.
    image.SetJpegQuality(100);
    std::vector<std::uint8_t> bytes;
    if (nFormat == CXIMAGE_FORMAT_GIF) {
        if (!encodeGif(image, bytes))
            return nullptr;
    } else {
        // lParam has two meanings: for JPG it is a pointer to an ExtraJpegLimit that must stay
        // valid during the call, for other formats a depth in bits. GIF ignores it, and 0 asks for
        // neither.
        if (lParam != 0 && nFormat != CXIMAGE_FORMAT_JPG && !changeDepth(image, lParam))
            return nullptr;
        if (!image.Encode(bytes, nFormat))
            return nullptr;
        if (nFormat == CXIMAGE_FORMAT_JPG && lParam != 0)
            fitJpeg(image, bytes, *reinterpret_cast<const ExtraJpegLimit*>(lParam));
    }
    // The length goes out as a 32-bit DWORD, so a larger result is refused rather than cut short.
    if (bytes.empty() || bytes.size() > 0xFFFFFFFFu)
        return nullptr;
    auto out = std::make_unique<BYTE[]>(bytes.size());
    std::memcpy(out.get(), bytes.data(), bytes.size());
    dwLen = static_cast<DWORD>(bytes.size());
    return out;
}
