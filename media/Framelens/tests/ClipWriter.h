// Short videos made with FFmpeg's encoders for tests and benchmarks: small
// frames, key frames exactly where asked, and each frame's number drawn into
// it as a row of black and white bars (bit i in bar i), so a grab tells which
// frame it got.
#pragma once

#include <filesystem>

namespace framelens::test {

struct ClipShape
{
    const char* container = "mp4"; // a muxer name: mp4, avi, matroska
    int fps = 10;
    int frames = 50;
    int keyEvery = 10; // frames between key frames; the first frame is always one
    int width = 128; // eight bars of width / 8
    int height = 32;
    const char* codec = "mpeg4"; // an encoder name (mjpeg: full-range pictures)
};

// Writes the clip; false when the libraries refuse any step.
bool writeClip(const std::filesystem::path& path, const ClipShape& shape);

} // namespace framelens::test
