/*
 * Ties the song lists of the music view to the player bar. A double click ends in PlayFromRow,
 * which makes sure the song can be played and restarts the bar; the bar's reports come back
 * through OnMessage, which moves the row marks and updates the module-wide NowPlaying() state. Old
 * marks are found through that state, so they are cleared before it is overwritten. Sorting and
 * removal go through calls that keep the bar's queue and NowPlaying().index in step with the
 * lists. Rows, queue and state hold plain track pointers, so ForgetTrack has to run before a track
 * is destroyed.
 */
#include "modules/Tunewick/player/ViewPlayback.h"

#include "compat/commonry/CommonryState.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CListCtrl.h"
#include "compat/ui/OpenService.h"
#include "compat/ui/UiStrings.h"
#include "datamodel/CAudioFile.h"
#include "modules/Tunewick/CMusicFunDLLInfo.h"
#include "modules/Tunewick/TunewickMessages.h"
#include "modules/Tunewick/TunewickModule.h"
#include "modules/Tunewick/details/CoverControl.h"
#include "modules/Tunewick/store/MusicDB.h"
#include "modules/Tunewick/view/CTunewickView.h"
#include "tunewick_ids.h"

#include <QApplication>
#include <QStyle>
#include <QTreeWidget>

#include <ctime>
#include <filesystem>

namespace tunewick {

namespace {

// The mark is stored as item data beside the icon, because an icon cannot be read back as a mark.
constexpr int kMarkRole = Qt::UserRole + 40;

bool playbackFileExists(const std::u16string& path)
{
    std::error_code error;
    // The error_code overload turns an unreadable path into false instead of an exception; a
    // directory also gives false.
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

QIcon markIcon(int mark)
{
    QStyle* style = QApplication::style();
    switch (mark) {
    case kMarkPlaying:
        return style->standardIcon(QStyle::SP_MediaPlay);
    case kMarkPaused:
        return style->standardIcon(QStyle::SP_MediaPause);
    case kMarkMissing:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    default:
        return {};
    }
}

bool hiddenBarKind(int kind)
{
    // Relies on provider kinds being numbered from MIT_PROVIDER up: a new kind with a higher value
    // loses its bar too.
    return kind == MIT_CUTTER || kind >= MIT_PROVIDER;
}

} // namespace

NowPlayingState& NowPlaying()
{
    static NowPlayingState state;
    return state;
}

int GetRowMark(const CListCtrl& list, int row)
{
    const QTreeWidget* tree = list.control();
    const QTreeWidgetItem* item = tree && row >= 0 ? tree->topLevelItem(row) : nullptr;
    if (!item)
        return kMarkNone;
    const QVariant mark = item->data(0, kMarkRole);
    // A row that was never marked holds no value, and toInt() on that would give 0, which is
    // kMarkPlaying; hence the validity check.
    return mark.isValid() ? mark.toInt() : kMarkNone;
}

void SetRowMark(CListCtrl& list, int row, int mark)
{
    QTreeWidget* tree = list.control();
    QTreeWidgetItem* item = tree && row >= 0 ? tree->topLevelItem(row) : nullptr;
    if (!item)
        return;
    item->setData(0, kMarkRole, mark);
    // Small enough for the list's row height, marked or not.
    if (tree->iconSize() != QSize(11, 11))
        tree->setIconSize(QSize(11, 11));
    // kMarkNone gets an empty icon from markIcon, which removes the old one.
    item->setIcon(0, markIcon(mark));
}

ViewPlayback::ViewPlayback(CTunewickView& view)
    : m_view(view)
{
    m_coverTimer.setSingleShot(true);
    QObject::connect(&m_coverTimer, &QTimer::timeout, [this] {
        // Reads the track when the timer fires, not when it was started. Each new song restarts
        // the 100 ms wait, so skipping quickly through songs loads just the last one's cover;
        // after a stop in between, the track is null.
        m_coverSong = NowPlaying().track;
        m_view.ShowSelectionCover();
    });
}

ViewPlayback::~ViewPlayback()
{
    // The bar's stop still reports to the view while it goes.
    m_bar.reset();
    // The state is static and outlives this object, so it must not keep a track pointer or a
    // playing kind behind.
    NowPlaying() = NowPlayingState{};
}

bool ViewPlayback::Create(std::unique_ptr<ISndPlayer> player)
{
    // The bar stays local until it has opened, so m_bar is either null or usable, and a null test
    // is enough for the other methods.
    auto bar = std::make_unique<CMusicPlayerBar>(std::move(player));
    if (!bar->Create(QRect(0, 0, 211, 150), &m_view, this))
        return false;
    bar->SetSpeakerBitmap(2655);
    m_bar = std::move(bar);
    return true;
}

void ViewPlayback::LayOut(const QRect& place, int kind)
{
    if (!m_bar)
        return;
    m_bar->setGeometry(place);
    m_bar->setVisible(!hiddenBarKind(kind));
}

CListCtrl* ViewPlayback::shownList() const
{
    // Null when the current page shows no CListCtrl, which callers have to check.
    return dynamic_cast<CListCtrl*>(m_view.CurrentList());
}

std::u16string ViewPlayback::shownKey() const
{
    const int kind = m_view.CurrentKind();
    if ((kind == MIT_ALBUM_GRID || kind == MIT_ALBUM) && m_view.m_gridAlbums) {
        const auto rows = m_view.m_gridAlbums->SelectedRows();
        // With several albums selected, the first one stands for the page; with none selected the
        // key is empty.
        if (!rows.empty())
            return m_view.m_gridAlbums->KeyAt(rows.front());
    }
    return {};
}

std::intptr_t ViewPlayback::currentItemId() const
{
    CMusicFunDLLInfo* descriptor = MusicDescriptor();
    CFunItemInfo* node = descriptor ? descriptor->GetCurItemInfo() : nullptr;
    // -1 is also the item id of the idle NowPlayingState, so comparisons by id must compare the
    // kind as well.
    return node ? static_cast<std::intptr_t>(node->m_dwUniqueID) : -1;
}

PlayerListRef ViewPlayback::PlayerShownList()
{
    PlayerListRef ref;
    ref.kind = m_view.CurrentKind();
    ref.key = shownKey();
    const int kind = ref.kind;
    // Many lists share each of these kinds, so the id of the current item tells them apart. For
    // other kinds the id keeps the record's own default.
    if (kind == MIT_FOLDER || kind == MIT_PLAYLIST || kind == MIT_HANDSET_FOLDER || kind == MIT_ITUNES_PLAYLIST
        || kind == MIT_WMP_PLAYLIST)
        ref.itemId = currentItemId();
    return ref;
}

CMusicTrack* ViewPlayback::localCopy(const CAudioFile* song) const
{
    // Searches the rows of the library list, not the database, so a song counts as copied here
    // only once it has a row there. Each call walks the list until a match.
    CListCtrl& library = m_view.m_listLibrary;
    for (int row = 0; row < library.GetItemCount(); ++row) {
        auto* track = reinterpret_cast<CMusicTrack*>(library.GetItemData(row));
        if (CTunewickView::IsSameSong(song, track))
            return track;
    }
    return nullptr;
}

// Returns the index to start at, or -1 when there is nothing to queue. Selected albums in the grid
// are joined in selection order and start at 0; other lists start at the first selected row.
int ViewPlayback::CollectListTracks(std::vector<CMusicTrack*>& out)
{
    out.clear();
    const int kind = m_view.CurrentKind();
    if (kind == MIT_ALBUM_GRID) {
        if (!m_view.m_gridAlbums)
            return -1;
        for (int row : m_view.m_gridAlbums->SelectedRows()) {
            CMusicDB::TrackList tracks;
            MusicLibrary().GetAlbumTracks(m_view.m_gridAlbums->KeyAt(row), tracks);
            out.insert(out.end(), tracks.begin(), tracks.end());
        }
        return out.empty() ? -1 : 0;
    }
    CListCtrl* list = shownList();
    if (!list)
        return -1;
    // Kinds that share a bit with this mask have a CMusicTrack behind each row, so the pointers go
    // into the queue unchanged.
    if ((kind & 0xF8E1F) != 0) {
        for (int row = 0; row < list->GetItemCount(); ++row)
            out.push_back(reinterpret_cast<CMusicTrack*>(list->GetItemData(row)));
    } else if (isHandsetKind(kind)) {
        // A phone song without a library copy adds a null entry rather than being skipped. Queue
        // indexes therefore stay equal to row numbers, which the returned start index depends on.
        for (int row = 0; row < list->GetItemCount(); ++row)
            out.push_back(localCopy(reinterpret_cast<const CAudioFile*>(list->GetItemData(row))));
    } else {
        return -1;
    }
    if (out.empty())
        return -1;
    const int selected = list->GetNextItem(-1, LVNI_SELECTED);
    return selected < 0 ? 0 : selected;
}

int ViewPlayback::PlayerFillQueue(std::vector<CMusicTrack*>& queue)
{
    return CollectListTracks(queue);
}

int ViewPlayback::PlayerShownSongCount()
{
    // In the grid this counts selected albums, not their songs; elsewhere it counts rows.
    if (m_view.CurrentKind() == MIT_ALBUM_GRID)
        return m_view.m_gridAlbums ? static_cast<int>(m_view.m_gridAlbums->SelectedRows().size()) : 0;
    CListCtrl* list = shownList();
    return list ? list->GetItemCount() : 0;
}

bool ViewPlayback::PlayerIsImportedAlbum(std::int32_t libraryKind, const std::u16string& key)
{
    if (libraryKind == MIT_ITUNES)
        return MusicLibrary().IsITunesAlbum(key);
    if (libraryKind == MIT_WMP)
        return MusicLibrary().IsWmpAlbum(key);
    return false;
}

void ViewPlayback::ListGoes(std::int32_t kind, std::intptr_t itemId)
{
    // The empty key is harmless for folders and playlists, which are compared by item id. Album
    // kinds are compared by key and would not match a playing album here.
    if (m_bar && IsPlayingList(kind, itemId, {}))
        m_bar->StopPlayback();
}

bool ViewPlayback::IsPlayingList(std::int32_t kind, std::intptr_t itemId, const std::u16string& key)
{
    const NowPlayingState& now = NowPlaying();
    switch (kind) {
    case MIT_FOLDER:
    case MIT_PLAYLIST:
    case MIT_HANDSET_FOLDER:
        return kind == now.kind && itemId == now.itemId;
    case MIT_ALBUM_GRID:
    case MIT_ALBUM:
        // Grid and album page can show the same album, so a song started on one counts as playing
        // on the other when the keys agree.
        if (now.kind == MIT_ALBUM_GRID || now.kind == MIT_ALBUM)
            return key == now.key;
        return kind == now.kind;
    case MIT_ITUNES:
        // An album started from the grid may come from an imported library; that library's page
        // then counts as the playing list too.
        if (now.kind == MIT_ALBUM_GRID)
            return MusicLibrary().IsITunesAlbum(now.key);
        return kind == now.kind;
    case MIT_WMP:
        if (now.kind == MIT_ALBUM_GRID)
            return MusicLibrary().IsWmpAlbum(now.key);
        return kind == now.kind;
    default:
        return kind == now.kind;
    }
}

// The list decides what its item data points to: phone lists hold CAudioFile and need a comparison
// by song, the others hold the CMusicTrack itself and compare by pointer. Casting without this
// test would read the wrong type.
bool ViewPlayback::showsSong(CListCtrl& list, int row, CMusicTrack* song) const
{
    if (&list == &m_view.m_listHandset || &list == &m_view.m_listHandsetFolder)
        return CTunewickView::IsSameSong(reinterpret_cast<const CAudioFile*>(list.GetItemData(row)), song);
    return reinterpret_cast<CMusicTrack*>(list.GetItemData(row)) == song;
}

// Must run before NowPlaying() is changed, since the kind and track in it tell which list and row
// carry the mark. The list is searched even when it is not the one shown.
void ViewPlayback::clearOldMark()
{
    const NowPlayingState& now = NowPlaying();
    if (!now.track)
        return;
    CListCtrl* list = nullptr;
    if (isHandsetKind(now.kind))
        list = now.kind == MIT_HANDSET ? &m_view.m_listHandset : &m_view.m_listHandsetFolder;
    else
        list = now.kind == MIT_LIBRARY ? &m_view.m_listLibrary : &m_view.m_listTracks;
    for (int row = 0; row < list->GetItemCount(); ++row) {
        const int mark = GetRowMark(*list, row);
        // Only playing and paused marks are removed, so a file-missing mark survives. The search
        // ends at the first match because one row at most is marked as playing.
        if ((mark == kMarkPlaying || mark == kMarkPaused) && showsSong(*list, row, now.track)) {
            SetRowMark(*list, row, kMarkNone);
            return;
        }
    }
}

// Tells whether the page on screen is the list a report came from, judged by the report and not by
// NowPlaying(), which may still describe the previous song.
bool ViewPlayback::isShownList(const PLAYING_INFO& info)
{
    const int current = m_view.CurrentKind();
    switch (info.kind) {
    case MIT_ALBUM_GRID:
    case MIT_ALBUM:
        if (current == MIT_ALBUM_GRID || current == MIT_ALBUM)
            return shownKey() == info.key;
        // An album started from the grid is also recognised on the page of the library it was
        // imported from; one started on the album page is not.
        if (info.kind == MIT_ALBUM_GRID && current == MIT_WMP)
            return MusicLibrary().IsWmpAlbum(info.key);
        if (info.kind == MIT_ALBUM_GRID && current == MIT_ITUNES)
            return MusicLibrary().IsITunesAlbum(info.key);
        return false;
    case MIT_FOLDER:
    case MIT_PLAYLIST:
    case MIT_HANDSET_FOLDER:
        return current == info.kind && currentItemId() == info.itemId;
    default:
        return info.kind == current;
    }
}

int ViewPlayback::findSongRow(CMusicTrack* song, int index)
{
    CListCtrl* list = shownList();
    if (!list || !song)
        return -1;
    // The first row showing the song at or after its queue place: a list may
    // hold a song twice.
    for (int row = 0; row < list->GetItemCount(); ++row) {
        // With the song in rows 2 and 7, index 5 finds row 7 and index 8 finds none. An index of
        // -1 accepts the first match.
        if (showsSong(*list, row, song) && row >= index)
            return row;
    }
    return -1;
}

// True only when a row was updated. The grid is laid out again but reports false, and phone lists
// are left out because their rows hold no CMusicTrack.
bool ViewPlayback::redrawSongRow(CMusicTrack* song)
{
    if (m_view.CurrentKind() == MIT_ALBUM_GRID) {
        if (m_view.m_gridAlbums)
            m_view.m_gridAlbums->Respace();
        return false;
    }
    CListCtrl* list = shownList();
    if (!list || list == &m_view.m_listHandset || list == &m_view.m_listHandsetFolder)
        return false;
    for (int row = 0; row < list->GetItemCount(); ++row) {
        if (reinterpret_cast<CMusicTrack*>(list->GetItemData(row)) != song)
            continue;
        m_view.UpdateTrackRow(*list, row);
        return true;
    }
    return false;
}

void ViewPlayback::songDone(CMusicTrack* song)
{
    // Time and count are set on the track first, as the database calls and the row redraw below
    // take their values from it.
    song->tLastListen = static_cast<std::int32_t>(std::time(nullptr));
    ++song->nPlayTimes;
    if (song->m_nSourceKind != 0) {
        // A song of an imported library counts in memory only.
        redrawSongRow(song);
        return;
    }
    CMusicDB& library = MusicLibrary();
    library.UpdateTrack(song, nullptr);
    library.AddRecentlyListened(song->tLastListen, song->Key());
    library.UpdatePlayCount(song->nPlayTimes, song->Key());
    const bool found = redrawSongRow(song);
    const int kind = m_view.CurrentKind();
    // On these two pages a song that has just been played may not have a row yet. It is appended
    // only when no row was found, so it is not listed twice.
    if (!found && (kind == MIT_RECENTLY_LISTENED || kind == MIT_MOST_LISTENED)) {
        if (CListCtrl* list = shownList())
            m_view.AppendTrackRow(*list, song);
    }
}

void ViewPlayback::openFailed(WPARAM reason, const PLAYING_INFO* info)
{
    // The mark is set before the message box or the download, so the row already shows it while
    // those run.
    if (isShownList(*info)) {
        const int row = findSongRow(info->song, info->index);
        if (CListCtrl* list = shownList(); list && row >= 0)
            SetRowMark(*list, row, kMarkMissing);
    }
    if (reason == 1) {
        ShowModuleMessage(compat::ui::loadString(tunewick::ids::kStrNotAvailable), MB_ICONWARNING, 0);
        return;
    }
    const int kind = m_view.CurrentKind();
    // Only reason 2 on a phone page leads to a download; for other reasons the mark is all that
    // happens.
    if (reason != 2 || (kind != MIT_HANDSET && kind != MIT_HANDSET_FOLDER) || m_fetching)
        return;
    CListCtrl* list = shownList();
    if (!list || list->GetItemCount() == 0)
        return;
    // Takes the selected row, or row 0 without a selection, the same choice CollectListTracks
    // makes for the start of the queue.
    int row = list->GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        row = 0;
    auto* song = reinterpret_cast<CAudioFile*>(list->GetItemData(row));
    // Fetched once: a song that still has no copy here after the transfer
    // is not fetched again and again.
    m_fetching = true;
    const INT_PTR result = song ? m_view.DownloadHSFiles({song}, true) : IDOK;
    if (result != IDCANCEL && m_bar)
        m_bar->Restart();
    // Cleared only after Restart, so a failure reported during the restart still finds the flag
    // set and returns early.
    m_fetching = false;
}

bool ViewPlayback::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Relies on the player messages being numbered without foreign ones between the first and the
    // last; a new one outside these bounds would not reach the switch.
    if (message < WM_PLAYER_NOW_PLAYING || message > WM_PLAYER_TRANSFER)
        return false;
    NowPlayingState& now = NowPlaying();
    // Valid for the messages that carry a record. WM_PLAYER_SONG_DONE passes a CMusicTrack in the
    // same parameter, so info must not be read there.
    const auto* info = reinterpret_cast<const PLAYING_INFO*>(lParam);
    const auto markShown = [this](const PLAYING_INFO& record, int mark) {
        if (!isShownList(record))
            return;
        const int row = findSongRow(record.song, record.index);
        if (CListCtrl* list = shownList(); list && row >= 0)
            SetRowMark(*list, row, mark);
    };
    switch (message) {
    case WM_PLAYER_NOW_PLAYING:
    case WM_PLAYER_PAUSED:
        if (!info)
            return true;
        // Comes first because the old row is found through the state overwritten below. Marking
        // the new row first could also lead to its mark being cleared when the same song plays
        // again.
        clearOldMark();
        markShown(*info, message == WM_PLAYER_PAUSED ? kMarkPaused : kMarkPlaying);
        now.kind = info->kind;
        now.itemId = info->itemId;
        now.track = info->song;
        now.index = info->index;
        now.paused = message == WM_PLAYER_PAUSED;
        // A pause leaves key and cover alone, since the song and its list stay the same.
        if (message == WM_PLAYER_NOW_PLAYING) {
            now.key = info->key;
            m_coverTimer.start(100);
        }
        return true;
    case WM_PLAYER_TRACK_CHANGED:
        if (!info)
            return true;
        clearOldMark();
        // A track change keeps the list and the paused state, so the new row takes over whichever
        // mark the old one had.
        markShown(*info, now.paused ? kMarkPaused : kMarkPlaying);
        now.track = info->song;
        now.index = info->index;
        return true;
    case WM_PLAYER_STOPPED:
        clearOldMark();
        // Idle is told by kind -1 and a null track; index and key keep their last values and mean
        // nothing until the next song.
        now.kind = -1;
        now.itemId = -1;
        now.track = nullptr;
        now.paused = false;
        return true;
    case WM_PLAYER_OPEN_FAILED:
        if (info)
            openFailed(wParam, info);
        return true;
    case WM_PLAYER_UNSUPPORTED:
        // Handed to the desktop's program only when the user started it.
        if (info && info->song && wParam == 1 && playbackFileExists(info->song->pName))
            compat::ui::OpenService::current().open(info->song->pName);
        return true;
    case WM_PLAYER_SONG_DONE:
        if (auto* song = reinterpret_cast<CMusicTrack*>(lParam))
            songDone(song);
        return true;
    case WM_PLAYER_TRANSFER:
        transfer();
        return true;
    default:
        return true;
    }
}

// The bar's transfer button: after a click in a list its selection goes the
// other way (phone songs down, PC songs up); otherwise a library playlist of
// the sidebar goes up to the phone.
void ViewPlayback::transfer()
{
    // While the phone is busy the button does nothing, so no second transfer is started.
    if (CTunewickView::PhoneBusy())
        return;
    const int kind = m_view.CurrentKind();
    if (m_view.ListHasFocus()) {
        if (isHandsetKind(kind))
            m_view.OnDownload();
        else
            m_view.UploadSelected();
    } else if (kind == MIT_PLAYLIST) {
        m_view.UploadSidebarPlaylist();
    }
}

void ViewPlayback::PlayFromRow(int row)
{
    CListCtrl* list = shownList();
    if (!m_bar || !list || row < 0 || row >= list->GetItemCount())
        return;
    const int kind = m_view.CurrentKind();
    if (isHandsetKind(kind)) {
        auto* song = reinterpret_cast<CAudioFile*>(list->GetItemData(row));
        // A phone song plays through its copy in the library, so one without a copy is downloaded
        // before the bar restarts. Cancelling the download leaves the bar as it was.
        if (song && !localCopy(song)) {
            const auto selected = m_view.SelectedHandsetSongs();
            CAudioFile* fetch = selected.empty() ? song : selected.front();
            // Fetched once: a fetch that brought no copy leaves the song
            // unplayed instead of fetching it again from the bar's failure.
            m_fetching = true;
            if (m_view.DownloadHSFiles({fetch}, true) != IDCANCEL)
                m_bar->Restart();
            m_fetching = false;
            return;
        }
        m_bar->Restart();
        return;
    }
    auto* track = reinterpret_cast<CMusicTrack*>(list->GetItemData(row));
    if (!track || !playbackFileExists(track->pId)) {
        // Whatever was playing stops too, so the user is not told that a song is unavailable while
        // another one goes on.
        m_bar->StopPlayback();
        ShowModuleMessage(compat::ui::loadString(tunewick::ids::kStrNotAvailable), MB_ICONWARNING, 0);
        return;
    }
    m_bar->Restart();
}

void ViewPlayback::AfterSort(CListCtrl& list)
{
    if (!m_bar || !NowPlaying().track || (&list != &m_view.m_listLibrary && &list != &m_view.m_listTracks))
        return;
    const PlayerListRef shown = PlayerShownList();
    if (!IsPlayingList(shown.kind, shown.itemId, shown.key))
        return;
    // The mark moves with its row when the list is sorted, so it shows the song's new place: if
    // row 3 became row 12, the index and the rebuilt queue both continue from 12. Without a marked
    // row, -1 is passed on.
    int playing = -1;
    for (int row = 0; row < list.GetItemCount() && playing < 0; ++row) {
        const int mark = GetRowMark(list, row);
        if (mark == kMarkPlaying || mark == kMarkPaused)
            playing = row;
    }
    if (playing >= 0)
        NowPlaying().index = playing;
    std::vector<CMusicTrack*> queue;
    // The returned start index is ignored, because the selection must not decide where a running
    // queue goes on.
    CollectListTracks(queue);
    m_bar->SetQueue(queue, playing);
}

// Drops the pointer from the cover, the pending cover song, the player and the queue. It must be
// called while the track still exists, as the comparisons and the stop work with it.
void ViewPlayback::ForgetTrack(CMusicTrack* track)
{
    if (!track)
        return;
    if (m_view.m_cover && m_view.m_cover->ShownSong() == track)
        m_view.m_cover->ClearPicture();
    if (m_coverSong == track)
        m_coverSong = nullptr;
    if (!m_bar)
        return;
    PlayerQueue& queue = m_bar->Queue();
    // Both are checked, since the queue may already stand on the track while the state still names
    // another song, or the other way round.
    if (NowPlaying().track == track || queue.Current() == track) {
        m_bar->StopPlayback();
        queue.Stop();
    }
    const auto& entries = queue.Queue();
    // Runs backwards so that a removal does not shift entries still to be visited. With the track
    // at 2 and 5 and index 7 playing, the index goes to 6 and then 5, still on the same song.
    for (int i = static_cast<int>(entries.size()) - 1; i >= 0; --i) {
        if (entries[static_cast<std::size_t>(i)] != track)
            continue;
        queue.RemoveQueueEntry(i);
        if (i < NowPlaying().index)
            --NowPlaying().index;
    }
}

void ViewPlayback::ReleaseCopy(const CMusicTrack* track)
{
    if (!m_bar || !track)
        return;
    // Playback of the file stops before its entry is taken out, so the entry is not removed from
    // under a running song.
    ReleaseFile(track->pName);
    const int removed = m_bar->Queue().RemoveFromQueue(*track);
    // A removal before the playing entry moves it down by one; a negative result means nothing was
    // removed, and the index stays.
    if (removed >= 0 && removed < NowPlaying().index)
        --NowPlaying().index;
}

void ViewPlayback::ReleaseFile(const std::u16string& path)
{
    if (!m_bar)
        return;
    PlayerQueue& queue = m_bar->Queue();
    if (queue.IsPlayingFile(path, -1)) {
        m_bar->StopPlayback();
        queue.Stop();
    }
}

void ViewPlayback::FolderEntryRemoved(int position, const CMusicTrack* track)
{
    if (!m_bar || !track || !NowPlaying().track)
        return;
    PlayerQueue& queue = m_bar->Queue();
    const auto& entries = queue.Queue();
    // The position comes from the playlist, while the queue may hold another list or order.
    // Comparing the entry's track keeps a stale position from removing a different song.
    if (position < 0 || position >= static_cast<int>(entries.size())
        || entries[static_cast<std::size_t>(position)] != track)
        return;
    if (position == queue.Index()) {
        m_bar->StopPlayback();
        queue.Stop();
        return;
    }
    // The index follows only a removal that succeeded: with 6 playing, removing 2 gives 5, while
    // removing 8 leaves 6.
    if (queue.RemoveQueueEntry(position) && position < NowPlaying().index)
        --NowPlaying().index;
}

void ViewPlayback::RowRemoved(CListCtrl& list, int row)
{
    if (!m_bar || &list != shownList() || !NowPlaying().track)
        return;
    const PlayerListRef shown = PlayerShownList();
    // Row numbers are valid as queue positions only while the shown list is the one playing, since
    // the queue was filled with one entry for each row.
    if (!IsPlayingList(shown.kind, shown.itemId, shown.key))
        return;
    PlayerQueue& queue = m_bar->Queue();
    if (row == queue.Index()) {
        // The entry that plays: what follows would be taken for it.
        m_bar->StopPlayback();
        queue.Stop();
        return;
    }
    if (queue.RemoveQueueEntry(row) && row < NowPlaying().index)
        --NowPlaying().index;
}

void ViewPlayback::MarkPlayingRow()
{
    const NowPlayingState& now = NowPlaying();
    CListCtrl* list = shownList();
    if (!now.track || !list)
        return;
    const PlayerListRef shown = PlayerShownList();
    if (!IsPlayingList(shown.kind, shown.itemId, shown.key))
        return;
    // Starting at the queue index picks the right row when the list holds the song twice.
    const int row = findSongRow(now.track, now.index);
    if (row >= 0)
        SetRowMark(*list, row, now.paused ? kMarkPaused : kMarkPlaying);
}

void ViewPlayback::OnControlCommand(UINT id)
{
    if (!m_bar)
        return;
    switch (id) {
    // All three commands share one call, so the bar decides from its own state whether to play or
    // pause.
    case tunewick::ids::kCmdPlay:
    case tunewick::ids::kCmdStop:
    case tunewick::ids::kCmdPause:
        m_bar->OnPlayPause();
        break;
    case tunewick::ids::kCmdNext:
        m_bar->OnNext();
        break;
    case tunewick::ids::kCmdPrev:
        m_bar->OnPrevious();
        break;
    default:
        break;
    }
}

bool ViewPlayback::ControlCommandEnabled(UINT id) const
{
    const int kind = m_view.CurrentKind();
    // Provider pages block only Play; the other commands are left to the bar, so they can still
    // act on a song started elsewhere.
    if (!m_bar || kind == MIT_CUTTER || (id == tunewick::ids::kCmdPlay && kind >= MIT_PROVIDER))
        return false;
    // Needs the command ids to be consecutive from kCmdPlay to kCmdPrev, because the bar is given
    // the offset from kCmdPlay: 0 for Play itself.
    return id >= tunewick::ids::kCmdPlay && id <= tunewick::ids::kCmdPrev
        && m_bar->CommandEnabled(static_cast<int>(id - tunewick::ids::kCmdPlay));
}

} // namespace tunewick

void CTunewickView::OnListDoubleClick(UINT, NMHDR* header, LRESULT* result)
{
    *result = 0;
    const auto* record = reinterpret_cast<const NMLISTVIEW*>(header);
    // A double click on empty space gives item -1, which PlayFromRow turns away.
    if (m_playback && record)
        m_playback->PlayFromRow(record->iItem);
}

void CTunewickView::OnControlCommand(UINT id)
{
    m_pPopupItem = nullptr;
    if (m_playback)
        m_playback->OnControlCommand(id);
}

void CTunewickView::OnUpdateControlCommand(CCmdUI* cmdUI)
{
    m_pPopupItem = nullptr;
    cmdUI->Enable(m_playback && m_playback->ControlCommandEnabled(cmdUI->m_nID));
}
