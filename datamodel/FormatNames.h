// Conversions between the suite's picture and melody format bits, the image
// class's format ids and their names. Pure functions over constant tables;
// any thread.
#pragma once

#include "sundrix_export.h"

#include "compat/pixmill/PixmillFormats.h"
#include "compat/win/WinTypes.h"
#include "sdk/CxString.h"

// Picture format bits; a value may carry several.
using IMGFMT = DWORD;
constexpr IMGFMT IMGFMT_BMP = 0x2;
constexpr IMGFMT IMGFMT_JPEG = 0x4;
constexpr IMGFMT IMGFMT_PNG = 0x8;
constexpr IMGFMT IMGFMT_TGA = 0x10;
constexpr IMGFMT IMGFMT_PCX = 0x20;
constexpr IMGFMT IMGFMT_ICO = 0x40;
constexpr IMGFMT IMGFMT_GIF = 0x80;
constexpr IMGFMT IMGFMT_TIFF = 0x100;

// Melody format bits.
using MDYFMT = DWORD;

// Format ids are the image class's (20: none of its formats).

// The first bit set in the order BMP, JPEG, PNG, TGA, PCX, ICO, GIF, TIFF;
// none gives 20 and "?]".
SUNDRIX_EXPORT ENUM_CXIMAGE_FORMATS TransToCxImageFormat(IMGFMT format);
SUNDRIX_EXPORT CxString TransToCxImageFormatSTR(IMGFMT format);
// By name in any letter case ("JPG"/"JPEG", "TIF"/"TIFF"); others give 20.
SUNDRIX_EXPORT ENUM_CXIMAGE_FORMATS CxImageFormatSTRToFormat(const CxString& name);
// The bit of an id; 0 for an id outside the table.
SUNDRIX_EXPORT IMGFMT TransToRawImgFmt(ENUM_CXIMAGE_FORMATS id);

// Every set bit's name followed by ",", in table order; empty for 0.
SUNDRIX_EXPORT CxString TransToMdyFormatSTR(DWORD format);
// Names split at ",", in any letter case; unknown names are ignored.
SUNDRIX_EXPORT MDYFMT MdyFormatSTRToRawMdyFmt(const CxString& names);
