// The tests' clips (ClipWriter.h), made or failing the test, and reading the
// frame number back out of grabbed pixels.
#pragma once

#include "media/Framelens/FrameGrab.h"
#include "media/Framelens/tests/ClipWriter.h"

#include <filesystem>
#include <string>

namespace framelens::test {

// A fresh folder under the test's VERDIGO_ROOT.
std::filesystem::path workFolder();
// Writes the clip; fails the test when it cannot.
void makeClip(const std::filesystem::path& path, const ClipShape& shape);
// The frame number drawn into grabbed pixels; -1 when the bars are unclear.
int frameNumber(const Frame& frame);
int frameNumber(const unsigned char* pixels, int width, int height);
void writeText(const std::filesystem::path& path, const std::string& text);

} // namespace framelens::test
