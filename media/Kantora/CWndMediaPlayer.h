// The media player hosts behind ISndPlayer. CWndMediaPlayer is a window that
// hosts one media control (here a media engine, Qt Multimedia by default);
// CMediaPlayer4 drives it as the newer control, CMediaPlayer2 as the older
// one. CWMPlayer is a plain window that makes one of them as its child on
// Open, forwards every operation to it, turns the control's play-state
// events into notices and reports the position every 200 ms while playing.
// All on the thread that made the windows, which must run a message loop.
#pragma once

#include "kantora_export.h"
#include "media/Kantora/ISndPlayer.h"
#include "media/Kantora/MediaEngine.h"
#include "media/Kantora/WMPWrappers.h"

#include <functional>
#include <memory>
#include <string>

class KANTORA_EXPORT CWndMediaPlayer : public ISndPlayer
{
public:
    CWndMediaPlayer();
    ~CWndMediaPlayer() override;

    // The class id of the hosted control; null for a window that hosts none.
    virtual const char* GetClsid() const { return nullptr; }
    // Makes the control window as a child of parent; false without a class
    // id or when no media engine can be made.
    virtual bool Create(HWND parent, unsigned id);
    HWND GetSafeHwnd() const { return m_window; }
    void DestroyWindow();

    // The version of the media player standing in for the control, as
    // (major << 16) | minor, and its text; 0 when none can play.
    static unsigned long GetVersion(std::string* text);

    // The control's play-state event: (old state, new state) in the codes
    // of the control that raises it.
    std::function<void(int, int)> onControlEvent;

protected:
    // The control window's procedure; the base handles WM_DESTROY.
    virtual LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void controlStateChanged(int state) { (void)state; }
    kantora::MediaEngine* engine() const { return m_engine.get(); }
    // The control's objects: controls, settings, current media.
    CWMPControls controls() const;
    CWMPSettings settings() const;
    CWMPMedia currentMedia() const;
    // A media item for a file that need not be playing; empty without a control.
    CWMPMedia mediaFor(const std::string& path) const;
    // The media library: the engine has none, so both collections are empty.
    CWMPMediaCollection mediaCollection() const;
    CWMPPlaylistCollection playlistCollection() const;

    HWND m_window = nullptr;

private:
    std::unique_ptr<kantora::MediaEngine> m_engine;
    kantora::DispatchRef m_controls;
    kantora::DispatchRef m_settings;
    kantora::DispatchRef m_media;
};

class KANTORA_EXPORT CMediaPlayer4 : public CWndMediaPlayer
{
public:
    const char* GetClsid() const override { return "{6BF52A52-394A-11d3-B153-00C04F79FAA6}"; }
    int Open(unsigned long playerId, const char* path) override;
    int Close() override { return 0; }
    bool IsOpen() const override { return m_window != nullptr; }
    int SetPlayFile(const char* path) override;
    const char* GetPlayFile() const override;
    int Play(long startMs, long endMs) override;
    int Stop() override;
    int Pause() override;
    int Resume() override;
    long GetTimePosition() const override;
    long GetTimeDuration() const override;
    bool IsPlaying() const override;
    bool IsPause() const override;
    void SetVolume(long volume) override;
    long GetVolume() const override;
    CWMPPlaylistCollection GetPlaylistCollection() override { return playlistCollection(); }
    CWMPMediaCollection GetMediaCollection() override { return mediaCollection(); }
    CWMPMedia NewMedia(const char* path) override { return mediaFor(path ? path : ""); }

protected:
    void controlStateChanged(int state) override;

private:
    mutable std::string m_url;
};

class KANTORA_EXPORT CMediaPlayer2 : public CWndMediaPlayer
{
public:
    const char* GetClsid() const override { return "{22d6f312-b0f6-11d0-94ab-0080c74c7e95}"; }
    int Open(unsigned long playerId, const char* path) override;
    int Close() override { return 0; }
    bool IsOpen() const override { return m_window != nullptr; }
    int SetPlayFile(const char* path) override;
    const char* GetPlayFile() const override;
    int Play(long startMs, long endMs) override;
    int Stop() override;
    int Pause() override;
    int Resume() override;
    long GetTimePosition() const override;
    long GetTimeDuration() const override;
    bool IsPlaying() const override;
    bool IsPause() const override;
    void SetVolume(long volume) override;
    long GetVolume() const override;

protected:
    void controlStateChanged(int state) override;

private:
    // The older control's play state: 0 stopped, 1 paused, 2 playing.
    int olderState() const;
    void switchesOff();
    int m_lastOlderState = 0;
    mutable std::string m_fileName;
};

class KANTORA_EXPORT CWMPlayer : public CWndMediaPlayer
{
public:
    CWMPlayer();
    ~CWMPlayer() override;

    // A plain child window of parent (no control of its own).
    bool Create(HWND parent, unsigned id) override;
    int Open(unsigned long playerId, const char* path) override;
    int Close() override;
    bool IsOpen() const override;
    // Through the player interface too: the file goes to the hosted control.
    int SetPlayFile(const char* path) override { return SetPlayFile(path, -1); }
    int SetPlayFile(const char* path, long accurateDuration);
    const char* GetPlayFile() const override;
    int Play(long startMs, long endMs) override;
    int Stop() override;
    int Pause() override;
    int Resume() override;
    long GetTimePosition() const override;
    long GetTimeDuration() const override;
    bool IsPlaying() const override;
    bool IsPause() const override;
    void SetAccuracyTimeDuration(long ms) { m_accurateDuration = ms; }
    void SetVolume(long volume) override;
    long GetVolume() const override;
    CWMPMedia NewMedia(const char* path) override;
    // Every media item, and every playlist, of the hosted player's library.
    void GetAllMedia(CWMPPlaylist& all);
    void GetAllPlaylists(CWMPPlaylistArray& all);
    // Whole seconds of a file that need not be playing; false when unknown.
    bool GetMediaDuration(const char* path, long* seconds);

    // The control's events (newer: 5101; older: 3012).
    void OnWMPPlayStateChange(long state);
    void OnWMPPlayStateChange_v64(long oldState, long newState);

protected:
    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void startTimer();
    void stopTimer();

    std::unique_ptr<CWndMediaPlayer> m_hosted;
    UINT_PTR m_timer = 0;
    bool m_stopFlag = false;
    long m_accurateDuration = 0;
};
