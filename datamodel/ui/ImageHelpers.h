// The data model's picture helpers: loading any picture the format table
// knows (the editor formats included), encoding a bitmap into the bytes of a
// picture file (JPEG under a size limit), fitting into a box without
// distortion, colour reduction, and GIFs of a size. A bitmap is a QImage and
// a device context a QPainter. Returned objects belong to the caller. Any
// thread for the pure ones; those that show a message or the wait cursor on
// the GUI thread only (as noted).
#pragma once

#include "sundrixui_export.h"

#include "compat/pixmill/CPixmill.h"
#include "compat/win/WinGdiTypes.h"
#include "sdk/CxString.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>

class QPainter;

// Options of the colour reduction; each 0 or 1.
struct ExtraTICParameter
{
    BYTE bErrorDiffusion = 0;
    BYTE bStdPalette = 0; // standard palettes; only they handle depths above 8
    BYTE bGrayScale = 0;
};

// The JPEG size limit of CreateFileDataFromCBitmap, passed by address.
struct ExtraJpegLimit
{
    static constexpr std::uint32_t kLimitOn = 0x1;
    static constexpr std::uint32_t kLowestGiven = 0x2;
    std::uint32_t dwFlags = 0;
    std::int32_t nMaxSize = 0; // bytes
    std::uint8_t nLowestQuality = 0; // 0 to 100
};

// The picture of folder + name (or the path in folder when name is empty),
// or null when it cannot be read. strFormat: the table's name of the format
// found (the image class's own finding for standard pictures). A GIF with a
// transparent colour comes flattened onto white.
SUNDRIXUI_EXPORT std::unique_ptr<CPixmill> _CreateImageData(
    CxString strFolder, const CxString& strName, CxString& strFormat);
// A picture from the bytes of a file, recognised by content; null for fewer
// than 12 bytes or bytes that decode to nothing.
SUNDRIXUI_EXPORT std::unique_ptr<CPixmill> CreateCxImageFromData(const BYTE* pData, int nLen);

// Width x height colours 0x00BBGGRR, top row first; null (sizes 0) for no
// bitmap. GUI thread: a bitmap the image class cannot take is reported in a
// message box.
SUNDRIXUI_EXPORT std::unique_ptr<std::uint32_t[]> CreateRGBDataFromCBitmap(
    const QImage* pBmp, int& nWidth, int& nHeight);
// The bytes of a picture file of the bitmap in one of the table's formats;
// null (dwLen 0) for another format or a failed encoding. lParam: for JPEG
// the address of an ExtraJpegLimit or 0; otherwise a bit depth or 0.
SUNDRIXUI_EXPORT std::unique_ptr<BYTE[]> CreateFileDataFromCBitmap(
    const QImage* pBmp, DWORD& dwLen, int nFormat, std::intptr_t lParam);

// width x height fitted into cx x cy keeping the ratio (each at least 1);
// a box with a side of 0 or less leaves the size as it is.
SUNDRIXUI_EXPORT QSize GetNoDistortionSize(int width, int height, int cx, int cy);
// A new picture of pSrc fitted into the box, smoothly scaled; with
// bKeepMask the pixels of clrMask stay exactly that colour.
SUNDRIXUI_EXPORT std::unique_ptr<CPixmill> NewStretchImage(
    const CPixmill* pSrc, int cx, int cy, BOOL bKeepMask, COLORREF clrMask);
// pDst becomes a copy of the source's pixels (made when null).
SUNDRIXUI_EXPORT void CloneBmp(std::unique_ptr<QImage>& pDst, const QImage* pSrc);

// The bitmap reduced to nBits (1, 2, 4, 8; with standard palettes also 16
// and 24) as pParam says, drawn at (0, 0) or saved. Nothing happens (FALSE)
// for a combination the reduction does not offer.
SUNDRIXUI_EXPORT BOOL TranslateImageColor(QPainter& dc, const QImage* pBmp, int nBits, const ExtraTICParameter* pParam);
SUNDRIXUI_EXPORT BOOL SaveTranslateImageColor(const char16_t* pszFile, ENUM_CXIMAGE_FORMATS eFormat, const QImage* pBmp,
    int nBits, const ExtraTICParameter* pParam);

// strSrc (any picture, or the animation of an ANF or XAN file) written to
// strDest as a GIF fitted into cx x cy (its own size when cx or cy is 0).
// GUI thread (wait cursor). FALSE for an unreadable source, a GIF while
// GIF and TIF are off, or a target that could not be written.
SUNDRIXUI_EXPORT BOOL ResizeGIFFile(const CxString& strSrc, const CxString& strDest, int cx, int cy);
