/*
 * Decides what the player plays and when the next song follows. It keeps an ordered queue, the
 * list that queue came from and a copy of the list now shown; comparing the two lists turns one
 * button into play, pause or stop. RefreshShownList must renew the copy before the buttons can
 * follow the view. When a song runs out, OnPlayerState moves on by itself, while Previous and Next
 * change the index at once and leave the file to a timer. Results go to the host, which shows them
 * and supplies new queues.
 */
#include "modules/Tunewick/player/PlayerQueue.h"

#include "compat/win/TextCodec.h"
#include "media/Kantora/CSxWave.h"
#include "modules/Tunewick/cutter/CutterCore.h"

#include <cstdio>

namespace tunewick {

namespace {

// PlayWithProbe's own result, kept apart so that callers can report Unsupported instead of
// OpenFailed.
constexpr int kNotPlayable = 105;

std::filesystem::path pathOf(const std::u16string& text)
{
    return std::filesystem::path(compat::utf16ToUtf8(text));
}

bool fileExists(const std::u16string& path)
{
    std::error_code code;
    return !path.empty() && std::filesystem::is_regular_file(pathOf(path), code);
}

} // namespace

// The extension, in lower case, decides first: five types are refused unopened and MIDI is
// accepted by name alone. A .wav has to load, and the rest has to pass the MPEG probe.
bool IsPlayableFile(const std::filesystem::path& path)
{
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code))
        return false;
    const std::u16string type = lowerText(path.extension().u16string());
    for (const char16_t* refused : {u".3gp", u".mp4", u".m4a", u".ogg", u".aac"}) {
        if (type == refused)
            return false;
    }
    if (type == u".mid" || type == u".midi")
        return true;
    if (type == u".wav") {
        CSxWave wave;
        std::uint32_t tag = 0;
        return wave.Load(path.c_str(), &tag);
    }
    // Anything else is tried as MPEG audio, where it lies.
    return ProbeMp3File(path) == 0;
}

// Some kinds stand for many lists and need more than the kind: 1024 with itemId 7 is not 1024 with
// itemId 8. Kinds 256 and 512 match each other by key, and 1 matches 256 whatever the key, so
// these tests come before the plain comparison. The order of arguments matters: playing 256
// against shown 0x10000 asks the host, the reverse does not match.
bool IsSameList(const PlayerListRef& playing, const PlayerListRef& shown, PlayerQueueHost* host)
{
    const std::int32_t p = playing.kind;
    const std::int32_t s = shown.kind;
    if ((p == 1024 || p == 2048 || p == 0x20000 || p == 0x80000) && p == s)
        return playing.itemId == shown.itemId;
    if ((p == 256 || p == 512) && (s == 256 || s == 512))
        return playing.key == shown.key;
    if ((p == 1 && s == 256) || (p == 256 && s == 1))
        return true;
    if (p == 0x4000 && s == 0x4000)
        return playing.itemId == shown.itemId;
    if (p == 256 && (s == 0x40000 || s == 0x10000))
        return host && host->IsImportedAlbum(s, playing.key);
    return p == s;
}

PlayerQueue::PlayerQueue(ISndPlayer& player, PlayerQueueHost& host)
    : m_player(player)
    , m_host(host)
{ }

CMusicTrack* PlayerQueue::Current() const
{
    return m_index >= 0 && m_index < static_cast<int>(m_queue.size()) ? m_queue[static_cast<std::size_t>(m_index)]
                                                                      : nullptr;
}

bool PlayerQueue::ShownIsPlaying()
{
    return IsSameList(m_playing, m_shown, &m_host);
}

void PlayerQueue::RefreshShownList()
{
    m_shown = m_host.ShownList();
    UpdateButtons();
}

void PlayerQueue::UpdateButtons()
{
    switch (m_barState) {
    case PS_PLAYING:
        m_look = ShownIsPlaying() ? kLookPause : kLookStop;
        break;
    case PS_PAUSED:
    case PS_STOPPED:
        m_look = kLookPlay;
        break;
    case PS_READY:
        break;
    default:
        m_playEnabled = true;
        break;
    }
    // While another list plays the button means stop, so it stays enabled even when the shown list
    // is empty.
    if (m_barState == PS_PLAYING && !ShownIsPlaying())
        m_playEnabled = true;
    else
        m_playEnabled = m_host.ShownSongCount() > 0;
    // When the paused list is not the shown one, play would start the shown one, so stepping
    // through the old queue is turned off.
    if ((m_barState == PS_READY || m_barState == PS_PAUSED) && !ShownIsPlaying() && m_playing.kind != -1)
        m_nextPrevEnabled = false;
    else
        m_nextPrevEnabled = !m_queue.empty();
}

void PlayerQueue::ResetTime()
{
    m_timeText = u"0:00";
    m_seekRange = 0;
    m_seekPosition = 0;
}

void PlayerQueue::ClearQueue()
{
    m_queue.clear();
    m_index = -1;
    m_host.ShowSong(nullptr);
}

// Saves the failed list and index before clearing them, because the host reads them when told of
// the failure. Call it before OpenFailed or Unsupported, and take the song pointer before it.
void PlayerQueue::ResetAfterFailure()
{
    m_failedList = m_playing;
    m_failedIndex = m_index;
    m_queue.clear();
    m_index = -1;
    m_playing.kind = -1;
    m_playing.itemId = -1;
    ResetTime();
}

// For a song that ran out by itself: the player has already stopped, so unlike in Stop() it is not
// called and no notice is waited for. The host is told last, with the state already reset.
void PlayerQueue::EndOfQueue()
{
    ClearQueue();
    m_barState = PS_STOPPED;
    ResetTime();
    UpdateButtons();
    m_playing.kind = -1;
    m_host.Stopped();
}

// StartSong has just probed the file and passes false; PlayPause passes true, since a file loaded
// earlier may have changed on disk.
int PlayerQueue::PlayWithProbe(long startMs, long endMs, bool probe)
{
    if (probe && !IsPlayableFile(std::filesystem::path(m_player.GetPlayFile())))
        return kNotPlayable;
    return m_player.Play(startMs, endMs);
}

// The media player stops on its own when it gets a new file while it plays
// or is paused, and says so as if the song had ended, which would count the
// new song as played and skip past it. Stopped first, that notice is one of
// a requested stop.
void PlayerQueue::HaltBeforeNewFile()
{
    if (m_player.IsPlaying() || m_player.IsPause())
        m_player.Stop();
}

// Gives 1 for playing, -1 for no such file, -2 for not playable and -3 when the player is not open
// or refuses.
int PlayerQueue::StartSong(const std::u16string& path)
{
    if (!m_player.IsOpen())
        return -3;
    if (!fileExists(path))
        return -1;
    // Probed before the player gets it: a file it cannot play never reaches it.
    if (!IsPlayableFile(pathOf(path)))
        return -2;
    HaltBeforeNewFile();
    if (m_player.SetPlayFile(compat::utf16ToUtf8(path).c_str()) != 0)
        return -3;
    const int result = PlayWithProbe(0, -1, false);
    return result == 0 ? 1 : result == kNotPlayable ? -2 : -3;
}

// Walks in steps of 1 or -1 and reports each unusable song it passes, with reason 0. Nulls at the
// start are skipped, but one met later ends the search. With a null, a missing file and a good
// one, starting at 0 sends one OpenFailed and returns 2.
int PlayerQueue::FindPlayable(int from, int step)
{
    const int count = static_cast<int>(m_queue.size());
    if (from < 0 || from >= count)
        return -1;
    int i = from;
    while (i >= 0 && i < count && !m_queue[static_cast<std::size_t>(i)])
        i += step;
    for (; i >= 0 && i < count; i += step) {
        CMusicTrack* entry = m_queue[static_cast<std::size_t>(i)];
        if (!entry)
            return -1;
        if (!fileExists(entry->pId))
            m_host.OpenFailed(0, entry);
        else if (!IsPlayableFile(pathOf(entry->pId)))
            m_host.Unsupported(0, entry);
        else
            return i;
    }
    return -1;
}

// A paused song resumes and a playing one pauses or stops; otherwise the loaded file is played
// from its start or a new queue is fetched. A resume that fails in the shown list falls through to
// the loaded file. If another list is shown, the queue is cleared, so the shown list is started.
void PlayerQueue::PlayPause()
{
    if (m_player.IsPause()) {
        if (ShownIsPlaying() && fileExists(compat::utf8ToUtf16(m_player.GetPlayFile())) && m_player.Resume() == 0) {
            if (CMusicTrack* song = Current())
                m_host.NowPlaying(song);
            return;
        }
        if (!ShownIsPlaying())
            ClearQueue();
    } else if (m_player.IsPlaying()) {
        PauseOrStop();
        // If another list was stopped, the queue is now empty, Current() is null and the host
        // hears Stopped alone.
        if (CMusicTrack* song = Current())
            m_host.Paused(song);
        return;
    }

    const std::u16string playFile = compat::utf8ToUtf16(m_player.GetPlayFile());
    if (ShownIsPlaying() && m_index >= 0 && !playFile.empty() && !m_queue.empty()) {
        CMusicTrack* song = Current();
        const int result = fileExists(playFile) ? PlayWithProbe(0, -1, true) : -1;
        if (result == 0) {
            if (song)
                m_host.NowPlaying(song);
            return;
        }
        ResetAfterFailure();
        m_barState = PS_STOPPED;
        if (result == kNotPlayable)
            m_host.Unsupported(1, song);
        else
            m_host.OpenFailed(1, song);
        return;
    }

    ClearQueue();
    const int start = m_host.FillQueue(m_queue);
    if (start < 0)
        return;
    // Set before the start, like m_index below, so that ResetAfterFailure can save the list and
    // place of a song that fails.
    m_playing = m_host.ShownList();
    m_shown = m_playing;
    CMusicTrack* song = start < static_cast<int>(m_queue.size()) ? m_queue[static_cast<std::size_t>(start)] : nullptr;
    if (!song) {
        ResetAfterFailure();
        m_host.OpenFailed(2, nullptr);
        return;
    }
    m_index = start;
    switch (StartSong(song->pName)) {
    case 1:
        m_barState = PS_PLAYING;
        UpdateButtons();
        m_host.ShowSong(song);
        m_host.NowPlaying(song);
        break;
    case -2:
        ResetAfterFailure();
        m_host.Unsupported(1, song);
        break;
    default:
        ResetAfterFailure();
        m_host.OpenFailed(1, song);
        break;
    }
}

void PlayerQueue::PauseOrStop()
{
    if (!m_player.IsOpen() || !m_player.IsPlaying())
        return;
    m_shown = m_host.ShownList();
    if (ShownIsPlaying()) {
        m_player.Pause();
        m_barState = PS_PAUSED;
        UpdateButtons();
    } else {
        // Emptied first, so that notices handled while Stop() waits find no song to go on with.
        ClearQueue();
        Stop();
    }
}

// True means nothing was playing or paused; false means a song was stopped or the player is not
// open. Queue entries and index stay, so callers that give the queue up clear it first.
bool PlayerQueue::Stop()
{
    if (!m_player.IsOpen())
        return false;
    const bool wasPlaying = m_player.IsPlaying() || m_player.IsPause();
    if (wasPlaying && m_player.Stop() == 0) {
        // The notice is waited for a bounded time: a player that never sends
        // it must not hold the window for ever.
        m_stopWait = true;
        m_host.PumpUntil([this] { return !m_stopWait; }, kStopWaitMs);
        // Cleared after a timeout too; otherwise the end of a later song would be taken for this
        // notice.
        m_stopWait = false;
    }
    m_barState = PS_STOPPED;
    ResetTime();
    UpdateButtons();
    m_host.ShowSong(nullptr);
    m_playing.kind = -1;
    m_host.Stopped();
    return !wasPlaying;
}

// Moves and announces at once, but the file waits until a second after the last click, as each
// click restarts the timer: from index 4, three quick clicks reach 1 and load one file. Going
// before the first song stops playback.
void PlayerQueue::Previous()
{
    if (m_queue.empty() || m_index < 0 || m_index >= static_cast<int>(m_queue.size()))
        return;
    if (--m_index < 0) {
        ClearQueue();
        Stop();
        return;
    }
    m_host.TrackChanged(Current());
    m_host.KillTimer(kTimerAfterPrevious);
    m_host.SetTimer(kTimerAfterPrevious, 1000);
}

void PlayerQueue::Next()
{
    if (m_queue.empty() || m_index < 0 || m_index >= static_cast<int>(m_queue.size()))
        return;
    if (++m_index >= static_cast<int>(m_queue.size())) {
        ClearQueue();
        Stop();
        return;
    }
    m_host.TrackChanged(Current());
    m_host.KillTimer(kTimerAfterNext);
    m_host.SetTimer(kTimerAfterNext, 1000);
}

void PlayerQueue::OnTimer(int id)
{
    if (id == kTimerAfterNext || id == kTimerAfterPrevious) {
        m_host.KillTimer(id);
        const bool next = id == kTimerAfterNext;
        const int found = FindPlayable(m_index, next ? 1 : -1);
        if (found < 0) {
            ClearQueue();
            Stop();
            return;
        }
        m_index = found;
        CMusicTrack* song = Current();
        if (m_player.IsPlaying()) {
            m_host.KillTimer(kTimerStartEntry);
            // Next starts without further delay; Previous waits another second, about two in all
            // after the click.
            m_host.SetTimer(kTimerStartEntry, next ? 0 : 1000);
            return;
        }
        // Nothing is playing, so the song is loaded and shown but not started; PlayPause can later
        // play it as the loaded file.
        m_host.Paused(song);
        HaltBeforeNewFile();
        if (m_player.SetPlayFile(compat::utf16ToUtf8(song->pName).c_str()) != 0) {
            m_barState = PS_STOPPED;
            UpdateButtons();
        }
        m_host.ShowSong(song);
        ResetTime();
    } else if (id == kTimerStartEntry) {
        m_host.KillTimer(id);
        CMusicTrack* song = Current();
        if (!song)
            return;
        if (StartSong(song->pName) == 1) {
            m_barState = PS_PLAYING;
            UpdateButtons();
            m_host.NowPlaying(song);
        }
        m_host.ShowSong(song);
    }
}

void PlayerQueue::OnPlayerTime(long positionMs)
{
    const long duration = m_player.GetTimeDuration();
    // The sign is tested before dividing: -500 / 1000 is 0 and would pass for the start of the
    // song.
    const long position = positionMs < 0 ? -1 : positionMs / 1000;
    const long seconds = duration < 0 ? -1 : duration / 1000;
    if (position < 0 || seconds < 0 || (m_barState == PS_PLAYING && position == 0)) {
        UpdateButtons();
        return;
    }
    if (m_queue.empty())
        return;
    if (!m_seekDragging) {
        m_seekRange = seconds;
        m_seekPosition = position;
    }
    char text[32];
    // 125000 ms gives "2:05". There are no hours: 3725 seconds show as "62:05". The text goes on
    // during a drag, while the slider's values are held.
    std::snprintf(text, sizeof text, "%ld:%02ld", position / 60, position % 60);
    m_timeText = compat::utf8ToUtf16(text);
    UpdateButtons();
}

void PlayerQueue::OnPlayerState(PLAY_STATE state, unsigned detail)
{
    if (state == PS_READY || state == PS_PLAYING) {
        if (m_queue.empty())
            Stop();
    } else if (state == PS_STOPPED) {
        if (m_stopWait) {
            m_stopWait = false;
            return;
        }
        // A requested stop ends no song: the queue moves on only when one ran out.
        if (!m_queue.empty() && detail != kStoppedOnRequest) {
            if (CMusicTrack* done = Current())
                m_host.SongDone(m_playing.kind, done);
            const int next = m_index + 1;
            if (next >= static_cast<int>(m_queue.size())) {
                EndOfQueue();
            } else {
                CMusicTrack* entry = m_queue[static_cast<std::size_t>(next)];
                // The next song is tried directly, and FindPlayable searches on if that fails. In
                // A, B, C with B missing, the end of A sends SongDone for A and OpenFailed for B,
                // then starts C with m_index 2.
                int start = entry && StartSong(entry->pName) == 1 ? next : -1;
                if (start < 0) {
                    const int found = FindPlayable(next, 1);
                    if (found < 0)
                        EndOfQueue();
                    else if (StartSong(m_queue[static_cast<std::size_t>(found)]->pName) == 1)
                        start = found;
                }
                if (start >= 0) {
                    m_index = start;
                    m_barState = PS_PLAYING;
                    UpdateButtons();
                    m_host.ShowSong(Current());
                    m_host.NowPlaying(Current());
                }
            }
        }
    }
    m_barState = state;
}

void PlayerQueue::SeekTo(long seconds)
{
    if (m_seekRange <= 0 || !(m_player.IsPlaying() || m_player.IsPause()))
        return;
    const bool paused = m_player.IsPause();
    m_player.Play(seconds * 1000, -1);
    // The player only moves a paused song; a drop on the slider plays it.
    if (paused && m_player.IsPause() && m_player.Resume() == 0) {
        if (CMusicTrack* song = Current())
            m_host.NowPlaying(song);
    }
}

// Copies the pointers, not the tracks, so the tracks must live while they are queued. Starts
// nothing and leaves m_playing as it is.
void PlayerQueue::SetQueue(const std::vector<CMusicTrack*>& queue, int index)
{
    m_queue = queue;
    m_index = index;
}

int PlayerQueue::Append(CMusicTrack* song)
{
    if (m_queue.empty() || m_index < 0)
        return 0;
    if (song)
        m_queue.push_back(song);
    return 1;
}

bool PlayerQueue::RemoveQueueEntry(int position)
{
    if (position < 0 || position >= static_cast<int>(m_queue.size()))
        return false;
    m_queue.erase(m_queue.begin() + position);
    // Keeps the index on the same song: at 3, removing entry 1 makes it 2.
    if (position < m_index)
        --m_index;
    return true;
}

int PlayerQueue::RemoveFromQueue(const CMusicTrack& song)
{
    const std::u16string key = lowerText(song.pId);
    for (std::size_t i = 0; i < m_queue.size(); ++i) {
        if (m_queue[i] && lowerText(m_queue[i]->pId) == key) {
            RemoveQueueEntry(static_cast<int>(i));
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool PlayerQueue::IsPlayingFile(const std::u16string& path, int index) const
{
    const std::u16string file = compat::utf8ToUtf16(m_player.GetPlayFile());
    return !file.empty() && lowerText(file) == lowerText(path) && (index == -1 || index == m_index);
}

// Gives up the queue but just pauses the player, so no stopped notice is waited for and the host
// gets no Stopped.
void PlayerQueue::StopPlayback()
{
    m_queue.clear();
    m_index = -1;
    m_playing.kind = -1;
    m_playing.itemId = -1;
    ResetTime();
    if (m_player.IsPlaying()) {
        m_player.Pause();
        m_barState = PS_PAUSED;
        UpdateButtons();
    }
}

// With the kind cleared, a shown list no longer counts as the playing one, so PlayPause fetches a
// new queue instead of resuming the paused song.
void PlayerQueue::Restart()
{
    PauseOrStop();
    m_playing.kind = -1;
    m_playing.itemId = -1;
    PlayPause();
}

} // namespace tunewick
