// The host menus' commands of the music view and when they are enabled: the
// File, Edit and Control entries that serve the song lists or the sidebar,
// whichever the user last worked in, and the sidebar menus of both sides.
#include "modules/Tunewick/CMusicFunDLLInfo.h"
#include "modules/Tunewick/TunewickMessages.h"
#include "modules/Tunewick/TunewickModule.h"
#include "modules/Tunewick/import/LibraryImport.h"
#include "modules/Tunewick/store/MusicDB.h"
#include "modules/Tunewick/view/CTunewickView.h"
#include "tunewick_ids.h"

#include "compat/commonry/CommonryState.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/FileDialogService.h"
#include "compat/ui/UiStrings.h"
#include "datamodel/CFunItemInfo.h"
#include "modules/Tunewick/view/CAskBoxDlg.h"
#include "sdk/ModuleMessages.h"

#include <filesystem>

using namespace tunewick;

namespace {

// Update handlers decide from the kind shown, the selection and the phone's state whether an entry
// is enabled; command handlers then act on the song list or send the main window a tree message.
// Whether a command is meant for the list or the sidebar depends on m_bListActive and
// m_pPopupItem, combined in ListHasFocus. The sidebar update handlers store the clicked item
// through TakeSidebarPopup, and the command that follows picks it up, often through
// PopupOrCurrent. Several File and Edit updates clear it, so their commands fall back to the
// current node.
constexpr char16_t kImportedValue[] = u"Imported";

bool handsetKind(int kind)
{
    // Kinds are tested as bits here: either 0x4000 or 0x1000 is enough.
    return (kind & 0x5000) != 0;
}

bool importedKind(int kind)
{
    return (kind & 0xF0000) != 0;
}

bool isProviderKind(int kind)
{
    // A range and not a mask: both ends belong to it, and so does every value between them, while
    // 0xFFFFFF is just below.
    return kind >= 0x1000000 && kind <= 0x8000000;
}

// A library playlist, or one of the other players' imported playlists.
bool uploadablePlaylist(int kind)
{
    return kind == MIT_PLAYLIST || kind == MIT_ITUNES_PLAYLIST || kind == MIT_WMP_PLAYLIST;
}

bool menuFileExists(const CMusicTrack* track)
{
    std::error_code error;
    // The empty name is ruled out first, and the error_code overload turns a failing query into
    // false, so an update handler never throws over a lost drive.
    return track && !track->pName.empty() && std::filesystem::is_regular_file(track->pName, error);
}

} // namespace

// This is not the keyboard focus. It reads the flag set by a press in a list, and a pending
// sidebar item overrides that flag.
bool CTunewickView::ListHasFocus() const
{
    return !m_pPopupItem && m_bListActive;
}

// Looks at album tiles only and is false for any other list, so callers test importedKind
// separately for the imported libraries' own lists. One imported tile among several is enough.
bool CTunewickView::ImportedTileSelected() const
{
    if (!m_gridAlbums || m_pCurList != m_gridAlbums)
        return false;
    CMusicDB& library = MusicLibrary();
    for (int row : m_gridAlbums->SelectedRows()) {
        const std::u16string key = m_gridAlbums->KeyAt(row);
        if (library.IsITunesAlbum(key) || library.IsWmpAlbum(key))
            return true;
    }
    return false;
}

bool CTunewickView::SomeSelectedFileExists() const
{
    for (const CMusicTrack* track : SelectedTracks()) {
        if (menuFileExists(track))
            return true;
    }
    return false;
}

// Null means there is no clicked item or it lies on the other side; m_pPopupItem is then left as
// it was, and callers leave the entry untouched. Otherwise the item is kept in m_pPopupItem, so
// that the command chosen next works on the node clicked and not on the current one.
CFunItemInfo* CTunewickView::TakeSidebarPopup(bool handsetSide)
{
    CMusicFunDLLInfo* descriptor = MusicDescriptor();
    CFunItemInfo* popup = descriptor ? descriptor->GetPopupItemInfo() : nullptr;
    if (!popup || (handsetSide ? !descriptor->IsHSSideItem(popup) : !descriptor->IsPCSideItem(popup)))
        return nullptr;
    m_pPopupItem = popup;
    return popup;
}

CFunItemInfo* CTunewickView::PopupOrCurrent() const
{
    return m_pPopupItem ? m_pPopupItem : CurrentNode();
}

// ---- File menu

void CTunewickView::OnImport()
{
    // Read before the member is cleared and the dialog opens, so the import stays aimed at this
    // node whatever the view selects meanwhile.
    CFunItemInfo* target = PopupOrCurrent();
    m_pPopupItem = nullptr;
    compat::ui::FileDialogRequest request;
    request.kind = compat::ui::FileDialogRequest::Kind::OpenMany;
    request.owner = GetSafeHwnd();
    request.folder = ReadSoundText(kImportedValue);
    request.filter = compat::ui::loadString(tunewick::ids::kStrMusicFilter);
    const auto chosen = compat::ui::FileDialogService::current().choose(request);
    // A cancelled dialog gives an empty list, and the method ends before anything is stored or
    // imported.
    const std::vector<std::u16string> paths
        = chosen ? compat::ui::splitChosenPaths(*chosen) : std::vector<std::u16string>();
    if (paths.empty())
        return;
    // The first path stands for all: choosing "/music/a.mp3" stores "/music" as the next dialog's
    // starting folder. A path without a parent keeps the old value.
    const std::u16string folder = std::filesystem::path(paths.front()).parent_path().u16string();
    if (!folder.empty())
        WriteSoundText(kImportedValue, folder);
    ImportFiles(paths);
    // Songs imported on a playlist join it, when the library still has it.
    if (target && target->m_nKind == MIT_PLAYLIST) {
        AddToPlaylistOf(target, paths);
        RefillCurrentList();
    }
    // Judged by the list shown and not by the target: importing on a sidebar playlist while an
    // album is open refills here as well.
    if (m_nCurKind == MIT_ALBUM)
        RefillCurrentList();
    m_pPopupItem = nullptr;
    UpdateStatusCount();
}

void CTunewickView::OnUpdateImport(CCmdUI* cmdUI)
{
    // Drops a sidebar item left over from an earlier menu; otherwise OnImport would take it as its
    // target.
    m_pPopupItem = nullptr;
    const int kind = m_nCurKind;
    cmdUI->Enable(kind == MIT_LIBRARY || kind == MIT_ALBUM_GRID || kind == MIT_ALBUM || kind == MIT_PLAYLIST);
}

void CTunewickView::OnUpdateSetCover(CCmdUI* cmdUI)
{
    const bool grid = m_pCurList && m_pCurList == m_gridAlbums;
    // A grid selection with one imported tile is refused as a whole. Otherwise a list must be
    // shown, its kind must have one of the mask's bits, and one selected file must exist.
    cmdUI->Enable(!(grid && ImportedTileSelected()) && m_pCurList && (m_nCurKind & 0xB1F) && SomeSelectedFileExists());
}

void CTunewickView::OnUpdateFileRingtone(CCmdUI* cmdUI)
{
    m_pPopupItem = nullptr;
    // The cheap tests come first; the tracks are gathered and the disk is asked only if they pass.
    bool enable = m_nCurKind != MIT_ALBUM_GRID && m_pCurList && (m_nCurKind & 0xF0A1F) && !PhoneBusy()
        && SelectedRowCount() == 1;
    if (enable) {
        const auto tracks = SelectedTracks();
        // One row need not mean one track, so the count is checked again, which also keeps front()
        // off an empty vector.
        enable = tracks.size() == 1 && menuFileExists(tracks.front());
    }
    cmdUI->Enable(enable);
}

void CTunewickView::OnNewPlaylist()
{
    AddSidebarNode(MIT_PLAYLIST);
}

void CTunewickView::OnNewFolder()
{
    AddSidebarNode(MIT_FOLDER);
}

void CTunewickView::AddSidebarNode(int kind)
{
    CMusicFunDLLInfo* descriptor = MusicDescriptor();
    CFunItemInfo* node = nullptr;
    // The node is created from the pending item, so this must come before that item is cleared.
    // With nothing pending, the message carries a null node and the kind alone.
    if (m_pPopupItem && descriptor)
        node = descriptor->NewFunItemInfo(m_pPopupItem, kind, nullptr, nullptr, nullptr, false);
    m_pPopupItem = nullptr;
    if (HWND main = MainWindow())
        ::SendMessage(main, modmsg::WM_ADD_TREE_ITEM, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(node));
}

void CTunewickView::OnUpdateNewPlaylist(CCmdUI* cmdUI)
{
    m_pPopupItem = nullptr;
    cmdUI->Enable(m_nCurKind == MIT_LIBRARY || m_nCurKind == MIT_ALBUM_GRID || m_nCurKind == MIT_FOLDER);
}

void CTunewickView::OnUpdateNewFolder(CCmdUI* cmdUI)
{
    m_pPopupItem = nullptr;
    // Unlike a new playlist, a new folder is not offered on a folder, so this entry does not nest
    // folders.
    cmdUI->Enable(m_nCurKind == MIT_LIBRARY || m_nCurKind == MIT_ALBUM_GRID);
}

// ---- Edit menu

void CTunewickView::OnUpdateEditCopy(CCmdUI* cmdUI)
{
    m_pPopupItem = nullptr;
    const int kind = m_nCurKind;
    cmdUI->Enable(m_bListActive && !handsetKind(kind) && !importedKind(kind) && kind != MIT_CUTTER
        && !ImportedTileSelected() && SomeSelectedFileExists());
}

void CTunewickView::OnUpdateEditPaste(CCmdUI* cmdUI)
{
    m_pPopupItem = nullptr;
    cmdUI->Enable(m_nCurKind == MIT_PLAYLIST && !m_arrCopyTracks.empty());
}

void CTunewickView::OnUpdateEditDetails(CCmdUI* cmdUI)
{
    m_pPopupItem = nullptr;
    const int kind = m_nCurKind;
    // Close to the copy rule, but the list need not be the active side, and provider kinds are
    // refused as well.
    cmdUI->Enable(kind != MIT_CUTTER && !importedKind(kind) && !isProviderKind(kind) && !ImportedTileSelected()
        && !handsetKind(kind) && SomeSelectedFileExists());
}

void CTunewickView::OnUpdateEditRemove(CCmdUI* cmdUI)
{
    // m_pPopupItem is not cleared here as in the updates for copy and paste: ListHasFocus reads it
    // below to choose between the list and the sidebar, and OnEditRemove does so again.
    const int kind = m_nCurKind;
    bool enable = false;
    // Imported content comes first because it can be removed neither from the list nor from the
    // sidebar.
    if (importedKind(kind) || kind == MIT_CUTTER || ImportedTileSelected()) {
        enable = false;
    } else if (ListHasFocus()) {
        if (kind == MIT_RECENTLY_ADDED || kind == MIT_RECENTLY_LISTENED || kind == MIT_MOST_LISTENED
            || kind == MIT_FOLDER) {
            enable = false;
        } else if (kind == MIT_SEARCH) {
            const CFunItemInfo* node = CurrentNode();
            // Search results may be removed unless the current node is a folder; no node at all
            // counts as allowed here.
            enable = !(node && node->m_nKind == MIT_FOLDER);
        } else {
            enable = !m_pCurList || SelectedRowCount() > 0;
        }
    } else if (handsetKind(kind)) {
        enable = kind == MIT_HANDSET_FOLDER;
    } else {
        // With the sidebar in charge the node itself would go, so only folders and playlists
        // qualify.
        enable = kind == MIT_FOLDER || kind == MIT_PLAYLIST;
    }
    cmdUI->Enable(enable);
}

void CTunewickView::OnEditRemove()
{
    // Must ask the same question as OnUpdateEditRemove, or the command could remove a whole
    // playlist when the entry was enabled for selected songs.
    if (ListHasFocus()) {
        if (handsetKind(m_nCurKind))
            RemoveSelectedFromHS();
        else
            RemoveTracks();
        return;
    }
    if (handsetKind(m_nCurKind))
        RemoveHSPlaylist();
    else
        OnSidebarDelete();
}

void CTunewickView::OnUpdateEditRename(CCmdUI* cmdUI)
{
    const int kind = m_nCurKind;
    cmdUI->Enable(
        kind != MIT_CUTTER && !m_bListActive && !handsetKind(kind) && (kind == MIT_FOLDER || kind == MIT_PLAYLIST));
}

void CTunewickView::OnEditRename()
{
    if (!ListHasFocus() && !handsetKind(m_nCurKind))
        OnSidebarRename();
}

// ---- Control menu

void CTunewickView::OnUpdateListMode(CCmdUI* cmdUI)
{
    // List mode is offered from the grid, grid mode from the library list, and both from an open
    // album, so neither is enabled where it is already in use.
    cmdUI->Enable(m_nCurKind == MIT_ALBUM_GRID || m_nCurKind == MIT_ALBUM);
}

void CTunewickView::OnUpdateGridMode(CCmdUI* cmdUI)
{
    cmdUI->Enable(m_nCurKind == MIT_LIBRARY || m_nCurKind == MIT_ALBUM);
}

void CTunewickView::OnUpdateDownloadMenu(CCmdUI* cmdUI)
{
    CMusicFunDLLInfo* descriptor = MusicDescriptor();
    CFunItemInfo* node = CurrentNode();
    // No current node counts as the phone's side here, whereas the upload rule refuses only a node
    // known to be on that side.
    const bool handsetNode = !node || (descriptor && descriptor->IsHSSideItem(node));
    bool enable = m_nCurKind != MIT_CUTTER && ListHasFocus() && handsetNode && !PhoneBusy();
    if (enable && handsetKind(m_nCurKind))
        enable = SelectedRowCount() > 0;
    cmdUI->Enable(enable);
}

void CTunewickView::OnUpdateUploadMenu(CCmdUI* cmdUI)
{
    bool enable = m_nCurKind != MIT_CUTTER && !PhoneBusy();
    // With the list active the selected songs are what is uploaded; otherwise it is the whole
    // playlist shown, which needs a phone root but no selection.
    if (enable && ListHasFocus()) {
        CMusicFunDLLInfo* descriptor = MusicDescriptor();
        CFunItemInfo* node = CurrentNode();
        const bool grid = m_pCurList && m_pCurList == m_gridAlbums;
        // On the grid exactly one album may be selected, as in the list's context menu; elsewhere
        // one row or more.
        enable = !(node && descriptor && descriptor->IsHSSideItem(node))
            && (grid ? m_gridAlbums->SelectedRows().size() == 1 : SelectedRowCount() > 0) && SomeSelectedFileExists();
    } else if (enable) {
        enable = m_pHSRoot && uploadablePlaylist(m_nCurKind);
    }
    cmdUI->Enable(enable);
}

void CTunewickView::OnUpdateDownloadButton(CCmdUI* cmdUI)
{
    cmdUI->Enable(!PhoneBusy() && ListHasFocus() && handsetKind(m_nCurKind) && SelectedRowCount() > 0);
}

LRESULT CTunewickView::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    // The view's own buttons are paired with command ids, so they follow the same kind of update
    // handlers as the menu entries and are refreshed whenever the program is idle.
    UpdateOwnControls(this,
        {{m_btnUpload.widget(), kUploadButton}, {m_btnDownload.widget(), kDownloadButton},
            {m_btnClip.widget(), kCmdClipMusic}, {m_btnDone.widget(), kCmdCutterDone}});
    return 0;
}

void CTunewickView::OnUpdateSidebarUpload(CCmdUI* cmdUI)
{
    CFunItemInfo* popup = TakeSidebarPopup(false);
    if (!popup)
        return;
    cmdUI->Enable(uploadablePlaylist(popup->m_nKind) && m_pHSRoot && !PhoneBusy());
}

// ---- Sidebar menus

void CTunewickView::OnUpdateSidebarPC(CCmdUI* cmdUI)
{
    CFunItemInfo* popup = TakeSidebarPopup(false);
    if (!popup)
        return;
    const int kind = popup->m_nKind;
    // One handler serves several entries, and each is judged by the clicked node's kind, not by
    // the list shown. An id not listed keeps its state.
    switch (cmdUI->m_nID) {
    case tunewick::ids::kCmdSidebarImport:
        cmdUI->Enable(kind == MIT_LIBRARY || kind == MIT_PLAYLIST);
        break;
    case tunewick::ids::kCmdSidebarNewFolder:
        cmdUI->Enable(kind == MIT_LIBRARY);
        break;
    case tunewick::ids::kCmdSidebarNewPlaylist:
        cmdUI->Enable(kind == MIT_LIBRARY || kind == MIT_FOLDER);
        break;
    case tunewick::ids::kCmdSidebarDelete:
    case tunewick::ids::kCmdSidebarRename:
        cmdUI->Enable(kind == MIT_FOLDER || kind == MIT_PLAYLIST);
        break;
    case tunewick::ids::kCmdRefreshImported:
        // Each player's node is matched with its own library, so a saved iTunes library does not
        // enable the refresh on the other player's node.
        cmdUI->Enable((kind == MIT_ITUNES && ITunesLibrary().IsSaved()) || (kind == MIT_WMP && WmpLibrary().IsSaved()));
        break;
    default:
        break;
    }
}

void CTunewickView::OnUpdateSidebarHS(CCmdUI* cmdUI)
{
    CFunItemInfo* popup = TakeSidebarPopup(true);
    if (!popup)
        return;
    // Refresh works on any phone item; the remaining entries need a phone folder.
    cmdUI->Enable(cmdUI->m_nID == tunewick::ids::kCmdSidebarRefreshHS || popup->m_nKind == MIT_HANDSET_FOLDER);
}

void CTunewickView::OnSidebarDelete()
{
    CFunItemInfo* node = PopupOrCurrent();
    // Cleared before the message goes out, so the member does not keep pointing at a node that the
    // main window may delete. The local copy is used from here on.
    m_pPopupItem = nullptr;
    CMusicFunDLLInfo* descriptor = MusicDescriptor();
    if (!node || !descriptor || !descriptor->IsPCSideItem(node))
        return;
    if (HWND main = MainWindow())
        ::SendMessage(main, modmsg::WM_DELETE_TREE_ITEM, 0, reinterpret_cast<LPARAM>(node));
}

void CTunewickView::OnSidebarRename()
{
    CFunItemInfo* node = PopupOrCurrent();
    CMusicFunDLLInfo* descriptor = MusicDescriptor();
    // Only nodes on the PC side are renamed; a phone node, a missing node or a missing descriptor
    // ends the command quietly.
    if (!node || !descriptor || !descriptor->IsPCSideItem(node))
        return;
    if (HWND main = MainWindow())
        ::SendMessage(main, modmsg::WM_RENAME_TREE_ITEM, 0, reinterpret_cast<LPARAM>(node));
}
