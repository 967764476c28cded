// The one interface through which the suite plays sound. A player posts
// WM_PLAYER_TIME and WM_PLAYER_STATE, tagged with its id, to one notify
// window; operations report by result code (0 success) and never throw.
#pragma once

#include "compat/win/WinMessages.h"
#include "kantora_export.h"
#include "media/Kantora/WMPWrappers.h"

#include <mutex>
#include <string>

inline constexpr UINT WM_PLAYER_TIME = 0x778;
inline constexpr UINT WM_PLAYER_STATE = 0x779;

enum PLAY_STATE {
    PS_READY = 1,
    PS_PLAYING = 2,
    PS_PAUSED = 3,
    PS_STOPPED = 4,
};

enum {
    SPERR_FAILED = 101,
    SPERR_ALREADY_OPEN = 102,
    SPERR_NOT_OPEN = 103,
    SPERR_OPEN_FAILED = 104,
    SPERR_NOTHING_TO_PLAY = 106,
    SPERR_NO_FILE = 107,
    SPERR_PLAYING = 108,
    SPERR_BAD_FILE = 109,
};

class KANTORA_EXPORT ISndPlayer
{
public:
    ISndPlayer();
    virtual ~ISndPlayer();
    ISndPlayer(const ISndPlayer&) = delete;
    ISndPlayer& operator=(const ISndPlayer&) = delete;

    virtual int Open(unsigned long playerId, const char* path) = 0;
    virtual int Close() = 0;
    virtual bool IsOpen() const { return m_open; }
    virtual int SetPlayFile(const char* path);
    virtual const char* GetPlayFile() const { return m_playFile.c_str(); }
    virtual int Play(long startMs, long endMs) = 0;
    virtual int Stop() = 0;
    virtual int Pause() = 0;
    virtual int Resume() = 0;
    // Milliseconds; -1 when not available.
    virtual long GetTimePosition() const = 0;
    virtual long GetTimeDuration() const = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool IsPause() const = 0;
    // Null stops the notices.
    virtual int SetEventNotify(HWND window);
    // Volume 0 to 100 and the media library, where the player has them.
    virtual void SetVolume(long volume) { (void)volume; }
    virtual long GetVolume() const { return 0; }
    virtual CWMPPlaylistCollection GetPlaylistCollection() { return {}; }
    virtual CWMPMediaCollection GetMediaCollection() { return {}; }
    virtual CWMPMedia NewMedia(const char* path)
    {
        (void)path;
        return {};
    }

    void SetPlayerID(unsigned long id) { m_playerId = id; }
    unsigned long GetPlayerID() const { return m_playerId; }

protected:
    void NotifyPlayTimeUpdate(long ms);
    void NotifyPlayStateChange(PLAY_STATE state, unsigned short detail);

    bool m_open = false;
    std::string m_playFile;
    // Guards the notify window and, in derived players, their playback state.
    mutable std::recursive_mutex m_lock;

private:
    HWND m_notify = nullptr;
    unsigned long m_playerId = 0;
};
