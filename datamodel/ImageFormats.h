// The picture formats every program of the suite can open: one table of
// rows (name, file patterns, file-dialog description, image-class code) and
// the lookup of a file's format by its extension. Per process; empty until an
// initialiser runs (the host runs InitialPublicImageFormatArray at start).
// Fill it before other threads read it; it has no lock.
#pragma once

#include "sundrix_export.h"

#include "compat/pixmill/PixmillFormats.h"
#include "sdk/CxString.h"

class IMG_FORMAT_TABLE
{
public:
    CxString strFormat; // "JPG", "BMP" ...; "*.*" in the all-formats row
    CxString strFilter; // "*.jpg;*.jpeg"
    CxString strDescription; // empty when the format is switched off
    std::int32_t nFormatId = 0; // ENUM_CXIMAGE_FORMATS
};

constexpr int kImgFormatRows = 24;

extern SUNDRIX_EXPORT IMG_FORMAT_TABLE g_ImgFormatArray[kImgFormatRows];
// Filled rows: 0 at first, 10 for the public table, 14 for the full one.
extern SUNDRIX_EXPORT int g_nImgFmtCount;
extern SUNDRIX_EXPORT bool g_gif_tiff_enable;

// Rows JPG to WBMP and the all-formats row; GIF and TIF on.
SUNDRIX_EXPORT void InitialPublicImageFormatArray();
// All rows, the editor formats included; GIF and TIF as asked.
SUNDRIX_EXPORT void InitialImageFormatArray(bool bGifTif);

// The code of the first row whose patterns name the extension of strName
// (strPath when strName is empty), in any letter case; strFormat gets that
// row's name. 20 and an empty name when no row matches.
SUNDRIX_EXPORT std::int32_t GetImageFileFormat(const CxString& strPath, const CxString& strName, CxString& strFormat);
