// The song lists' context menus and keys: the phone list's menu, and the PC
// lists' menu with its "Add to Playlist" entries and the entries greyed by
// what is selected; adding the selection to a playlist from that menu; the
// Delete key and select-all in the lists.
#include "modules/Tunewick/CMusicFunDLLInfo.h"
#include "modules/Tunewick/TunewickModule.h"
#include "modules/Tunewick/player/CMusicPlayerBar.h"
#include "modules/Tunewick/player/ViewPlayback.h"
#include "modules/Tunewick/store/MusicDB.h"
#include "modules/Tunewick/view/CTunewickView.h"
#include "tunewick_ids.h"

#include "compat/commonry/CommonryState.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/UiStrings.h"
#include "datamodel/CFunItemInfo.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCursor>
#include <QKeySequence>
#include <QShortcut>

#include <filesystem>

using namespace tunewick;

namespace {

// BuildListMenu loads the menu for the list shown, fills its playlist submenu and greys entries,
// and ShowListMenu pops it up at the cursor. Playlist entries carry ids counted up from
// kCmdAddToPlaylist; OnAddToPlaylist turns an id back into a position in a newly read name list,
// so both depend on the order GetPlaylistNames gives. SetUpListKeys binds the keys list by list,
// and Delete ends in RemoveTracks or, for phone lists, RemoveSelectedFromHS. Building a list menu
// clears m_pPopupItem, which while set blocks the Delete key.
bool anyFileExists(const std::vector<CMusicTrack*>& tracks)
{
    std::error_code error;
    // One file still on disk is enough: a selection of one missing and one present track counts as
    // usable.
    for (const CMusicTrack* track : tracks) {
        if (track && std::filesystem::is_regular_file(std::filesystem::path(track->pName), error))
            return true;
    }
    return false;
}

// This greys and never enables, so a later call with false cannot undo an earlier grey. It relies
// on the menu being newly loaded each time.
void grey(CMenu& menu, UINT id, bool greyed)
{
    if (greyed)
        menu.EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
}

// "Rock\Live" shows as "Rock > Live".
std::u16string playlistLabel(const std::u16string& key)
{
    std::u16string label;
    for (char16_t c : key) {
        if (c == u'\\')
            label += u" > ";
        else
            label += c;
    }
    return label;
}

} // namespace

int CTunewickView::SelectedRowCount() const
{
    if (m_pCurList && m_pCurList == m_gridAlbums)
        return static_cast<int>(m_gridAlbums->SelectedRows().size());
    // With no list shown, the cast of a null pointer gives null and the count is 0.
    const auto* list = dynamic_cast<const CListCtrl*>(m_pCurList);
    return list ? static_cast<int>(list->GetSelectedCount()) : 0;
}

// Returns true only when the menu is loaded and its first submenu exists, which ShowListMenu
// relies on when it uses GetSubMenu(0) without a check. With no row selected there is no menu at
// all.
bool CTunewickView::BuildListMenu(CMenu& menu)
{
    if (!m_pCurList || SelectedRowCount() == 0)
        return false;
    const int kind = m_nCurKind;
    if (isHandsetKind(kind)) {
        m_pPopupItem = nullptr;
        if (!menu.LoadMenu(tunewick::ids::kMenuHandset))
            return false;
        CMenu* popup = menu.GetSubMenu(0);
        if (popup)
            grey(*popup, tunewick::ids::kCmdRefresh, g_bRestartPhone != 0);
        return popup != nullptr;
    }

    // The imported players' libraries take no changes.
    bool iTunes = false, wmp = false;
    CMusicDB& library = MusicLibrary();
    if (m_pCurList == m_gridAlbums) {
        for (int row : m_gridAlbums->SelectedRows()) {
            const std::u16string key = m_gridAlbums->KeyAt(row);
            // The assignments inside the condition are intended: the flag that matched stays set
            // when the loop breaks. A single imported album among several selected ones marks the
            // whole selection.
            if ((iTunes = library.IsITunesAlbum(key)) || (wmp = library.IsWmpAlbum(key)))
                break;
        }
    }
    m_pPopupItem = nullptr;
    // Songs shown under an imported library's own node, or one of its playlists, are marked even
    // though no album tile is involved.
    if (const CFunItemInfo* node = CurrentNode()) {
        iTunes = iTunes || node->m_nKind == MIT_ITUNES || node->m_nKind == MIT_ITUNES_PLAYLIST;
        wmp = wmp || node->m_nKind == MIT_WMP || node->m_nKind == MIT_WMP_PLAYLIST;
    }
    const bool marked = iTunes || wmp;
    if (!menu.LoadMenu(tunewick::ids::kMenuSongs))
        return false;
    CMenu* popup = menu.GetSubMenu(0);
    CMenu* playlists = popup ? popup->GetSubMenu(0) : nullptr;
    if (!popup || !playlists)
        return false;
    if (QAction* placeholder = playlists->findAction(tunewick::ids::kPlaylistPlaceholder))
        placeholder->setVisible(false);

    std::vector<std::u16string> names;
    library.GetPlaylistNames(names);
    const bool fileSelected = anyFileExists(SelectedTracks());
    if (marked || !fileSelected || names.empty()) {
        // Greyed by position because this entry opens the submenu fetched with GetSubMenu(0)
        // above; it is not addressed by a command id.
        popup->EnableMenuItem(0, MF_BYPOSITION | MF_GRAYED);
    } else {
        // The cap keeps the ids within the range set aside for playlists. Each id is the base plus
        // the position, so the third name gets kCmdAddToPlaylist + 2.
        for (std::size_t i = 0; i < names.size() && i < kAddToPlaylistCount; ++i)
            playlists->AppendMenu(MF_STRING, kCmdAddToPlaylist + i, playlistLabel(names[i]));
    }

    const bool busy = PhoneBusy();
    const bool grid = m_pCurList == m_gridAlbums;
    const int selected = SelectedRowCount();
    // On the grid a row is a whole album and exactly one may be uploaded; in the song lists any
    // number of rows will do, provided at least one file exists.
    grey(*popup, tunewick::ids::kCmdUploadSelected, busy || !fileSelected || (grid && selected != 1));
    grey(*popup, tunewick::ids::kCmdSetRingtone, busy || grid || selected != 1 || !fileSelected);
    // The imported libraries are not read here: marked, they have no song.
    grey(*popup, tunewick::ids::kCmdOpenFolder, selected != 1 || marked);
    for (UINT id : {tunewick::ids::kCmdSetCover, tunewick::ids::kCmdDetails, tunewick::ids::kCmdCopy})
        grey(*popup, id, marked || !fileSelected);
    // Pasting needs a playlist to paste into and songs copied earlier; what is selected does not
    // matter, apart from the imported mark.
    grey(*popup, tunewick::ids::kCmdPaste, marked || m_arrCopyTracks.empty() || kind != MIT_PLAYLIST);
    const CFunItemInfo* node = CurrentNode();
    // Any one of the bits 0x2, 0x4, 0x8 and 0x400 in the kind greys the entry. Search results are
    // judged by the current node as well, and a folder there greys it too.
    grey(*popup, tunewick::ids::kCmdRemove,
        marked || (kind & 0x40E) != 0 || (kind == MIT_SEARCH && node && node->m_nKind == MIT_FOLDER));
    return true;
}

void CTunewickView::ShowListMenu()
{
    CMenu menu;
    if (!BuildListMenu(menu))
        return;
    const QPoint at = QCursor::pos();
    menu.GetSubMenu(0)->TrackPopupMenu(TPM_RIGHTBUTTON, at.x(), at.y(), this);
}

void CTunewickView::OnListRightClick(UINT, NMHDR*, LRESULT* result)
{
    *result = 0;
    ShowListMenu();
}

namespace {

// Whether a list (its kind and sidebar node) holds the playlist key: the
// playlist itself, or the folder it lies in.
bool listHoldsPlaylist(int kind, const CFunItemInfo* node, const std::u16string& key)
{
    if (!node)
        return false;
    if (kind == MIT_PLAYLIST)
        return CMusicFunDLLInfo::PlaylistKey(node) == key;
    if (kind == MIT_FOLDER) {
        // The folder's own playlists only, not those of a folder whose name
        // merely begins the same way.
        const std::u16string folder = std::u16string(static_cast<const char16_t*>(node->m_strName)) + u"\\";
        // For the folder "Rock" the prefix is "Rock\", so "Rock\Live" matches and
        // "Rockabilly\Live" does not. A key shorter than the prefix simply compares unequal.
        return key.compare(0, folder.size(), folder) == 0;
    }
    return false;
}

} // namespace

void CTunewickView::OnAddToPlaylist(UINT id)
{
    std::vector<std::u16string> names;
    MusicLibrary().GetPlaylistNames(names);
    // An id below the base would give a meaningless index, which is why the test that follows
    // checks the id before the index.
    const std::size_t index = id - kCmdAddToPlaylist;
    // An entry past the list's end (the list changed since) adds nothing.
    if (id < kCmdAddToPlaylist || index >= names.size())
        return;
    const std::u16string& key = names[index];
    CFunItemInfo* current = CurrentNode();
    // Shown now: the rows follow the store afterwards.
    const bool shown = m_nCurKind != MIT_ALBUM_GRID && listHoldsPlaylist(m_nCurKind, current, key);
    // Playing now: the songs join the queue too.
    const NowPlayingState& now = NowPlaying();
    // Stays null when nothing plays or the playing node is no longer in the tree, and
    // listHoldsPlaylist then answers false, so the queue is left alone.
    const CFunItemInfo* playingNode = nullptr;
    if (CMusicFunDLLInfo* descriptor = MusicDescriptor(); descriptor && now.track)
        playingNode = descriptor->m_PCRoot.FindItemByID(static_cast<DWORD>(now.itemId));
    const bool playing = listHoldsPlaylist(now.kind, playingNode, key);
    // Both are filled together, one entry per song: the ids go to the store, the track pointers to
    // the play queue. Songs whose file is gone are left out of both.
    std::vector<std::u16string> keys;
    std::vector<CMusicTrack*> added;
    std::error_code error;
    for (CMusicTrack* track : SelectedTracks()) {
        if (track && std::filesystem::is_regular_file(std::filesystem::path(track->pName), error)) {
            keys.push_back(track->pId);
            added.push_back(track);
        }
    }
    // When the store refuses the songs, neither the queue nor the rows change, so they cannot show
    // songs the playlist lacks.
    if (keys.empty() || !MusicLibrary().AddListToPlaylist(keys, key))
        return;
    if (playing && m_playback && m_playback->Bar()) {
        for (CMusicTrack* track : added)
            m_playback->Bar()->Queue().Append(track);
    }
    if (shown)
        FillCurrentList(m_nCurKind, current);
}

void CTunewickView::SetUpListKeys()
{
    std::vector<QWidget*> lists{m_gridAlbums};
    for (CListCtrl* list : {&m_listLibrary, &m_listTracks, &m_listHandset, &m_listHandsetFolder})
        lists.push_back(list->widget());
    for (QWidget* list : lists) {
        if (!list)
            continue;
        // The widget context limits the key to the list that has the focus, so pressing Delete
        // elsewhere, or in another list, does not trigger it. The list owns the shortcut.
        auto* remove = new QShortcut(QKeySequence::Delete, list, nullptr, nullptr, Qt::WidgetShortcut);
        QObject::connect(remove, &QShortcut::activated, this, [this, list] { OnListDeleteKey(list); });
        // A click in a list makes the menus' shared entries work on the list.
        if (auto* view = qobject_cast<QAbstractItemView*>(list))
            QObject::connect(view, &QAbstractItemView::pressed, this, [this] { m_bListActive = true; });
        auto* all = new QShortcut(QKeySequence::SelectAll, list, nullptr, nullptr, Qt::WidgetShortcut);
        QObject::connect(all, &QShortcut::activated, this, [this, list] {
            // The shortcut belongs to one list, so it also checks that this list is the one shown
            // before selecting rows.
            if (auto* view = qobject_cast<QAbstractItemView*>(list); view && m_pCurList && m_pCurList->widget() == list)
                view->selectAll();
        });
    }
}

void CTunewickView::OnListDeleteKey(QWidget* list)
{
    // Only for the list shown, and not while a sidebar command waits.
    if (!m_pCurList || m_pCurList->widget() != list || m_pPopupItem || SelectedRowCount() == 0)
        return;
    const int kind = m_nCurKind;
    if (isHandsetKind(kind)) {
        RemoveSelectedFromHS();
        return;
    }
    const CFunItemInfo* node = CurrentNode();
    // Past this point the kind has one of the mask's bits, or it is a search whose current node
    // exists and is not a folder. A search without a node is turned away.
    if (!(kind & 0xF11) && !(kind == MIT_SEARCH && node && node->m_nKind != MIT_FOLDER))
        return;
    if (m_pCurList == m_gridAlbums) {
        CMusicDB& library = MusicLibrary();
        // One imported album in the selection stops the whole removal, not just its own part, so
        // the user never gets half a deletion.
        for (int row : m_gridAlbums->SelectedRows()) {
            const std::u16string key = m_gridAlbums->KeyAt(row);
            if (library.IsITunesAlbum(key) || library.IsWmpAlbum(key))
                return;
        }
    }
    RemoveTracks();
}
