// The other players' imported libraries in the music view: their songs in
// the song list a moment after their node is shown (read first when the user
// agrees), their playlists as children of that node, and Refresh, which
// reads a library again. The songs stay in memory only.
#include "modules/Tunewick/view/CTunewickView.h"

#include "compat/commonry/CommonryState.h"
#include "compat/ui/UiStrings.h"
#include "datamodel/CFunItemInfo.h"
#include "media/Kantora/WMPWrappers.h"
#include "modules/MediaShelf/dialogs/CStepProgressDlg.h"
#include "modules/Tunewick/CMusicFunDLLInfo.h"
#include "modules/Tunewick/TunewickMessages.h"
#include "modules/Tunewick/TunewickModule.h"
#include "modules/Tunewick/import/ITunesLibrary.h"
#include "modules/Tunewick/import/LibraryImport.h"
#include "modules/Tunewick/player/ViewPlayback.h"
#include "sdk/ModuleMessages.h"
#include "tunewick_ids.h"

#include <algorithm>

namespace fs = std::filesystem;
using namespace tunewick;

namespace {

// The tracks' source kinds.
constexpr std::int32_t kFromITunes = 1, kFromWmp = 2;

// m_pData holds the playlist's number itself, not an address, as AddImportedPlaylistNode stores
// it; it must never be dereferenced. The sign survives the round trip: -5 widens to a
// pointer-sized -5 and narrows back to -5.
std::int32_t playlistIdOf(const CFunItemInfo* node)
{
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(node->m_pData));
}

} // namespace

fs::path CTunewickView::ImportCachePath(const char* name)
{
    return fs::path(std::u16string(g_szAppDataPath)) / "music" / name;
}

// A null node or one of another kind gives an empty list. The pointers lead to the library's own
// tracks, so they should not be kept across a new import, which makes the view forget those
// tracks.
std::vector<CMusicTrack*> CTunewickView::ImportedPlaylistTracks(const CFunItemInfo* node)
{
    std::vector<CMusicTrack*> tracks;
    if (node && node->m_nKind == MIT_ITUNES_PLAYLIST)
        ITunesLibrary().GetPlaylistTracks(playlistIdOf(node), tracks);
    else if (node && node->m_nKind == MIT_WMP_PLAYLIST)
        WmpLibrary().GetPlaylistTracks(playlistIdOf(node), tracks);
    return tracks;
}

CFunItemInfo* CTunewickView::AddImportedPlaylistNode(CFunItemInfo* parent, const std::u16string& name, std::int32_t id)
{
    CMusicFunDLLInfo* descriptor = MusicDescriptor();
    if (!descriptor || !parent)
        return nullptr;
    // The id is widened to pointer size before the cast, the reverse of playlistIdOf.
    void* data = reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
    CFunItemInfo* node = descriptor->NewFunItemInfo(parent, parent->m_nKind, name.c_str(), nullptr, data, false);
    // With a main window the host is told to add the node; without one it is appended to the
    // parent here. Doing both could enter it twice.
    if (HWND main = MainWindow())
        ::SendMessage(
            main, modmsg::WM_ADD_TREE_ITEM, static_cast<WPARAM>(node->m_nKind), reinterpret_cast<LPARAM>(node));
    else
        parent->m_Children.AddTail(node);
    return node;
}

// The node must not be null. The children are collected before the first message, since the host
// may change m_Children while it deletes; RemoveAllItem then clears the node itself, also when
// there is no main window to tell.
void CTunewickView::DropChildNodes(CFunItemInfo* node)
{
    std::vector<CFunItemInfo*> children;
    POSITION pos = node->m_Children.GetHeadPosition();
    while (pos)
        children.push_back(static_cast<CFunItemInfo*>(node->m_Children.GetNext(pos)));
    for (CFunItemInfo* child : children) {
        if (HWND main = MainWindow())
            ::SendMessage(main, modmsg::WM_DELETE_TREE_ITEM, 0, reinterpret_cast<LPARAM>(child));
    }
    node->RemoveAllItem();
}

// Has to run while the tracks still exist, because it reads m_nSourceKind through the pointers in
// the rows and in the player's queue. Rows go from the bottom up, so a deletion does not shift the
// rows still to be tested.
void CTunewickView::ForgetImportedTracks(std::int32_t sourceKind)
{
    // The shown rows may be those songs too.
    for (int row = m_listTracks.GetItemCount() - 1; row >= 0; --row) {
        const auto* track = reinterpret_cast<const CMusicTrack*>(m_listTracks.GetItemData(row));
        if (track && track->m_nSourceKind == sourceKind)
            m_listTracks.DeleteItem(row);
    }
    if (!m_playback || !m_playback->Bar())
        return;
    // ForgetTrack may change the queue, so the tracks are collected before it is called. Each is
    // kept once: a queue of A, B, A gives A, B and two calls.
    std::vector<CMusicTrack*> held;
    for (CMusicTrack* track : m_playback->Bar()->Queue().Queue()) {
        if (track && track->m_nSourceKind == sourceKind && std::find(held.begin(), held.end(), track) == held.end())
            held.push_back(track);
    }
    for (CMusicTrack* track : held)
        m_playback->ForgetTrack(track);
}

// Reads the library behind a modal progress dialog and rebuilds the playlist nodes under the given
// node. The hooks must be set before Run: beforeClear lets the list, the player and the sidebar
// drop the old content, and addPlaylist adds a node for a playlist. A failure is reported here, so
// callers need no message of their own.
bool CTunewickView::ImportITunes(CFunItemInfo* node)
{
    ITunesImport import(ITunesLibrary(), CiTunesXmlReader::GetDefaultPath(), ImportCachePath("iTunes.bin"));
    import.beforeClear = [ this, node ] { ForgetImportedTracks(kFromITunes);
    DropChildNodes(node);
};
import.addPlaylist = [ this, node ](const ITUNES_PLAYLIST& playlist) {
    AddImportedPlaylistNode(node, playlist.name, playlist.playlistId);
}
;
if (import.Run(mediashelf::CStepProgressDlg::Runner(mediashelf::kMusicSteps, this)))
    return true;
ShowModuleMessage(compat::ui::loadString(tunewick::ids::kStrITunesFailed), MB_OK, tunewick::ids::kStrITunesFailed);
return false;
}

// Works as ImportITunes does, but reads through m_wmpLibrary and gets each playlist as a name and
// an id.
bool CTunewickView::ImportWmp(CFunItemInfo* node)
{
    WmpImport import(WmpLibrary(), m_wmpLibrary, ImportCachePath("wmp.bin"));
    import.beforeClear = [ this, node ] { ForgetImportedTracks(kFromWmp);
    DropChildNodes(node);
};
import.addPlaylist = [ this, node ](const std::u16string& name, std::int32_t id) {
    AddImportedPlaylistNode(node, name, id);
}
;
if (import.Run(mediashelf::CStepProgressDlg::Runner(mediashelf::kMusicSteps, this)))
    return true;
ShowModuleMessage(compat::ui::loadString(tunewick::ids::kStrWmpFailed), MB_OK, tunewick::ids::kStrWmpFailed);
return false;
}

// Fills the song list for a node that must still be current and of the given kind. The import's
// result is not needed: after a refusal or a failure the list shows whatever the library holds,
// perhaps nothing.
void CTunewickView::ShowImportedLibrary(int kind)
{
    CFunItemInfo* node = CurrentNode();
    if (!node || node->m_nKind != kind || (kind != MIT_ITUNES && kind != MIT_WMP))
        return;
    // Emptied before the question, so the former node's songs do not stand under this one while
    // the dialog is open.
    m_listTracks.DeleteAllItems();
    std::vector<CMusicTrack*> tracks;
    if (kind == MIT_ITUNES) {
        CiTunesDB& library = ITunesLibrary();
        if (!CiTunesXmlReader::LibraryExists()) {
            ShowModuleMessage(compat::ui::loadString(tunewick::ids::kStrNoITunes), MB_OK, tunewick::ids::kStrNoITunes);
        } else if (!library.IsSaved()
            && ShowModuleMessage(compat::ui::loadString(tunewick::ids::kStrAskImportITunes), MB_YESNO,
                   tunewick::ids::kStrAskImportITunes)
                == IDYES) {
            ImportITunes(node);
        }
        // Reached also when no iTunes library was found, so songs already in memory are still
        // listed.
        library.GetAllTracks(tracks);
    } else {
        CWMPDB& library = WmpLibrary();
        if (!library.IsSaved()
            && ShowModuleMessage(
                   compat::ui::loadString(tunewick::ids::kStrAskImportWmp), MB_YESNO, tunewick::ids::kStrAskImportWmp)
                == IDYES)
            ImportWmp(node);
        library.GetAllTracks(tracks);
    }
    // The node may have been left while the question or the import ran.
    if (CurrentNode() != node)
        return;
    // Emptied a second time because the dialogs let other messages run, and a fill made meanwhile
    // would leave its songs in the list twice.
    m_listTracks.DeleteAllItems();
    FillTracks(m_listTracks, tracks);
    MarkMissingRows(m_listTracks);
    UpdateStatusCount();
}

// Asks, imports the library again and refills the song list if it shows that library. The
// right-clicked node is taken once and cleared, so an early return leaves none pending.
void CTunewickView::OnRefreshImported()
{
    CFunItemInfo* node = PopupOrCurrent();
    m_pPopupItem = nullptr;
    CMusicFunDLLInfo* descriptor = MusicDescriptor();
    if (!node || !descriptor || !descriptor->IsPCSideItem(node))
        return;
    const bool iTunes = node->m_nKind == MIT_ITUNES;
    if (!iTunes && node->m_nKind != MIT_WMP)
        return;
    const UINT question = iTunes ? tunewick::ids::kStrAskReloadITunes : tunewick::ids::kStrAskReloadWmp;
    if (ShowModuleMessage(compat::ui::loadString(question), MB_YESNO, question) != IDYES)
        return;
    // The library and its playlists' nodes stay as they were unless it
    // could be read again.
    if (iTunes)
        ImportITunes(node);
    else
        ImportWmp(node);
    // The song list follows only while it shows that library.
    if (CurrentNode() == node && m_nCurKind == node->m_nKind) {
        // Both tests are needed: a search can keep the same current node while m_nCurKind is
        // MIT_SEARCH, and its rows must not be replaced. The refill follows a failed import too,
        // with the songs the library kept.
        std::vector<CMusicTrack*> tracks;
        if (iTunes)
            ITunesLibrary().GetAllTracks(tracks);
        else
            WmpLibrary().GetAllTracks(tracks);
        m_listTracks.DeleteAllItems();
        FillTracks(m_listTracks, tracks);
        MarkMissingRows(m_listTracks);
    }
    // Runs even when the list was not refilled, since the import may have taken rows out of it.
    UpdateStatusCount();
}
