// The frames of an animated GIF as an animated skin button plays them: each
// frame composed over magenta (the skins' key colour) with its delay in
// milliseconds, ten times the GIF's hundredths and 100 ms when that is
// 100 ms or less (so a delay of 0 plays at 100 ms). The functions are pure,
// any thread; a GifButtonFrameReader is used by one thread at a time.
#pragma once

#include "sundrixui_export.h"

#include "compat/pixmill/CxGifReader.h"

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

// The same frames made one at a time, in order, as an animation reaches
// them: opening decodes the first frame only.
class SUNDRIXUI_EXPORT GifButtonFrameReader
{
public:
    // False when the bytes are no GIF or the first frame does not decode.
    bool open(std::vector<std::uint8_t> bytes);
    bool open(const char16_t* path);

    // The frames the GIF lists; fewer once a damaged one has been reached.
    int frameCount() const { return m_reader.GetFrameCount(); }
    std::vector<int> delaysMs() const;
    // Frame k, premultiplied as the button draws it; null when it (or one
    // before it) does not decode.
    QImage frame(int k);
    int decodedFrames() const { return m_reader.GetDecodedFrameCount(); }

private:
    CxGifReader m_reader;
};

// A GIF delay in hundredths of a second as the player times it.
SUNDRIXUI_EXPORT int gifFrameDelayMs(int hundredths);

} // namespace sundrix
