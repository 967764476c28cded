// The sample phone's media and applications: small real pictures (PNG),
// sounds (WAV) in the music, ringtone and camera folders, and installed
// applications with icons and packages. Also the PNG and WAV makers the
// tests use to build their own files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace agent {

class PhoneImage;

// An RGB picture of one colour with a diagonal stripe.
std::vector<std::uint8_t> makePng(std::uint32_t width, std::uint32_t height, std::uint32_t rgb);
// 8 kHz, 8-bit mono tone of the given length.
std::vector<std::uint8_t> makeWav(std::uint32_t milliseconds, std::uint32_t hertz);

// Adds the media files (those already there stay) and the applications.
bool makeSampleMedia(PhoneImage& image, std::string& error);

} // namespace agent
