/*
 * Holds what the players share: the file name, and the notices posted to one window chosen by the
 * owner.
 */
#include "media/Kantora/ISndPlayer.h"

#include "compat/win/Messages.h"

ISndPlayer::ISndPlayer() = default;
ISndPlayer::~ISndPlayer() = default;

int ISndPlayer::SetPlayFile(const char* path)
{
    if (!IsOpen())
        return SPERR_NOT_OPEN;
    if (IsPlaying())
        return SPERR_PLAYING;
    m_playFile = path ? path : "";
    return 0;
}

int ISndPlayer::SetEventNotify(HWND window)
{
    std::lock_guard lock(m_lock);
    m_notify = window;
    return 0;
}

void ISndPlayer::NotifyPlayTimeUpdate(long ms)
{
    HWND notify;
    {
        // Copied under the lock, as SetEventNotify may run on another thread, and posted after its
        // release.
        std::lock_guard lock(m_lock);
        notify = m_notify;
    }
    if (notify)
        PostMessage(notify, WM_PLAYER_TIME, m_playerId, static_cast<LPARAM>(ms));
}

void ISndPlayer::NotifyPlayStateChange(PLAY_STATE state, unsigned short detail)
{
    HWND notify;
    {
        std::lock_guard lock(m_lock);
        notify = m_notify;
    }
    // State goes in the upper 16 bits, detail in the lower: 3 and 1 give 0x30001.
    if (notify)
        PostMessage(notify, WM_PLAYER_STATE, m_playerId, static_cast<LPARAM>((std::uint32_t{state} << 16) | detail));
}
