// What plays a video into a window behind the preview player: a file, play,
// pause, stop, positions in 100 ns units, volume and mute, and events for
// each new state and each failure. The default is Qt Multimedia's
// QMediaPlayer drawing into a video widget inside the given window; tests
// put the fake in its place. One thread: the owner's, which gets the events.
#pragma once

#include "framelens_export.h"
#include "media/Framelens/FrameGrab.h"

#include "compat/win/WinMessages.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace framelens {

// Player states as the preview player reports them.
enum PlayerState {
    kPlayerEmpty = 0,
    kPlayerStopped = 1,
    kPlayerPlaying = 2,
    kPlayerPaused = 3,
    kPlayerShutDown = 4,
};

constexpr Result kFail = static_cast<Result>(0x80004005);
// A file the player could not play (reported after the open).
constexpr Result kCannotPlay = static_cast<Result>(0xC00D36C4);

class FRAMELENS_EXPORT PlayerEngine
{
public:
    virtual ~PlayerEngine();
    // Starts loading path (UTF-8); playback starts by itself once loaded.
    // Answers at once: a file that turns out unplayable reports kCannotPlay.
    virtual void open(const std::string& path) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual int state() const = 0;
    virtual std::int64_t duration() const = 0; // 0 while unknown
    virtual std::int64_t position() const = 0;
    virtual void setPosition(std::int64_t position) = 0;
    virtual bool canSeek() const = 0;
    virtual float volume() const = 0; // 0.0 to 1.0
    virtual void setVolume(float volume) = 0;
    virtual bool muted() const = 0;
    virtual void setMuted(bool muted) = 0;
    virtual void repaint() { }

    std::function<void(int)> onStateChanged;
    std::function<void(Result)> onError;

protected:
    void notifyState(int state)
    {
        if (onStateChanged)
            onStateChanged(state);
    }
    void notifyError(Result error)
    {
        if (onError)
            onError(error);
    }
};

// Makes the engine that draws into videoWindow (null: nowhere).
using PlayerEngineFactory = std::function<std::unique_ptr<PlayerEngine>(HWND videoWindow)>;
// Empty: Qt Multimedia. Process-wide; set before players open.
FRAMELENS_EXPORT void setPlayerEngineFactory(PlayerEngineFactory factory);
FRAMELENS_EXPORT std::unique_ptr<PlayerEngine> makePlayerEngine(HWND videoWindow);

// Plays nothing: loading ends at once (or fails, for a path set to fail),
// states change when asked, and the test ends the media itself.
class FRAMELENS_EXPORT FakePlayerEngine : public PlayerEngine
{
public:
    ~FakePlayerEngine() override;
    void open(const std::string& path) override;
    void play() override;
    void pause() override;
    void stop() override;
    int state() const override { return m_state; }
    std::int64_t duration() const override { return m_source.empty() ? 0 : m_duration; }
    std::int64_t position() const override { return m_position; }
    void setPosition(std::int64_t position) override { m_position = position; }
    bool canSeek() const override { return !m_source.empty() && m_seekable; }
    float volume() const override { return m_volume; }
    void setVolume(float volume) override { m_volume = volume; }
    bool muted() const override { return m_muted; }
    void setMuted(bool muted) override { m_muted = muted; }

    const std::string& source() const { return m_source; }
    void setDuration(std::int64_t duration) { m_duration = duration; }
    void setSeekable(bool seekable) { m_seekable = seekable; }
    // The next open fails with this (0: opens).
    void failNextOpen(Result error) { m_failNext = error; }
    // The media runs out: position at the end, state stopped.
    void finish();
    // The shared fake of the last factory made by fakeFactory().
    static FakePlayerEngine* last();
    // A factory that makes fakes and remembers the last.
    static PlayerEngineFactory fakeFactory();
    HWND videoWindow = nullptr;

private:
    void setState(int state);

    std::string m_source;
    int m_state = kPlayerEmpty;
    std::int64_t m_duration = 50'000'000;
    std::int64_t m_position = 0;
    bool m_seekable = true;
    float m_volume = 1.0f;
    bool m_muted = false;
    Result m_failNext = 0;
};

} // namespace framelens
