/*
 * Decodes GIFs into frames over a magenta key colour, either all at once or on demand. The
 * gifButtonFrames overloads open a local CxGifReader and let framesOf drain it, while
 * GifButtonFrameReader keeps its reader between calls, so open has to succeed before frames are
 * asked for. Both routes pass raw delays through gifFrameDelayMs.
 */
#include "datamodel/ui/GifButtonFrames.h"

#include "compat/pixmill/CxGifReader.h"

namespace sundrix {

namespace {

constexpr COLORREF kMagenta = 0xFF00FF;

std::vector<GifButtonFrame> framesOf(CxGifReader& reader)
{
    std::vector<GifButtonFrame> frames;
    for (int i = 0; i < reader.GetFrameCount(); ++i) {
        GifButtonFrame frame;
        int delay = 0;
        if (!reader.ReadFrame(i, frame.image, &delay))
            break; // the frames decoded so far stay
        frame.delayMs = gifFrameDelayMs(delay);
        frames.push_back(std::move(frame));
    }
    return frames;
}

} // namespace

bool GifButtonFrameReader::open(std::vector<std::uint8_t> bytes)
{
    return !bytes.empty() && m_reader.OpenOnDemand(std::move(bytes), kMagenta);
}

bool GifButtonFrameReader::open(const char16_t* path)
{
    return path && *path && m_reader.OpenOnDemand(path, kMagenta);
}

std::vector<int> GifButtonFrameReader::delaysMs() const
{
    std::vector<int> delays;
    for (int i = 0; i < m_reader.GetFrameCount(); ++i)
        delays.push_back(gifFrameDelayMs(m_reader.GetDelay(i)));
    return delays;
}

QImage GifButtonFrameReader::frame(int k)
{
    QImage image;
    if (!m_reader.ReadFrame(k, image))
        return {};
    return std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

int gifFrameDelayMs(int hundredths)
{
    // Widened before multiplying so a huge delay cannot overflow an int. A delay of 7 gives 70 and
    // is raised to 100, 12 gives 120, and anything above 65535 is held at 655350.
    const long long ms = static_cast<long long>(hundredths) * 10;
    return ms <= 100 ? 100 : static_cast<int>(std::min<long long>(ms, 655350));
}

std::vector<GifButtonFrame> gifButtonFrames(const std::uint8_t* data, std::size_t size)
{
    CxGifReader reader;
    if (!data || size == 0 || !reader.Open(data, size, kMagenta))
        return {};
    return framesOf(reader);
}

std::vector<GifButtonFrame> gifButtonFrames(const char16_t* path)
{
    CxGifReader reader;
    if (!path || !*path || !reader.Open(path, kMagenta))
        return {};
    return framesOf(reader);
}

} // namespace sundrix
