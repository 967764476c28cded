// Small pictures for file lists, decoded at a reduced size where the format
// allows it (JPEG scales inside the decoder, so a 12-megapixel photo is never
// held whole for a 32-pixel icon). Any thread; no shared state.
#pragma once

#include "pixmillu_export.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <string>

struct PIXMILLU_EXPORT PixmillThumbnail
{
    QImage image; // fits the box asked for, never larger than the picture
    int width = 0; // the picture's own size
    int height = 0;
    std::int32_t format = -1; // the format code found by content
    std::string error;
};

// Reads the file at path (format 10 or 20: by content) and fits it into box
// without distortion. False with error set for a missing, unreadable, damaged
// or too large picture, or a file that is not a regular file.
PIXMILLU_EXPORT bool LoadPixmillThumbnail(const char16_t* path, std::int32_t format, QSize box, PixmillThumbnail& out);
