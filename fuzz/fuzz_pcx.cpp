// Feeds outside bytes to the PCX reader; a picture it accepts must survive
// being written as PCX and read again unchanged.
#include "compat/pixmill/CPixmill.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CPixmill::SetMaxSize(512, 512);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1U << 20))
        return 0;
    CPixmill image(data, size, CXIMAGE_FORMAT_PCX);
    if (!image.IsValid())
        return 0;
    if (image.GetType() == CXIMAGE_FORMAT_PCX) {
        if (image.GetWidth() > 512 || image.GetHeight() > 512)
            std::abort();
        std::vector<std::uint8_t> again;
        if (!image.Encode(again, CXIMAGE_FORMAT_PCX))
            std::abort();
        CPixmill back(again.data(), again.size(), CXIMAGE_FORMAT_PCX);
        if (!back.IsValid()
            || back.Image().convertToFormat(QImage::Format_RGB32)
                != image.Image().convertToFormat(QImage::Format_RGB32))
            std::abort();
    }
    return 0;
}
