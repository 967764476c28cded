// Media files the tests read, made once per test program with GStreamer's
// test sources: small frames, a few seconds, a key frame every gopFrames.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace plexum::test {

enum class Clip {
    VideoAudioMp4, // 176x144, 10 fps, 3 s, MPEG-4 video and AAC audio in MP4
    VideoAvi, // 160x120, 10 fps, 2 s, motion JPEG in AVI
    AudioWav, // 1 s of a tone
    Damaged, // bytes that no demuxer takes
};

// The clip's path; made at the first ask (fails the test when it cannot be).
std::filesystem::path clipPath(Clip clip);
// Runs a gst-launch description to its end (bounded); false on error or time-out.
bool runPipeline(const std::string& description, std::string* error = nullptr);
// A file for a test's output, under its VERDIGO_ROOT.
std::string outPath(const std::string& name);
// FFmpeg's reading of a file, as the second reader: ffprobe's -show_entries
// (with any options after them) as CSV, its lines joined by separator.
std::string ffprobe(const std::string& path, const std::string& entries, char separator = ';');
// FFmpeg's reading of the picture at a time: the red, green and blue of the
// pixel at (x, y); empty when there is no such frame.
std::vector<int> framePixel(const std::string& path, double seconds, int x, int y);
// FFmpeg's decoded video frames of a file, one MD5 of each frame's picture.
std::vector<std::string> frameHashes(const std::string& path);

} // namespace plexum::test
