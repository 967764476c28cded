// Small but real media files for the sample phone's storage, made by code:
// JPEG pictures (baseline, flat 8x8 blocks), PNG pictures (stored deflate),
// WAV tones, MP3 files of silent frames behind an ID3 tag, an MP4 clip of
// JPEG frames; and the
// sample phone's media library and installed applications.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace agent {

class PhoneImage;

using MediaBytes = std::vector<std::uint8_t>;

// A baseline JPEG of width x height (multiples of 8) painted by seed.
MediaBytes makeJpeg(int width, int height, int seed);

// A baseline JPEG of width x height pixels given as RGB rows, top down;
// empty when the sizes do not match.
MediaBytes encodeJpeg(const MediaBytes& rgb, int width, int height);
// An RGB PNG with a gradient.
MediaBytes makePng(int width, int height, int seed);
// 16-bit mono PCM at 8000 Hz: a sine tone.
MediaBytes makeWav(int milliseconds, int frequency);
// MPEG-1 Layer III frames of silence (mono, 128 kbit/s, 44.1 kHz).
MediaBytes makeMp3(int frames, std::string_view title, std::string_view artist);

// An MP4 of JPEG frames (MPEG-4 visual object type 0x6C, every frame a key
// frame) showing a sun crossing the sky: frames frames at fps a second.
MediaBytes makeMp4(int width, int height, int frames, int fps);

// Fills storage with DCIM/Camera, Pictures, Music, Ringtones, Movies and
// Download; false with error when a file cannot be written.
bool makeSampleStorage(const std::filesystem::path& storage, std::string& error);

// Adds an album folder and more pictures and tones (files already there
// stay), the media tables with a playlist, and installed applications with
// icons and packages.
bool makeSampleMedia(PhoneImage& image, std::string& error);

} // namespace agent
