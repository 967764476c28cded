// Pictures for the image dialog tests, made on the spot in a folder of the
// test's root: a gradient (so thumbnails and captures have something to
// show) in the format of the file's extension, and damaged files.
#pragma once

#include <QImage>

#include <filesystem>
#include <string>

namespace sundrix::test {

QImage gradient(int width, int height);
// Writes a gradient picture; format by extension ("jpg", "png", "bmp", "gif").
std::filesystem::path writePicture(const std::filesystem::path& file, int width, int height);
// An animated GIF of flat frames, frame i in animationColour(i), each shown
// for delay hundredths of a second.
std::filesystem::path writeAnimatedGif(
    const std::filesystem::path& file, int width, int height, int frames, int delay = 5);
QRgb animationColour(int frame);
// The first bytes of a valid JPEG, cut off.
std::filesystem::path writeTruncatedJpeg(const std::filesystem::path& file);
std::filesystem::path writeGarbage(const std::filesystem::path& file, std::size_t bytes);
std::u16string u16(const std::filesystem::path& path);

} // namespace sundrix::test
