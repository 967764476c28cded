// Short videos made for the tests with FFmpeg's MPEG-4 encoder: small frames,
// key frames exactly where asked, and each frame's number drawn into it as a
// row of black and white bars (bit i in bar i), so a grab tells which frame
// it got.
#pragma once

#include "media/Framelens/FrameGrab.h"

#include <filesystem>
#include <string>

namespace framelens::test {

struct ClipShape
{
    const char* container = "mp4"; // a muxer name: mp4, avi, matroska
    int fps = 10;
    int frames = 50;
    int keyEvery = 10; // frames between key frames; the first frame is always one
    int width = 128; // eight bars of width / 8
    int height = 32;
    const char* codec = "mpeg4"; // an encoder name
};

// A fresh folder under the test's VERDIGO_ROOT.
std::filesystem::path workFolder();
// Writes the clip; fails the test when it cannot.
void makeClip(const std::filesystem::path& path, const ClipShape& shape);
// The frame number drawn into grabbed pixels; -1 when the bars are unclear.
int frameNumber(const Frame& frame);
int frameNumber(const unsigned char* pixels, int width, int height);
void writeText(const std::filesystem::path& path, const std::string& text);

} // namespace framelens::test
