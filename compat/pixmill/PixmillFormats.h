// The format codes of the image class, shared with the data model's format
// table and stored by callers: the numbers never change.
#pragma once

#include <cstdint>

enum ENUM_CXIMAGE_FORMATS : std::int32_t {
    CXIMAGE_FORMAT_BMP = 0,
    CXIMAGE_FORMAT_GIF = 1,
    CXIMAGE_FORMAT_JPG = 2,
    CXIMAGE_FORMAT_PNG = 3,
    CXIMAGE_FORMAT_ICO = 4,
    CXIMAGE_FORMAT_TIF = 5,
    CXIMAGE_FORMAT_TGA = 6,
    CXIMAGE_FORMAT_PCX = 7,
    CXIMAGE_FORMAT_WBMP = 8,
    // Asks the image class to recognise the format by the file's content.
    CXIMAGE_FORMAT_UNKNOWN = 10,
    CXIMAGE_FORMAT_MDF = 11,
    CXIMAGE_FORMAT_ANF = 12,
    CXIMAGE_FORMAT_XPE = 13,
    CXIMAGE_FORMAT_XAN = 14,
    CXIMAGE_FORMAT_ALL = 20,
};
