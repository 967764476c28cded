// Feeds outside bytes to the image library's readers: the first byte picks the
// format code the caller names (10 recognises by content), the rest is the
// file. GIF bytes also go through every frame of the animation reader, once
// decoding all frames at the open and once each frame when first read: the
// two must keep the same frames.
#include "compat/pixmill/CPixmill.h"
#include "compat/pixmill/CxGifReader.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Small pictures keep each run fast; the limits themselves are under test.
    CPixmill::SetMaxSize(512, 512);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1U << 20))
        return 0;
    const std::int32_t code = data[0] % 16;
    CPixmill image(data + 1, size - 1, code);
    if (image.IsValid()) {
        if (image.GetWidth() > 512 || image.GetHeight() > 512 || image.GetBpp() == 0)
            std::abort();
        image.GetPixelColor(0, 0);
        image.IncreaseBpp(24);
        std::vector<std::uint8_t> png;
        if (!image.Encode(png, CXIMAGE_FORMAT_PNG))
            std::abort();
    }

    CxGifReader reader;
    CxGifReader onDemand;
    const bool opened = reader.Open(data + 1, size - 1, 0xFFFFFF);
    if (onDemand.OpenOnDemand(std::vector<std::uint8_t>(data + 1, data + size), 0xFFFFFF) != opened)
        std::abort();
    if (opened) {
        QImage frame;
        QImage later;
        const int count = reader.GetFrameCount();
        if (onDemand.GetFrameCount() < count || onDemand.GetDecodedFrameCount() != 1)
            std::abort();
        for (int i = 0; i < count && i < 64; ++i) {
            if (!reader.ReadFrame(i, frame) || frame.width() != reader.GetWidth())
                std::abort();
            if (!onDemand.ReadFrame(i, later) || later != frame || onDemand.GetDelay(i) != reader.GetDelay(i))
                std::abort();
        }
        // Frames the open on demand listed beyond those are damaged ones.
        if (count < 64 && (onDemand.ReadFrame(count, later) || onDemand.GetFrameCount() != count))
            std::abort();
        CPixmill first;
        reader.ReadIndexed(first);
    }
    return 0;
}
