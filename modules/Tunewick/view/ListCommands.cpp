// The song lists' own commands: copy, paste and remove on the PC side; on
// the phone side download, remove, upload and set as ringtone; and the test
// of whether a phone song is a library track.
#include "modules/MediaShelf/dialogs/CStepProgressDlg.h"
#include "modules/Tunewick/CMusicFunDLLInfo.h"
#include "modules/Tunewick/TunewickMessages.h"
#include "modules/Tunewick/player/ViewPlayback.h"
#include "modules/Tunewick/store/MusicDB.h"
#include "modules/Tunewick/view/CAskBoxDlg.h"
#include "modules/Tunewick/view/CTunewickView.h"
#include "tunewick_ids.h"

#include "compat/ui/UiStrings.h"
#include "datamodel/CAudioFile.h"
#include "datamodel/CFunItemInfo.h"

#include <QDesktopServices>
#include <QUrl>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using namespace tunewick;

namespace {

constexpr UINT kAskYesNo = 0x24;

std::u16string nameText(const CxString& text)
{
    const char16_t* units = text;
    return units ? std::u16string(units) : std::u16string();
}

bool fileExists(const std::u16string& path)
{
    std::error_code error;
    return !path.empty() && fs::is_regular_file(fs::path(path), error);
}

bool sameTextNoCase(const std::u16string& a, const std::u16string& b)
{
    return lowerText(a) == lowerText(b);
}

} // namespace

bool CTunewickView::IsSameSong(const CAudioFile* song, CMusicTrack* track)
{
    if (!song || !track || !fileExists(track->pName))
        return false;
    std::error_code error;
    if (track->m_nFileSize == 0) {
        const auto size = fs::file_size(fs::path(track->pName), error);
        if (error)
            return false;
        track->m_nFileSize = size;
    }
    if (song->m_nSize < 0 || track->m_nFileSize != static_cast<std::uint64_t>(song->m_nSize))
        return false;
    const fs::path ours(fileNameOf(track->pName));
    const fs::path theirs(nameText(song->m_szName));
    const std::u16string ourBase = lowerText(ours.stem().u16string());
    const std::u16string theirBase = lowerText(theirs.stem().u16string());
    return ourBase.compare(0, theirBase.size(), theirBase) == 0
        && sameTextNoCase(ours.extension().u16string(), theirs.extension().u16string());
}

// ---- the phone's lists ----

CMusicTrack* CTunewickView::LibraryCopyOf(const CAudioFile& song) const
{
    const std::u16string name = lowerText(nameText(song.m_szName));
    for (int row = 0; row < m_listLibrary.GetItemCount(); ++row) {
        auto* track = reinterpret_cast<CMusicTrack*>(m_listLibrary.GetItemData(row));
        if (!track || lowerText(fileNameOf(track->pName)) != name || !fileExists(track->pName))
            continue;
        std::error_code error;
        const auto size = fs::file_size(fs::path(track->pName), error);
        if (!error && song.m_nSize >= 0 && size == static_cast<std::uintmax_t>(song.m_nSize))
            return track;
    }
    return nullptr;
}

void CTunewickView::DownloadSelected()
{
    if (PhoneBusy() || (m_nCurKind != MIT_HANDSET && m_nCurKind != MIT_HANDSET_FOLDER))
        return;
    OnDownload();
}

void CTunewickView::RemoveSelectedFromHS()
{
    const CFunItemInfo* node = CurrentNode();
    UINT question = tunewick::ids::kStrAskRemove;
    if (node && node->m_nKind == MIT_HANDSET)
        question = tunewick::ids::kStrAskLibrary;
    else if (node && node->m_nKind == MIT_HANDSET_FOLDER)
        question = tunewick::ids::kStrAskPlaylist;
    if (ShowModuleMessage(compat::ui::loadString(question), MB_YESNO | MB_ICONQUESTION, question) != IDYES)
        return;
    std::vector<CMediaFile*> songs;
    for (CAudioFile* song : SelectedHandsetSongs()) {
        if (!song)
            continue;
        songs.push_back(song);
        // The song's PC copy, when the library list shows one, leaves the player.
        if (CMusicTrack* copy = LibraryCopyOf(*song); copy && m_playback)
            m_playback->ReleaseCopy(copy);
    }
    if (songs.empty())
        return;
    if (node) {
        m_pCurHSFolder
            = FindHSFolder(node->m_nKind == MIT_HANDSET ? -1 : reinterpret_cast<std::intptr_t>(node->m_pData));
        if (!m_pCurHSFolder)
            return;
    }
    // The answers are read as songs leaving the list, not as the playlist
    // itself leaving, however the list got the keyboard.
    m_pPopupItem = nullptr;
    m_bListActive = true;
    RemoveHSItems(songs);
    m_pPopupItem = nullptr;
    UpdateStatusCount();
}

void CTunewickView::UploadSelected()
{
    // The phone's list is not emptied for a listing that would not be sent.
    if (!m_pHSRoot || PhoneBusy())
        return;
    // The playlist last shown, else all songs.
    const bool playlistShown = m_pLastItem && m_pLastItem->m_nKind == MIT_HANDSET_FOLDER;
    CAudioFolder* target = FindHSFolder(playlistShown ? reinterpret_cast<std::intptr_t>(m_pLastItem->m_pData) : -1);
    if (m_nCurKind != MIT_CUTTER) {
        std::vector<CMusicTrack*> tracks;
        for (CMusicTrack* track : SelectedTracks()) {
            if (track && (m_nCurKind == MIT_ALBUM_GRID || fileExists(track->pName)))
                tracks.push_back(track);
        }
        if (tracks.empty() || !target)
            return;
        m_pCurHSFolder = target;
        UploadToHS(tracks, nameText(target->m_szID), true);
    }
    // The phone's song list shows the new songs.
    CAudioFolder* all = FindHSFolder(-1);
    if (!all)
        return;
    m_listHandset.DeleteAllItems();
    all->Reset();
    all->m_szUid = kUnread;
    m_pCurHSFolder = all;
    ListHSFolder(nameText(all->m_szID), all, true);
}

void CTunewickView::SetSelectedAsRingtone()
{
    const auto tracks = SelectedTracks();
    CMusicTrack* first = tracks.empty() ? nullptr : tracks.front();
    CAudioFolder* all = FindHSFolder(-1);
    if (!first || !all || PhoneBusy())
        return;
    m_pCurHSFolder = all;
    m_bRingtoneAfterUpload = true;
    UploadToHS({first}, nameText(all->m_szID), true);
    // An upload that failed or was cancelled leaves no ringtone pending for
    // the next one.
    m_bRingtoneAfterUpload = false;
}

// ---- the PC's lists ----

void CTunewickView::CopyTracks()
{
    m_arrCopyTracks.clear();
    for (CMusicTrack* track : SelectedTracks()) {
        if (track && fileExists(track->pName))
            m_arrCopyTracks.push_back(track);
    }
}

void CTunewickView::PasteTracks()
{
    const CFunItemInfo* node = CurrentNode();
    if (!node || node->m_nKind != MIT_PLAYLIST || m_arrCopyTracks.empty())
        return;
    CMusicDB& library = MusicLibrary();
    const std::u16string name = CMusicFunDLLInfo::PlaylistKey(node);
    if (!library.PlaylistExists(name))
        return;
    std::vector<std::u16string> keys;
    for (CMusicTrack* track : m_arrCopyTracks)
        keys.push_back(track->pId);
    // The rows follow the store: a refused write adds none.
    if (!library.AddListToPlaylist(keys, name))
        return;
    for (CMusicTrack* track : m_arrCopyTracks)
        AppendTrackRow(m_listTracks, track);
    UpdateStatusCount();
}

void CTunewickView::RemoveTracks()
{
    const CFunItemInfo* node = CurrentNode();
    enum class From { Library, Playlist, RingTones } from;
    UINT question = tunewick::ids::kStrAskLibrary;
    const char16_t* valueName = u"AskRemoveMediaItemFromLibrary";
    const int kind = m_nCurKind;
    if (kind == MIT_RINGTONE) {
        from = From::RingTones;
        question = tunewick::ids::kStrAskRemove;
        valueName = u"AskRemoveMediaItemFromRingTones";
    } else if (kind == MIT_PLAYLIST || (kind == MIT_SEARCH && node && node->m_nKind == MIT_PLAYLIST)) {
        from = From::Playlist;
        question = tunewick::ids::kStrAskPlaylist;
        valueName = u"AskRemoveMediaItemFromPL";
    } else if (kind == MIT_LIBRARY || kind == MIT_ALBUM_GRID || kind == MIT_ALBUM
        || (kind == MIT_SEARCH && node && node->m_nKind != MIT_FOLDER)) {
        from = From::Library;
    } else {
        return;
    }
    if (AskWithDontAsk(compat::ui::loadString(question), kAskYesNo, valueName) != IDYES)
        return;
    auto* list = dynamic_cast<CListCtrl*>(m_pCurList);
    m_arrRemoveTracks.clear();
    m_arrRemoveRows.clear();
    m_strRemoveKey.clear();
    StepProc worker = &CTunewickView::RemoveFromLibraryWorker;
    if (from != From::Library) {
        // Each selected row from the bottom: the rows above keep their index
        // while the ones below go.
        if (!list)
            return;
        for (int row = list->GetItemCount() - 1; row >= 0; --row) {
            auto* track = reinterpret_cast<CMusicTrack*>(list->GetItemData(row));
            if (track && (list->GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED)) {
                m_arrRemoveTracks.push_back(track);
                m_arrRemoveRows.push_back(row);
            }
        }
        if (from == From::Playlist) {
            m_strRemoveKey = CMusicFunDLLInfo::PlaylistKey(node);
            worker = &CTunewickView::RemoveFromPlaylistWorker;
        } else {
            worker = &CTunewickView::RemoveFromRingtonesWorker;
        }
    } else {
        // A track goes once, however many selected rows or tiles show it.
        const std::vector<CMusicTrack*> tracks = SelectedTracks();
        for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) {
            if (*it && std::find(m_arrRemoveTracks.begin(), m_arrRemoveTracks.end(), *it) == m_arrRemoveTracks.end()) {
                m_arrRemoveTracks.push_back(*it);
                m_arrRemoveRows.push_back(-1);
            }
        }
    }
    if (m_arrRemoveTracks.empty())
        return;
    m_pRemoveList = list;
    m_bRemoving = true;
    mediashelf::CStepProgressDlg dialog(mediashelf::kMusicSteps, this);
    dialog.SetStepProc(worker, this, 0);
    dialog.SetShowCancel(true);
    dialog.DoModal();
    m_bRemoving = false;
    m_pRemoveList = nullptr;
    m_arrRemoveTracks.clear();
    m_arrRemoveRows.clear();
    ReloadAlbumGrid();
    ShowSelectionCover();
    UpdateStatusCount();
}

// One removal step: the next track of m_arrRemoveTracks through remove.
// A Cancel (current and total -1) stops before the next track; what went
// before is already in the store.
std::int32_t CTunewickView::RemoveStep(std::int32_t* index, std::int32_t* current, std::int32_t* total,
    std::u16string* text, bool (CTunewickView::*remove)(std::size_t))
{
    if (*current == -1 && *total == -1)
        return mediashelf::CStepProgressDlg::kStepFailed;
    const auto count = static_cast<std::int32_t>(m_arrRemoveTracks.size());
    *total = count;
    if (*index < 0 || *index >= count)
        return mediashelf::CStepProgressDlg::kStepDone;
    const auto i = static_cast<std::size_t>(*index);
    if (m_arrRemoveTracks[i]) {
        *text = m_arrRemoveTracks[i]->pName;
        (this->*remove)(i);
    }
    *current = ++*index;
    return *index < count ? mediashelf::CStepProgressDlg::kStepMore : mediashelf::CStepProgressDlg::kStepDone;
}

std::int32_t CTunewickView::RemoveFromLibraryWorker(
    void* context, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text)
{
    return static_cast<CTunewickView*>(context)->RemoveStep(
        index, current, total, text, &CTunewickView::RemoveFromLibrary);
}

std::int32_t CTunewickView::RemoveFromPlaylistWorker(
    void* context, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text)
{
    return static_cast<CTunewickView*>(context)->RemoveStep(index, current, total, text, &CTunewickView::RemoveListRow);
}

std::int32_t CTunewickView::RemoveFromRingtonesWorker(
    void* context, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text)
{
    return static_cast<CTunewickView*>(context)->RemoveStep(index, current, total, text, &CTunewickView::RemoveListRow);
}

bool CTunewickView::RemoveFromLibrary(std::size_t i)
{
    CMusicTrack* track = m_arrRemoveTracks[i];
    // The player lets go first: its queue must never hold a freed track.
    if (m_playback)
        m_playback->ForgetTrack(track);
    // The track's memory goes with it: every row and list that points at it
    // lets go, and only once the store has let go too.
    const auto gone = reinterpret_cast<DWORD_PTR>(track);
    if (!MusicLibrary().DeleteTrack(track))
        return false;
    std::erase(m_arrCopyTracks, track);
    std::erase(m_lstNewPlaylistTracks, track);
    RemoveTrackRows(gone, m_listLibrary);
    RemoveTrackRows(gone, m_listTracks);
    return true;
}

bool CTunewickView::RemoveListRow(std::size_t i)
{
    CListCtrl* list = m_pRemoveList;
    const int row = m_arrRemoveRows[i];
    const CMusicTrack* track = m_arrRemoveTracks[i];
    if (!list || row < 0 || row >= list->GetItemCount() || list->GetItemData(row) != reinterpret_cast<DWORD_PTR>(track))
        return false;
    // The row's own copy of a song leaves the playlist; its row goes only
    // once the store has it so. Each step is stored, so a Cancel keeps
    // what went before it.
    int copiesAbove = 0;
    for (int above = 0; above < row; ++above)
        copiesAbove += list->GetItemData(above) == list->GetItemData(row);
    CMusicDB& library = MusicLibrary();
    const bool removed = m_strRemoveKey.empty()
        ? library.RemoveRingTone(track->pId)
        : library.RemoveFromPlaylist(track->pId, m_strRemoveKey, true, copiesAbove);
    if (!removed)
        return false;
    if (m_playback) {
        m_playback->RowRemoved(*list, row);
        // The folder of this playlist plays: its queue holds the members of
        // the folder's earlier playlists first.
        const CFunItemInfo* node = CurrentNode();
        const CFunItemInfo* folder = node ? node->m_pParent : nullptr;
        const NowPlayingState& now = NowPlaying();
        if (!m_strRemoveKey.empty() && folder && folder->m_nKind == MIT_FOLDER && now.kind == MIT_FOLDER
            && now.itemId == static_cast<std::intptr_t>(folder->m_dwUniqueID)) {
            std::vector<std::u16string> playlists;
            library.GetFolderPlaylists(nameText(folder->m_strName), playlists);
            int offset = 0;
            for (const std::u16string& key : playlists) {
                if (key == m_strRemoveKey)
                    break;
                CMusicDB::TrackList members;
                offset += library.GetPlaylistTracks(key, members);
            }
            m_playback->FolderEntryRemoved(offset + row, track);
        }
    }
    list->DeleteItem(row);
    return true;
}

void CTunewickView::RemoveTrackRows(DWORD_PTR track, CListCtrl& list)
{
    for (int row = list.GetItemCount() - 1; row >= 0; --row) {
        if (list.GetItemData(row) == track)
            list.DeleteItem(row);
    }
}

void CTunewickView::OpenFileFolder()
{
    const auto tracks = SelectedTracks();
    const CMusicTrack* track = tracks.empty() ? nullptr : tracks.front();
    if (!track)
        return;
    if (!fileExists(track->pName)) {
        ShowModuleMessage(compat::ui::loadString(tunewick::ids::kStrNotAvailable), MB_OK | MB_ICONWARNING,
            tunewick::ids::kStrNotAvailable);
        return;
    }
    // The desktop's own file manager shows the folder; the path is a URL,
    // never part of a command line.
    const fs::path folder = fs::path(track->pName).parent_path();
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdU16String(folder.u16string())));
}
