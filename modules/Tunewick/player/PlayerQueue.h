// The player bar's play queue and its rules, apart from its window: what
// play/pause, stop, next, previous, the player's notices and its timers do
// to the queue, the player and the view. The bar's window forwards its
// commands, timers and player messages here and draws the state it reads
// back. Host UI thread.
#pragma once

#include "tunewick_export.h"

#include "media/Kantora/ISndPlayer.h"
#include "modules/Tunewick/store/MusicTrack.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tunewick {

// A list of the view: its sidebar kind, item and key text (kind -1: none).
struct PlayerListRef
{
    std::int32_t kind = -1;
    std::intptr_t itemId = -1;
    std::u16string key;
};

// The play button's looks.
enum PlayButtonLook : std::int32_t { kLookNone = 0, kLookPlay = 2658, kLookStop = 2663, kLookPause = 2685 };

// Timers the bar runs for the queue.
enum PlayerTimer : int { kTimerStartEntry = 1001, kTimerAfterNext = 1003, kTimerAfterPrevious = 1004 };

// What the queue needs of the view and of the bar's window.
class PlayerQueueHost
{
public:
    virtual ~PlayerQueueHost() = default;
    virtual PlayerListRef ShownList() = 0;
    // Fills queue from the shown list; the index to start at, -1 for none.
    virtual int FillQueue(std::vector<CMusicTrack*>& queue) = 0;
    // The number of songs the shown list offers (rows, or selected tiles).
    virtual int ShownSongCount() = 0;
    // Whether key is the album tile of the imported library of that kind.
    virtual bool IsImportedAlbum(std::int32_t libraryKind, const std::u16string& key) = 0;

    // The view's messages (wParam as the view reads it).
    virtual void NowPlaying(CMusicTrack* song) = 0;
    virtual void Paused(CMusicTrack* song) = 0;
    virtual void OpenFailed(int reason, CMusicTrack* song) = 0;
    virtual void Unsupported(int reason, CMusicTrack* song) = 0;
    virtual void TrackChanged(CMusicTrack* song) = 0;
    virtual void SongDone(std::int32_t playingKind, CMusicTrack* song) = 0;
    virtual void Stopped() = 0;

    virtual void SetTimer(int id, unsigned ms) = 0;
    virtual void KillTimer(int id) = 0;
    // Lets messages through until done() holds or ms pass; false on time out.
    virtual bool PumpUntil(const std::function<bool()>& done, unsigned ms) = 0;
    // The song shown in the bar's label (null clears it).
    virtual void ShowSong(CMusicTrack* song) = 0;
};

// Whether a file can be handed to the player: MIDI and MPEG audio that holds
// frames (read where it lies), PCM WAVE; the kinds the player cannot play
// (3gp, mp4, m4a, ogg, aac) are refused.
TUNEWICK_EXPORT bool IsPlayableFile(const std::filesystem::path& path);

// Whether the shown list is the list the queue was built from.
TUNEWICK_EXPORT bool IsSameList(const PlayerListRef& playing, const PlayerListRef& shown, PlayerQueueHost* host);

class TUNEWICK_EXPORT PlayerQueue
{
public:
    // The longest a stop waits for the player's stopped notice.
    static constexpr unsigned kStopWaitMs = 2000;

    PlayerQueue(ISndPlayer& player, PlayerQueueHost& host);

    // The bar's commands.
    void PlayPause();
    void PauseOrStop();
    bool Stop();
    void Previous();
    void Next();
    void OnTimer(int id);
    // The player's notices; a stop's detail is kStoppedOnRequest when Stop
    // caused it, 0 when the song ran out.
    static constexpr unsigned kStoppedOnRequest = 1;
    void OnPlayerTime(long positionMs);
    void OnPlayerState(PLAY_STATE state, unsigned detail = 0);
    // The shown list's refresh (every 200 ms) and the buttons that follow it.
    void RefreshShownList();

    // For the view.
    void SetQueue(const std::vector<CMusicTrack*>& queue, int index);
    int Append(CMusicTrack* song);
    bool RemoveQueueEntry(int position);
    int RemoveFromQueue(const CMusicTrack& song);
    bool IsPlayingFile(const std::u16string& path, int index) const;
    void StopPlayback();
    void Restart();

    // What the bar shows.
    const std::vector<CMusicTrack*>& Queue() const { return m_queue; }
    int Index() const { return m_index; }
    CMusicTrack* Current() const;
    std::int32_t BarState() const { return m_barState; }
    PlayButtonLook Look() const { return m_look; }
    bool PlayEnabled() const { return m_playEnabled; }
    bool NextPrevEnabled() const { return m_nextPrevEnabled; }
    const std::u16string& TimeText() const { return m_timeText; }
    long SeekRange() const { return m_seekRange; }
    long SeekPosition() const { return m_seekPosition; }
    const PlayerListRef& PlayingList() const { return m_playing; }
    // The list and index a failure reset cleared, for the failure's report.
    const PlayerListRef& FailedList() const { return m_failedList; }
    int FailedIndex() const { return m_failedIndex; }
    void SetSeekDragging(bool dragging) { m_seekDragging = dragging; }
    // A press or drop on the seek slider: plays from there while playing or paused.
    void SeekTo(long seconds);

private:
    // 1 playing, -1 missing, -2 not playable, -3 other failure.
    int StartSong(const std::u16string& path);
    void HaltBeforeNewFile();
    int PlayWithProbe(long startMs, long endMs, bool probe);
    int FindPlayable(int from, int step);
    void ResetAfterFailure();
    void EndOfQueue();
    void ClearQueue();
    void ResetTime();
    void UpdateButtons();
    bool ShownIsPlaying();

    ISndPlayer& m_player;
    PlayerQueueHost& m_host;
    std::vector<CMusicTrack*> m_queue;
    int m_index = -1;
    PlayerListRef m_playing;
    PlayerListRef m_shown;
    PlayerListRef m_failedList;
    int m_failedIndex = -1;
    std::int32_t m_barState = 0;
    PlayButtonLook m_look = kLookNone;
    bool m_playEnabled = true;
    bool m_nextPrevEnabled = false;
    bool m_stopWait = false;
    bool m_seekDragging = false;
    std::u16string m_timeText = u"0:00";
    long m_seekRange = 0;
    long m_seekPosition = 0;
};

} // namespace tunewick
