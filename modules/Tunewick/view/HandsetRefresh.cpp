// The phone lists' Refresh List and the removal of a phone playlist from the
// sidebar: both go to the phone through the request dialogs.
#include "modules/Tunewick/CMusicFunDLLInfo.h"
#include "modules/Tunewick/TunewickMessages.h"
#include "modules/Tunewick/TunewickModule.h"
#include "modules/Tunewick/store/MusicDB.h"
#include "modules/Tunewick/view/CTunewickView.h"
#include "tunewick_ids.h"

#include "compat/commonry/CommonryState.h"
#include "compat/ui/UiStrings.h"
#include "datamodel/CFunItemInfo.h"
#include "sdk/ModuleMessages.h"

using namespace tunewick;

namespace {

// A null node gives false, so callers can pass m_pLastItem or CurrentNode() without a check of
// their own.
bool isHandsetNode(const CFunItemInfo* node)
{
    return node && (node->m_nKind == MIT_HANDSET || node->m_nKind == MIT_HANDSET_FOLDER);
}

// The text may convert to a null pointer, and building a std::u16string from null is undefined, so
// null becomes an empty string.
std::u16string refreshText16(const CxString& text)
{
    const char16_t* units = text;
    return units ? std::u16string(units) : std::u16string();
}

} // namespace

// The root node stands for the folder with id -1, which holds all songs. Another node carries its
// folder's address in m_pData, but the address is looked up through FindHSFolder instead of being
// cast, so callers must handle a null result. The kind is not checked beyond the root.
CAudioFolder* CTunewickView::HandsetFolderOf(const CFunItemInfo* node) const
{
    if (!node)
        return nullptr;
    if (node->m_nKind == MIT_HANDSET)
        return FindHSFolder(-1);
    return FindHSFolder(static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(node->m_pData)));
}

// Reads the shown phone node again, or the right-clicked one if no phone node is shown. A root
// refresh rebuilds the playlist nodes and then lists all songs; a playlist refresh lists that
// playlist alone. The checks come before any list is emptied, so a busy phone leaves the rows as
// they are.
void CTunewickView::RefreshHSList()
{
    CFunItemInfo* shown = isHandsetNode(m_pLastItem) ? m_pLastItem : nullptr;
    if (!shown && !m_pPopupItem)
        return;
    if (!m_pHSRoot || PhoneBusy())
        return;
    if (m_pPopupItem && shown && m_pPopupItem != shown) {
        // Another node than the one shown: the host selects it, and the list
        // comes from the phone after that node's list is filled.
        CFunItemInfo* popup = m_pPopupItem;
        // Cleared before the send: SendMessage returns only when the host has handled the
        // selection, and whatever runs meanwhile must not find a sidebar command still pending.
        m_pPopupItem = nullptr;
        if (HWND main = MainWindow())
            ::SendMessage(main, modmsg::WM_SELECT_TREE_ITEM, 0, reinterpret_cast<LPARAM>(popup));
        CAudioFolder* folder = HandsetFolderOf(popup);
        // Only a folder marked kRead gets the flag; for another mark m_bReloadOnFill keeps its
        // value.
        if (folder && refreshText16(folder->m_szUid) == kRead)
            m_bReloadOnFill = true;
        return;
    }
    CFunItemInfo* node = shown ? CurrentNode() : m_pPopupItem;
    // The current node can be of another kind than the phone node last shown; the refresh then
    // falls back to the shown one.
    if (!isHandsetNode(node))
        node = shown ? shown : m_pPopupItem;
    CAudioFolder* folder = HandsetFolderOf(node);
    if (!folder)
        return;
    if (node->m_nKind == MIT_HANDSET) {
        m_listHandset.DeleteAllItems();
        m_listHandsetFolder.DeleteAllItems();
        // The playlist nodes go without a question, and come back with the
        // phone's playlists.
        if (CMusicFunDLLInfo* descriptor = MusicDescriptor()) {
            CFunItemInfo& root = descriptor->m_HSRoot;
            // The nodes are collected first because the host may change m_Children while it
            // handles a delete message, which would upset a walk by position.
            std::vector<CFunItemInfo*> playlists;
            POSITION pos = root.m_Children.GetHeadPosition();
            while (pos) {
                auto* child = static_cast<CFunItemInfo*>(root.m_Children.GetNext(pos));
                if (child->m_nKind == MIT_HANDSET_FOLDER)
                    playlists.push_back(child);
            }
            // SendMessage runs the delete handling before it returns, so the flag covers exactly
            // these deletions and must be down again before the user can remove a node.
            m_bRemovingHSNodes = true;
            for (CFunItemInfo* child : playlists) {
                if (HWND main = MainWindow())
                    ::SendMessage(main, modmsg::WM_DELETE_TREE_ITEM, 0, reinterpret_cast<LPARAM>(child));
            }
            m_bRemovingHSNodes = false;
            root.RemoveAllItem();
        }
        // Id -2 is the folder that holds the playlists. It is listed before the songs, and
        // m_pCurHSFolder is set ahead of each ListHSFolder call.
        if (CAudioFolder* lists = FindHSFolder(-2)) {
            lists->Reset();
            m_pCurHSFolder = lists;
            ListHSFolder(refreshText16(lists->m_szID), lists, false);
        }
        // The lists' request may have replaced the tree.
        folder = FindHSFolder(-1);
        if (!folder)
            return;
    } else {
        m_listHandsetFolder.DeleteAllItems();
    }
    folder->Reset();
    // Reset comes first and the mark after it, so the emptied folder does not go on counting as
    // read.
    folder->m_szUid = kUnread;
    m_pCurHSFolder = folder;
    ListHSFolder(refreshText16(folder->m_szID), folder, true);
    m_pPopupItem = nullptr;
}

// Takes the right-clicked node before the current one. m_pPopupItem is cleared at once, so an
// early return leaves no command pending, and it is set again only for the request itself.
void CTunewickView::RemoveHSPlaylist()
{
    if (!m_pHSRoot || PhoneBusy())
        return;
    CFunItemInfo* node = m_pPopupItem ? m_pPopupItem : CurrentNode();
    m_pPopupItem = nullptr;
    // RemoveSelectedFromHS sets this flag to have the answers read as songs leaving a list; here
    // it is down because the playlist itself leaves.
    m_bListActive = false;
    if (!node || node->m_nKind != MIT_HANDSET_FOLDER)
        return;
    if (ShowModuleMessage(compat::ui::loadString(tunewick::ids::kStrAskRemove), MB_YESNO | MB_ICONQUESTION, 0) != IDYES)
        return;
    CAudioFolder* folder = HandsetFolderOf(node);
    if (!folder)
        return;
    // The node goes when the phone has removed the playlist.
    m_pPopupItem = node;
    m_pCurHSFolder = folder;
    RemoveHSItems({folder});
    // Whatever the phone answered, no sidebar command waits on the node.
    m_pPopupItem = nullptr;
}

// Copies a PC playlist to the phone under the same name. The tracks wait in m_lstNewPlaylistTracks
// while CreateHSPlaylist gets only the name, so they must be gathered before that call. A phone
// playlist of that name is removed first if the user agrees, and the phone's song list is read
// again at the end.
void CTunewickView::UploadSidebarPlaylist()
{
    if (!m_pHSRoot || PhoneBusy())
        return;
    CFunItemInfo* source = m_pPopupItem ? m_pPopupItem : CurrentNode();
    CMusicFunDLLInfo* descriptor = MusicDescriptor();
    if (!source || !descriptor || !descriptor->IsPCSideItem(source))
        return;
    const int kind = source->m_nKind;
    if (kind != MIT_PLAYLIST && kind != MIT_ITUNES_PLAYLIST && kind != MIT_WMP_PLAYLIST)
        return;
    const std::u16string name = refreshText16(source->m_strName);
    CAudioFolder* lists = FindHSFolder(-2);
    if (!lists)
        return;
    // A phone playlist of that name, matched exactly.
    CAudioFolder* existing = nullptr;
    POSITION pos = lists->GetHeadPosition(CMediaDir::kSubDirList);
    while (pos && !existing) {
        auto* folder = static_cast<CAudioFolder*>(lists->GetNext(CMediaDir::kSubDirList, pos));
        // Case counts: with "Mix" here and "mix" on the phone nothing matches, so no question is
        // asked and "mix" stays.
        if (refreshText16(folder->m_szName) == name)
            existing = folder;
    }
    m_pPopupItem = nullptr;
    m_lstNewPlaylistTracks.clear();
    // The program's own playlists are read from the store by key, the imported ones from the
    // library held in memory.
    if (kind == MIT_PLAYLIST)
        MusicLibrary().GetPlaylistTracks(CMusicFunDLLInfo::PlaylistKey(source), m_lstNewPlaylistTracks);
    else
        m_lstNewPlaylistTracks = ImportedPlaylistTracks(source);
    if (existing) {
        if (ShowModuleMessage(FormatStringId(tunewick::ids::kStrOverwrite, name), MB_YESNO | MB_ICONQUESTION, 0)
            != IDYES) {
            // A refusal drops the gathered tracks, so they cannot end up in a playlist created
            // later.
            m_lstNewPlaylistTracks.clear();
            return;
        }
        CFunItemInfo* node = nullptr;
        POSITION child = descriptor->m_HSRoot.m_Children.GetHeadPosition();
        while (child && !node) {
            auto* item = static_cast<CFunItemInfo*>(descriptor->m_HSRoot.m_Children.GetNext(child));
            // The folder's address in m_pData links the sidebar node to its folder. If no node
            // matches, the removal goes ahead with a null m_pPopupItem.
            if (item->m_pData == existing)
                node = item;
        }
        m_pPopupItem = node;
        m_pCurHSFolder = existing;
        RemoveHSItems({existing});
        m_pPopupItem = nullptr;
    }
    CreateHSPlaylist(name);
    m_listHandset.DeleteAllItems();
    if (CAudioFolder* all = FindHSFolder(-1)) {
        all->Reset();
        all->m_szUid = kUnread;
        m_pCurHSFolder = all;
        ListHSFolder(refreshText16(all->m_szID), all, false);
    }
}

void CTunewickView::OnSidebarRemoveHS()
{
    RemoveHSPlaylist();
}

void CTunewickView::OnSidebarRefreshHS()
{
    RefreshHSList();
}
