// What plays media files behind the media player hosts: a file from a
// position in seconds, pause, resume, stop, position and duration in
// seconds, a volume of 0 to 100, and play-state events in the newer control's
// codes. The default is Qt Multimedia's QMediaPlayer; tests put the fake in
// its place. One thread: the owner's, which also gets the events.
#pragma once

#include "kantora_export.h"

#include <functional>
#include <memory>
#include <string>

namespace kantora {

enum MediaState {
    kMediaUndefined = 0,
    kMediaStopped = 1,
    kMediaPaused = 2,
    kMediaPlaying = 3,
    kMediaBuffering = 6,
    kMediaReady = 10,
    kMediaReconnecting = 11,
};

class KANTORA_EXPORT MediaEngine
{
public:
    virtual ~MediaEngine();
    virtual void setSource(const std::string& path) = 0;
    virtual std::string source() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual double position() const = 0; // seconds
    virtual void setPosition(double seconds) = 0;
    virtual double duration() const = 0; // of the current media, seconds
    virtual int state() const = 0;
    virtual long volume() const = 0;
    virtual void setVolume(long volume) = 0;
    // Duration of a file that is not playing, seconds; 0 when unknown.
    virtual double durationOf(const std::string& path) = 0;

    // Called on the owner's thread with each new state.
    std::function<void(int)> onStateChanged;

protected:
    void notifyState(int state)
    {
        if (onStateChanged)
            onStateChanged(state);
    }
};

using MediaEngineFactory = std::function<std::unique_ptr<MediaEngine>()>;
// Empty: Qt Multimedia. Process-wide; set before players open.
KANTORA_EXPORT void setMediaEngineFactory(MediaEngineFactory factory);
KANTORA_EXPORT std::unique_ptr<MediaEngine> makeMediaEngine();

// Plays nothing: states change at once when asked, and the test ends the
// media or moves the position itself.
class KANTORA_EXPORT FakeMediaEngine : public MediaEngine
{
public:
    void setSource(const std::string& path) override;
    std::string source() const override { return m_source; }
    void play() override;
    void pause() override;
    void stop() override;
    double position() const override { return m_position; }
    void setPosition(double seconds) override { m_position = seconds; }
    double duration() const override { return m_source.empty() ? 0 : m_duration; }
    int state() const override { return m_state; }
    long volume() const override { return m_volume; }
    void setVolume(long volume) override { m_volume = volume; }
    double durationOf(const std::string& path) override { return path.empty() ? 0 : m_duration; }

    void setDuration(double seconds) { m_duration = seconds; }
    // The media runs out: position at the end, state stopped.
    void finish();
    // Any state event, as the control may raise it.
    void raise(int state);

private:
    void setState(int state);

    std::string m_source;
    double m_position = 0;
    double m_duration = 0;
    int m_state = kMediaUndefined;
    long m_volume = 50;
};

} // namespace kantora
