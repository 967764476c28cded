// The music view's side of playback: the player bar in the side panel, the
// module-wide now-playing state kept from the bar's messages, the state
// marks of the song lists (playing, paused, file missing), playing from a
// double click, the queue rebuilt after a sort, play counts when a song ends.
// Host UI thread only.
#pragma once

#include "tunewick_export.h"

#include "modules/Tunewick/player/CMusicPlayerBar.h"

#include <QIcon>
#include <QRect>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

class CAudioFile;
class CListCtrl;
class CTunewickView;

namespace tunewick {

// What plays now (one set for the module).
struct NowPlayingState
{
    std::int32_t kind = -1;
    std::intptr_t itemId = -1;
    CMusicTrack* track = nullptr;
    bool paused = false;
    std::int32_t index = -1;
    std::u16string key;
};
TUNEWICK_EXPORT NowPlayingState& NowPlaying();

// A list row's state mark: playing, paused, file missing, none.
enum RowMark : int { kMarkNone = -1, kMarkPlaying = 0, kMarkPaused = 1, kMarkMissing = 2 };
TUNEWICK_EXPORT int GetRowMark(const CListCtrl& list, int row);
TUNEWICK_EXPORT void SetRowMark(CListCtrl& list, int row, int mark);

class TUNEWICK_EXPORT ViewPlayback : public PlayerBarOwner
{
public:
    explicit ViewPlayback(CTunewickView& view);
    ~ViewPlayback() override;

    // The bar as a child of the view; false when its player cannot open.
    bool Create(std::unique_ptr<ISndPlayer> player = nullptr);
    CMusicPlayerBar* Bar() const { return m_bar.get(); }
    // Places the bar; hidden in the cutter and on provider pages.
    void LayOut(const QRect& place, int kind);

    // The bar's messages to the view; false for any other message.
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The view's Control menu (Play, Stop, Pause, Next, Prev).
    void OnControlCommand(UINT id);
    bool ControlCommandEnabled(UINT id) const;

    // A double click on a row of the shown list.
    void PlayFromRow(int row);
    // After a sort of the library or song list: the playing row keeps its
    // place in the queue.
    void AfterSort(CListCtrl& list);
    // A track leaves the library: the player stops when it plays it and the
    // queue lets go of every entry of it.
    void ForgetTrack(CMusicTrack* track);
    // A phone song that is going has this PC copy: the player stops when it
    // plays the copy's file, and the copy's first queue entry goes.
    void ReleaseCopy(const CMusicTrack* track);
    // A file is about to be replaced: the player stops and empties its queue
    // when it plays that file, so it never reads the file half-written.
    void ReleaseFile(const std::u16string& path);
    // A song leaves one playlist of the folder that plays: its queue entry
    // at position goes (the song playing stops), but only when that entry
    // is this song.
    void FolderEntryRemoved(int position, const CMusicTrack* track);
    // A row of the shown list goes: its queue entry goes with it when the
    // list plays; the song playing stops.
    void RowRemoved(CListCtrl& list, int row);
    // After the shown list was filled: the playing song's row is marked.
    void MarkPlayingRow();
    // The tracks of the shown list for the queue; the index to start at.
    int CollectListTracks(std::vector<CMusicTrack*>& out);
    // A folder or playlist leaves the library: the player stops when it
    // plays that list.
    void ListGoes(std::int32_t kind, std::intptr_t itemId);
    // Whether a list (kind, item id, key) is the one playing.
    static bool IsPlayingList(std::int32_t kind, std::intptr_t itemId, const std::u16string& key);
    CMusicTrack* PlayingCover() const { return m_coverSong; }

    // PlayerBarOwner.
    PlayerListRef PlayerShownList() override;
    int PlayerFillQueue(std::vector<CMusicTrack*>& queue) override;
    int PlayerShownSongCount() override;
    bool PlayerIsImportedAlbum(std::int32_t libraryKind, const std::u16string& key) override;

private:
    void clearOldMark();
    bool isShownList(const PLAYING_INFO& info);
    int findSongRow(CMusicTrack* song, int index);
    bool showsSong(CListCtrl& list, int row, CMusicTrack* song) const;
    bool redrawSongRow(CMusicTrack* song);
    void songDone(CMusicTrack* song);
    void openFailed(WPARAM reason, const PLAYING_INFO* info);
    void transfer();
    CListCtrl* shownList() const;
    std::u16string shownKey() const;
    std::intptr_t currentItemId() const;
    CMusicTrack* localCopy(const CAudioFile* song) const;

    CTunewickView& m_view;
    std::unique_ptr<CMusicPlayerBar> m_bar;
    QTimer m_coverTimer;
    CMusicTrack* m_coverSong = nullptr;
    // A fetch of a phone song for playing runs; a second failure in it does
    // not fetch again.
    bool m_fetching = false;
};

} // namespace tunewick
