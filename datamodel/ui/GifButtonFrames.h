// The frames of an animated GIF as an animated skin button plays them: each
// frame composed over magenta (the skins' key colour) with its delay in
// milliseconds, ten times the GIF's hundredths and 100 ms when that is
// 100 ms or less (so a delay of 0 plays at 100 ms). Pure; any thread.
#pragma once

#include "sundrixui_export.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sundrix {

struct GifButtonFrame
{
    QImage image;
    int delayMs = 0;
};

// Empty when the bytes are no GIF or no frame decodes.
SUNDRIXUI_EXPORT std::vector<GifButtonFrame> gifButtonFrames(const std::uint8_t* data, std::size_t size);
SUNDRIXUI_EXPORT std::vector<GifButtonFrame> gifButtonFrames(const char16_t* path);

// A GIF delay in hundredths of a second as the player times it.
SUNDRIXUI_EXPORT int gifFrameDelayMs(int hundredths);

} // namespace sundrix
