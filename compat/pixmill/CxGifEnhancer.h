// Finds the colour table a GIF is written with: one table of up to 256
// colours for one picture or for every frame of an animation together.
// Stateless; any thread.
#pragma once

#include "compat/win/WinGdiTypes.h"
#include "pixmillu_export.h"

#include <QImage>

#include <vector>

class CPixmill;

class PIXMILLU_EXPORT CxGifEnhancer
{
public:
    // Fills all 256 entries (unused ones black) and returns the number of
    // colours found; a picture of 256 colours or fewer keeps them exactly.
    // 0 when no picture is valid.
    static int FindOptPalette(const CPixmill& image, RGBQUAD* palette);
    static int FindOptPalette(const std::vector<const CPixmill*>& frames, RGBQUAD* palette);
    static int FindOptPalette(const std::vector<QImage>& frames, RGBQUAD* palette);
};
