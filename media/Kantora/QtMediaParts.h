// What plays through Qt Multimedia sits in a library of its own
// (libKantoraQt.so), loaded by the first player or sound: loading the
// modules that play (messages, music, videos) maps neither Qt Multimedia
// nor the sound server, codec and network libraries it brings. The media
// engine, the sound card, the new-message sound and the video frame grab
// that the video module falls back on. No Qt Multimedia type crosses here.
#pragma once

#include "kantora_export.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

class QImage;

namespace kantora {

class MediaEngine;
class WaveOutput;

class QtMediaParts
{
public:
    // A QMediaPlayer with its audio output; null without the application object.
    virtual std::unique_ptr<MediaEngine> mediaEngine() = 0;
    // The sound card through Qt's audio sink.
    virtual std::unique_ptr<WaveOutput> soundCard() = 0;
    // Plays the wave file once, not waiting for it; the process keeps one
    // sound effect for the first file it is given. GUI thread.
    virtual void playSound(const std::filesystem::path& file) = 0;
    // The first frame a player shows of the video, within bound, in 32-bit
    // RGB; a null image when none came. GUI thread, with its event loop.
    virtual QImage firstVideoFrame(const std::u16string& path, std::chrono::milliseconds bound) = 0;

protected:
    ~QtMediaParts() = default;
};

// The library's entry, loaded once a run and kept; null, with why, when it
// cannot be loaded (the reason is logged once). Any thread.
KANTORA_EXPORT QtMediaParts* qtMediaParts(std::string* why = nullptr);

// The library's one export.
using GetQtMediaParts = QtMediaParts* (*)();
inline constexpr const char* kGetQtMediaParts = "kantoraQtMediaParts";

} // namespace kantora
