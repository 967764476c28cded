/*
 * Finds one colour table for one or more pictures: the single-image and pointer-list overloads
 * feed the QImage overload, which runs all frames through one CxColorQuantizer, so their colours
 * compete for the same 256 entries.
 */
#include "compat/pixmill/CxGifEnhancer.h"

#include "compat/pixmill/CPixmill.h"
#include "compat/pixmill/CxColorQuantizer.h"

#include <algorithm>

int CxGifEnhancer::FindOptPalette(const CPixmill& image, RGBQUAD* palette)
{
    return FindOptPalette(std::vector<const CPixmill*>{&image}, palette);
}

int CxGifEnhancer::FindOptPalette(const std::vector<const CPixmill*>& frames, RGBQUAD* palette)
{
    std::vector<QImage> images;
    for (const CPixmill* frame : frames)
        if (frame != nullptr && frame->IsValid())
            images.push_back(frame->Image());
    return FindOptPalette(images, palette);
}

int CxGifEnhancer::FindOptPalette(const std::vector<QImage>& frames, RGBQUAD* palette)
{
    if (palette == nullptr)
        return 0;
    std::fill(palette, palette + 256, RGBQUAD{0, 0, 0, 0});
    CxColorQuantizer quantizer(256, 8);
    bool any = false;
    // ProcessImage stands first in the || so that it still runs once any is true.
    for (const QImage& frame : frames)
        any = quantizer.ProcessImage(frame) || any;
    if (!any)
        return 0;
    quantizer.SetColorTable(palette);
    return quantizer.GetColorCount();
}
