// Black-and-white pictures for the tests: from one byte a pixel (non-zero
// black, rows from the top) to a 1-bit bitmap with black at index 0.
#pragma once

#include "gsm/SmMedia.h"

#include <cstdlib>
#include <memory>
#include <vector>

inline bool setPicture(Briefpost::CSmPicture& picture, int width, int height, const std::vector<unsigned char>& dots)
{
    static const RGBQUAD kBlackWhite[2] = {{0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0}};
    std::unique_ptr<CBmpWrp, void (*)(void*)> bitmap(
        CBmpWrp::CreateBitmap(width, height, 1, kBlackWhite, 2), &std::free);
    if (!bitmap || dots.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bitmap->SetPixel(x, y, dots[static_cast<std::size_t>(y * width + x)] ? 0 : 1);
        }
    }
    return picture.SetData(*bitmap);
}

inline bool isBlack(const Briefpost::CSmPicture& picture, int x, int y)
{
    const CBmpWrp* bitmap = picture.GetBitmap();
    return bitmap && x >= 0 && y >= 0 && x < bitmap->GetWidth() && y < bitmap->GetHeight()
        && bitmap->GetPixel(x, y) == 0;
}
