// Helpers shared by the message content tests.
#pragma once

#include "datamodel/bitmap/CBmpWrp.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace smtest {

using Bytes = std::vector<unsigned char>;

inline std::string hex(const unsigned char* data, std::size_t n)
{
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", data[i]);
        out += buf;
    }
    return out;
}

inline std::string hex(const Bytes& b)
{
    return hex(b.data(), b.size());
}

struct FreeBitmap
{
    void operator()(CBmpWrp* p) const { std::free(p); }
};
using BitmapPtr = std::unique_ptr<CBmpWrp, FreeBitmap>;

// A 1-bit black-and-white bitmap, all white, with the given pixels black.
inline BitmapPtr blackWhite(int w, int h)
{
    const RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    BitmapPtr bmp(CBmpWrp::CreateBitmap(w, h, 1, palette, 2));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            bmp->SetPixel(x, y, 1);
    }
    return bmp;
}

} // namespace smtest
