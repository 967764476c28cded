// The media detector of the poster frames: a playbin whose sinks are fakes,
// paused on the file, from which frames come through its sample conversion.
#pragma once

#include "compat/win/WinGdiTypes.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct _GstElement GstElement;

namespace Plexum {

// A grabbed frame as a device-independent bitmap: 24 bits a pixel, rows
// bottom-up, each padded to four bytes.
struct PosterBitmap
{
    BITMAPINFOHEADER header{};
    std::vector<std::uint8_t> bits;
};

namespace detail {

class FrameGrabber
{
public:
    FrameGrabber() = default;
    ~FrameGrabber();
    FrameGrabber(const FrameGrabber&) = delete;
    FrameGrabber& operator=(const FrameGrabber&) = delete;

    // Opens and pauses on the file; false (logged) when it cannot, or
    // (quietly) when it has no video.
    bool open(const char* path, long* width, long* height);
    // The frame at seconds, scaled to width by height.
    bool grab(double seconds, long width, long height, PosterBitmap& bitmap);
    unsigned long seekingCapabilities() const;

private:
    GstElement* m_playbin = nullptr;
    // Where the paused pipeline stands (ns; -1 unknown): a grab at any
    // other time seeks first.
    std::int64_t m_position = -1;
};

// The file bytes of a bitmap: the 14-byte file header, the 40-byte info
// header and the rows.
std::vector<std::uint8_t> bmpFileBytes(const PosterBitmap& bitmap);

} // namespace detail
} // namespace Plexum
