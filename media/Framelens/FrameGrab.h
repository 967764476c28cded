// One frame of a video file as 32-bit pixels (blue, green, red, one unused
// byte; rows top down), at or shortly before a wanted second, through
// FFmpeg's libraries. Each grab opens the file, seeks to the key frame at or
// before the wanted second, decodes from there and lets everything go again.
// The picture comes out as a player shows it: turned as its container says
// and with square pixels. Seconds count from the stream's first frame.
// Results are the suite's 32-bit result codes: 0 or a failure below.
#pragma once

#include "framelens_export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace framelens {

// The suite's 32-bit result codes: 0 for success, failures negative.
using Result = std::int32_t;

// Result codes a grab can end with.
constexpr Result kOk = 0;
constexpr Result kOutOfMemory = 1; // the working record could not be made
constexpr Result kInvalidArgument = static_cast<Result>(0x80070057); // a null output or a negative second
constexpr Result kNullPointer = static_cast<Result>(0x80004003);
constexpr Result kFileNotFound = static_cast<Result>(0x80070002);
constexpr Result kNotAVideo = static_cast<Result>(0xC00D36C4); // no container the libraries read
constexpr Result kNoVideoStream = static_cast<Result>(0xC00D36B3); // a container without a picture stream
constexpr Result kNoDecoder = static_cast<Result>(0xC00D5212); // a picture stream nothing decodes
constexpr Result kUnexpected = static_cast<Result>(0x8000FFFF); // the frame could not become 32-bit pixels
constexpr Result kNotInitialized = static_cast<Result>(0xC00D36B6); // no reader open
constexpr Result kEndOfStream = static_cast<Result>(0xC00D3E84); // no frame before the end
constexpr Result kFrameSizeChanged
    = static_cast<Result>(0x8007007A); // the frame is not the size the caller has room for
constexpr Result kTimedOut = static_cast<Result>(0x800705B4); // the file took longer than the bound
constexpr Result kReadFailed = static_cast<Result>(0x8007001E); // reading or seeking the file failed
constexpr Result kFrameTooLarge = static_cast<Result>(0x80070008); // the picture is larger than a grab takes

// The largest picture a grab takes, in pixels: 8K video and a little more.
// A header asking for more is a damaged or hostile file, whose frames would
// cost gigabytes to decode.
constexpr std::int64_t kMostFramePixels = std::int64_t{8192} * 4352;

// Longest a grab may take before it gives up (reading, probing and decoding
// together), so a damaged or hostile file never holds its caller for long.
constexpr int kGrabBoundMs = 2000;

struct Frame
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 4 bytes
};

// What a grab went through, for tests and benchmarks.
struct GrabTrace
{
    bool sought = false;
    std::int64_t seekTarget = 0; // 100 ns units
    int framesDecoded = 0;
    std::int64_t frameTime = -1; // 100 ns units of the frame taken
};

// Opens, grabs and closes, all within one kGrabBoundMs.
FRAMELENS_EXPORT Result grabFrame(const std::string& path, int second, Frame& frame, GrabTrace* trace = nullptr);

// An open file, ready for grabs. Opening reads the container's header only.
class FRAMELENS_EXPORT VideoReader
{
public:
    VideoReader();
    ~VideoReader();
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    // path is UTF-8. Only the file itself is read: no protocols, no files a
    // playlist or reference inside it names.
    Result open(const std::string& path);
    bool isOpen() const;
    // Whether the file can seek (a seekable file and a container with an index
    // or timestamps to seek by).
    bool canSeek() const;
    // Width and height of the picture stream as its header says; 0 when closed.
    int width() const;
    int height() const;
    // The frame at or shortly before second: after a seek to the key frame
    // at or before it, the first frame within one second before the target,
    // else the eleventh frame decoded, else the last before the end. When the
    // seek finds no key frame before the end, the frames from the start.
    Result grab(int second, Frame& frame, GrabTrace* trace = nullptr);

private:
    friend Result grabFrame(const std::string&, int, Frame&, GrabTrace*);
    struct State;
    State* m_state = nullptr;
};

// Sets the largest picture a grab takes (tests); 0 or less: kMostFramePixels.
FRAMELENS_EXPORT void setMostFramePixels(std::int64_t pixels);

// How many grabs have decoded so far in this process (tests, benchmarks).
FRAMELENS_EXPORT std::uint64_t grabsDecoded();

} // namespace framelens
