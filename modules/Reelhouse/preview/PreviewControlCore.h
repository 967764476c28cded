// What the preview control does, apart from its window: the load, the play
// button by state, stop, previous and next, the player's state and failure
// messages, the 100 ms ticks that move the seek slider and the time texts and
// hand on the volume. It plays through a backend (the playback library bound
// by name; a fake in tests) and tells its owner by callbacks, which the
// control turns into WM_PREVIEW_STATE and WM_PREVIEW_NEXT.
#pragma once

#include "reelhouse_export.h"

#include "modules/Reelhouse/preview/PreviewRules.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace reelhouse {

enum PreviewState {
    PLAY_ST_IDLE = 0,
    PLAY_ST_PAUSED = 1,
    PLAY_ST_PLAYING = 2,
    PLAY_ST_FAILED = 3,
    PLAY_ST_READY = 4,
};

// Player states the backend reports (as the playback library posts them).
constexpr int kBackendStopped = 1;
constexpr int kBackendPlaying = 2;
constexpr int kBackendPaused = 3;

class REELHOUSE_EXPORT PreviewBackend
{
public:
    virtual ~PreviewBackend();
    // Whether the player can be had (binds the library on the first call).
    virtual bool Available() = 0;
    // Starts playing path; 0 or a failure. Playback starts by itself.
    virtual std::int32_t Open(const std::u16string& path) = 0;
    virtual std::int32_t Play() = 0;
    virtual std::int32_t Pause() = 0;
    // Stops and hides the video.
    virtual void Stop() = 0;
    virtual int Status() = 0;
    virtual std::int32_t Duration(std::int64_t* units) = 0;
    virtual std::int32_t Position(std::int64_t* units) = 0;
    virtual std::int32_t SetPosition(std::int64_t units) = 0;
    virtual std::int32_t SetVolume(float level) = 0;
};

class REELHOUSE_EXPORT PreviewControlCore
{
public:
    explicit PreviewControlCore(PreviewBackend& backend);

    void SetFile(const std::u16string& path) { m_path = path; }
    const std::u16string& File() const { return m_path; }
    int State() const { return m_state; }

    // The play command: load and play, pause, resume or start again.
    void OnButtonPlay();
    void Stop();
    // Stop, then ask the owner for the next file (the end of a file).
    void PlayStop();
    // Previous and next act only while paused or playing.
    void OnButtonRewind();
    void OnButtonForward();
    void OnPlayerState(int playerState);
    void OnPlayerError(std::int32_t error);
    // Every 100 ms: the slider and the texts follow the player.
    void OnTick();
    // Every 100 ms: the volume slider's value (0 to 65535).
    void OnVolumeSlider(int value);
    // The stored volume at start (-1 when none: 0).
    void SetStoredVolume(int percent) { m_volume = StartVolume(percent); }
    int Volume() const { return m_volume; }
    // A seek from the slider, in whole seconds.
    void SeekTo(std::int64_t seconds);

    // What the control shows.
    std::int64_t SliderMax() const { return m_sliderMax; }
    std::int64_t SliderPos() const { return m_sliderPos; }
    const std::u16string& ElapsedText() const { return m_elapsed; }
    const std::u16string& TotalText() const { return m_total; }
    bool ShowsPauseSkin() const { return m_state == PLAY_ST_PLAYING; }
    bool Dragging = false;

    std::function<void()> onStateReport; // WM_PREVIEW_STATE
    std::function<void(int previous)> onNext; // WM_PREVIEW_NEXT: 0 next, 1 previous
    std::function<void(std::u16string)> onError; // a message for the user
    std::function<void()> onPlaybackFailed; // the player failed while it held the file
    std::function<void()> onButtonUpdate;

private:
    int LoadFile();
    void UpdatePlayButton();
    void SetRangeAndPos(std::int64_t position, std::int64_t maximum);
    void report()
    {
        if (onStateReport)
            onStateReport();
    }

    PreviewBackend& m_backend;
    std::u16string m_path;
    int m_state = PLAY_ST_FAILED;
    int m_volume = StartVolume(-1);
    int m_playingMarker = 0;
    std::int32_t m_lastError = 0;
    bool m_loaded = false; // a player holds the current file
    std::int64_t m_sliderMax = 0;
    std::int64_t m_sliderPos = 0;
    std::u16string m_elapsed = u"0:00";
    std::u16string m_total;
    std::u16string m_pendingMessage; // shown once the load's lock is let go
};

} // namespace reelhouse
