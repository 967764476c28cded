// Short videos made with FFmpeg's encoders for tests and benchmarks: small
// frames, key frames exactly where asked, and each frame's number drawn into
// it as a row of black and white bars (bit i in bar i), so a grab tells which
// frame it got.
#pragma once

#include <cstdint>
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
    std::int64_t startSecond = 0; // the first frame's time in the container
    int timescale = 0; // the container's clock ticks a second; 0: one a frame
    int pixelWidth = 1, pixelHeight = 1; // the container's pixel aspect ratio
    int turn = 0; // degrees a player turns the picture clockwise to show it (MP4; phones: 90 for upright)
};

// Writes the clip; false when the libraries refuse any step.
bool writeClip(const std::filesystem::path& path, const ClipShape& shape);

} // namespace framelens::test
