/*
 * Builds the PC sidebar tree of the video module, makes its nodes, handles files and nodes dropped
 * on it and writes the tree back. BuildPcTree loads the stored tree first, then sets the fixed
 * nodes and the providers around it, using NewFunItemInfo for those that are not there. Both drop
 * handlers keep the sync lock until they return and do nothing without it. The tree is saved after
 * a completed drop and when the state's current descriptor is destroyed.
 */
#include "modules/Reelhouse/CVideoFunDLLInfo.h"

#include "compat/ui/CWinApp.h"
#include "compat/ui/UiStrings.h"
#include "datamodel/ui/LanguageMessageBox.h"
#include "modules/MediaShelf/dialogs/NameDialogs.h"
#include "modules/MediaShelf/store/NodeOps.h"
#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/Reelhouse/view/CVideoMgrViewBase.h"
#include "reelhouse_ids.h"
#include "sdk/ModuleMessages.h"
#include "sdk/ProviderFiles.h"

#include <string>
#include <utility>
#include <vector>

using namespace reelhouse;
using mediashelf::ChildNodes;
using mediashelf::SetNodeLook;

namespace {

// Null without a main window; DropFiles then links a new playlist itself, and DropNode sends no
// message.
HWND hostWindow()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

bool holdsChild(const CFunItemInfo& parent, const CFunItemInfo* child)
{
    for (CFunItemInfo* node : ChildNodes(parent))
        if (node == child)
            return true;
    return false;
}

void unlinkChild(CFunItemInfo& parent, CFunItemInfo* child)
{
    POSITION pos = parent.m_Children.GetHeadPosition();
    while (pos) {
        // GetNext moves pos on, so the entry's own position is kept for RemoveAt.
        POSITION at = pos;
        if (parent.m_Children.GetNext(pos) == child) {
            DWORD tag = 0;
            parent.m_Children.RemoveAt(at, &tag);
            return;
        }
    }
}

} // namespace

CVideoFunDLLInfo::CVideoFunDLLInfo(HINSTANCE module, std::shared_ptr<VideoState> state)
    : CFunDLLInfo(module, kResourceId, u"Reelhouse", u"VideoMgr")
    , m_state(std::move(state))
{
    m_bShowSearchWnd = true;
}

CVideoFunDLLInfo::~CVideoFunDLLInfo()
{
    VideoState& g = State();
    // Only the descriptor the state still names may save and clear it; another one leaves the
    // state as it is. The save comes first, while the tree and the state are still whole.
    if (g.descriptor == this) {
        SaveStore();
        if (g.treeClosing)
            g.treeClosing();
        g.descriptor = nullptr;
        // This points at a node of this descriptor's PC tree, so the state must not keep it.
        g.downloadsNode = nullptr;
        g.latest.Clear();
    }
}

UINT CVideoFunDLLInfo::GetSideBarMenuID()
{
    return mediashelf::SideBarMenuOf(*this, reelhouse::ids::kPcSideMenu, reelhouse::ids::kHandsetSideMenu);
}

CxString CVideoFunDLLInfo::GetDataFullPath(CFunItemInfo* item)
{
    return mediashelf::GetNodeDataPath(State().layout, item).c_str();
}

CFunItemInfo* CVideoFunDLLInfo::NewFunItemInfo(
    CFunItemInfo* parent, int kind, const char16_t* name, const char16_t* dir, void* data, bool flag)
{
    // A null name or folder counts as empty, since a string cannot be built from null. For
    // playlists and ordinary folders an empty folder then means a new one made from the node's
    // unique id.
    const std::u16string givenName = name ? name : u"";
    const std::u16string givenDir = dir ? dir : u"";
    const VideoState& g = State();
    const auto named = [&](CFunItemInfo& node, UINT defaultName) {
        mediashelf::NameUserNode(node, givenName, compat::ui::loadString(defaultName), g.videoFilter, data);
    };
    switch (kind) {
    case mediashelf::kNodeAlbum: {
        auto* node = new CVideoFunItemInfo(this, parent);
        node->m_nKind = kind;
        named(*node, reelhouse::ids::kPlaylistName);
        node->m_strDir = (givenDir.empty() ? mediashelf::NewNodeDir(node->m_dwUniqueID, u"[V]") : givenDir).c_str();
        // Under a system folder the flag picks the look and the name stays as given; anywhere else
        // the name is also put through MakeUniqueNodeName.
        if (parent && parent->IsSystem() && parent->m_nKind == mediashelf::kNodeFolder) {
            if (flag)
                SetNodeLook(*node, 0x41, 40, 41);
            else
                SetNodeLook(*node, 0x40, 42, 43);
        } else {
            SetNodeLook(*node, 0x16, 42, 43);
            mediashelf::MakeUniqueNodeName(*node);
        }
        return node;
    }
    case mediashelf::kNodeFolder: {
        auto* node = new CVideoFunItemInfo(this, parent);
        node->m_nKind = kind;
        // The downloads folder is known by its directory, not its name. It takes the state's
        // caption and skips the naming steps below.
        if (givenDir == kDownloadsDir) {
            node->m_strDir = kDownloadsDir;
            node->m_strName = g.downloadsCaption.c_str();
            SetNodeLook(*node, 0x41, 36, 37);
            return node;
        }
        named(*node, reelhouse::ids::kFolderName);
        node->m_strDir = (givenDir.empty() ? mediashelf::NewNodeDir(node->m_dwUniqueID, u"[F]") : givenDir).c_str();
        SetNodeLook(*node, 0x0A, 12, 13);
        mediashelf::MakeUniqueNodeName(*node);
        return node;
    }
    case mediashelf::kNodeDirectory: {
        // With a parent, a directory node already there is handed back unchanged, so the caller
        // may not get a new node.
        if (parent)
            if (CFunItemInfo* found = mediashelf::ChildNodeByDir(*parent, givenDir))
                return found;
        auto* node = new CVideoFunItemInfo(this, parent);
        node->m_nKind = kind;
        node->m_strDir = givenDir.c_str();
        node->m_pData = data;
        if (flag) {
            node->m_strName = givenName.c_str();
            SetNodeLook(*node, 0x41, 40, 41);
        } else {
            node->m_strName = mediashelf::TrimName(givenName).c_str();
            SetNodeLook(*node, 0x40, 42, 43);
        }
        return node;
    }
    case kNodeProvider: {
        if (m_bReadingTree)
            return nullptr;
        auto* node = new CVideoFunItemInfo(this, parent);
        node->m_nKind = kind;
        node->m_strName = g.webCaption.c_str();
        node->m_strDir = kProviderDir;
        node->m_pData = data;
        SetNodeLook(*node, 0x01, 40, 41);
        return node;
    }
    default:
        return nullptr;
    }
}

// Settles the playlist first, then lists what its folder holds, then imports the dropped paths and
// saves.
void CVideoFunDLLInfo::DropFiles(CFunItemInfo* node, const CxStringList& files)
{
    const auto lock = State().HoldSyncLock();
    if (!lock || !node || !(node->m_dwFlags & FUNITEM_ACCEPT_FILES) || !IsPCSideItem(node))
        return;
    if (node->m_nKind != mediashelf::kNodeRoot && node->m_nKind != mediashelf::kNodeAlbum)
        return;
    VideoState& g = State();
    CFunItemInfo* target = node;
    if (node->m_nKind == mediashelf::kNodeRoot) {
        bool made = false;
        target = mediashelf::TodaysImportAlbum(g.layout, *this, *node, made);
        if (!target)
            return;
        // Only a playlist made just now needs linking. Whichever way is taken, the child list is
        // checked afterwards, since that alone shows whether the link held.
        if (made) {
            // The host has the view name the playlist and links it; without
            // a host it is linked here.
            if (HWND main = hostWindow()) {
                ::SendMessage(main, modmsg::WM_ADD_TREE_ITEM, 1, reinterpret_cast<LPARAM>(target));
            } else {
                node->m_Children.AddTail(target);
                // A result of 0 means the node was not stored, so the link is taken back and the
                // check below finds the playlist missing.
                if (mediashelf::AddNode(g.layout, *target, {}) == 0)
                    unlinkChild(*node, target);
            }
            // Refused, the playlist is ours to let go, and nothing is imported.
            if (!holdsChild(*node, target)) {
                delete target;
                return;
            }
        }
    }
    std::vector<std::u16string> listed;
    // Read before the import, so the importer is given the files the playlist had before this
    // drop.
    mediashelf::ListFolderFiles(mediashelf::GetNodeDataPath(g.layout, target), g.videoFilter, listed, false);
    std::vector<std::u16string> paths;
    POSITION pos = files.GetHeadPosition();
    while (pos)
        paths.emplace_back(static_cast<const char16_t*>(files.GetNext(pos)));
    // Without an importer no file is taken in, but the save still runs and so keeps a playlist
    // made above.
    if (g.importDropped)
        g.importDropped(*target, paths, listed);
    SaveStore();
}

void CVideoFunDLLInfo::DropNode(CFunItemInfo* target, CFunItemInfo* dragged)
{
    const auto lock = State().HoldSyncLock();
    if (!lock || !target || !dragged || !IsPCSideItem(target) || !IsPCSideItem(dragged))
        return;
    // SendMessage returns only when the main window has handled the move, so the node passed to it
    // is still in use by this call.
    const auto moved = mediashelf::MoveDroppedNode(*target, *dragged, [](CFunItemInfo& node) {
        if (HWND main = hostWindow())
            ::SendMessage(main, modmsg::WM_MOVE_TREE_ITEM, 0, reinterpret_cast<LPARAM>(&node));
    });
    // The other outcomes end quietly, with no message and nothing saved.
    if (moved == mediashelf::NodeDrop::NameTaken) {
        std::u16string text = compat::ui::loadString(reelhouse::ids::kNameTaken);
        // Only the first %s is replaced, and a text without one is shown as it is. The name goes
        // in as plain text, so a percent sign in it does no harm.
        if (const auto at = text.find(u"%s"); at != std::u16string::npos)
            text.replace(at, 2, static_cast<const char16_t*>(dragged->m_strName));
        sundrix::ui::ShowLanguageMessage(text, MB_OK | MB_ICONINFORMATION, 0);
    } else if (moved == mediashelf::NodeDrop::Moved) {
        SaveStore();
    }
}

void CVideoFunDLLInfo::BuildRoots()
{
    const std::u16string name = compat::ui::loadString(reelhouse::ids::kVideosName);
    std::u16string filter = State().videoFilter;
    // The filter is a copy, so the fallback text reaches the root but not the state.
    if (filter.empty())
        filter = compat::ui::loadString(11628);

    m_PCRoot.m_strName = name.c_str();
    m_PCRoot.m_nKind = mediashelf::kNodeRoot;
    m_PCRoot.m_strModuleText = filter.c_str();
    SetNodeLook(m_PCRoot, kPcRootFlags, kRootImage, kRootSelImage);

    m_HSRoot.m_strName = name.c_str();
    m_HSRoot.m_nKind = mediashelf::kNodeDirectory;
    SetNodeLook(m_HSRoot, kHandsetRootFlags, kRootImage, kRootSelImage);
}

// Each fixed node is moved to the head in turn, so the later ones stand first: with providers A
// and B the order before the final sort is B, A, My Videos, downloads, then the other stored
// nodes.
void CVideoFunDLLInfo::BuildPcTree()
{
    VideoState& g = State();
    BuildRoots();
    CFunItemInfo& root = m_PCRoot;
    m_bReadingTree = true;
    g.treeLoaded = mediashelf::LoadProfileTree(g.layout, *this, root, g.browseDir);
    // Must be down again before the providers are made, or NewFunItemInfo would return null and
    // the loop below would write through it.
    m_bReadingTree = false;

    CFunItemInfo* downloads = mediashelf::ChildNodeByDir(root, kDownloadsDir);
    if (!downloads)
        downloads = NewFunItemInfo(&root, mediashelf::kNodeFolder, nullptr, kDownloadsDir, nullptr, true);
    // Set again even on a node found in the store, so a stored name or look does not replace the
    // current caption and pictures.
    downloads->m_strDir = kDownloadsDir;
    downloads->m_strName = g.downloadsCaption.c_str();
    SetNodeLook(*downloads, 0x41, 36, 37);
    mediashelf::MoveNodeToHead(root, downloads);
    g.downloadsNode = downloads;

    CFunItemInfo* mine = mediashelf::ChildNodeByDir(root, kMyVideosDir);
    if (!mine)
        mine = NewFunItemInfo(&root, mediashelf::kNodeAlbum, nullptr, kMyVideosDir, nullptr, true);
    mine->m_strDir = kMyVideosDir;
    mine->m_strName = g.myVideosCaption.c_str();
    mine->m_strModuleText = g.videoFilter.c_str();
    SetNodeLook(*mine, 0x91, 40, 41);
    mediashelf::MoveNodeToHead(root, mine);

    // Providers: the first four files; a file without name or address fills
    // its entry but makes no node. Each goes to the head, so the last listed
    // comes first.
    const auto files = ProviderFilesIn(g.providerFolder);
    for (std::size_t i = 0; i < files.size(); ++i) {
        ProviderFile file;
        ReadProviderFile(files[i], u"Video", file);
        VideoProvider& provider = g.providers[i];
        // The whole entry is replaced before the check, so a skipped file leaves nothing of an
        // earlier build in its place. The node keeps this entry's address, which is why it is
        // filled in the table itself.
        provider = VideoProvider{file.uid, file.name, file.url};
        if (provider.name.empty() || provider.url.empty())
            continue;
        CFunItemInfo* node = NewFunItemInfo(&root, kNodeProvider, nullptr, nullptr, &provider, false);
        // Replaces the general web caption that NewFunItemInfo gave the node.
        node->m_strName = provider.name.c_str();
        // Both picture files hang on the first: without it a selected picture is ignored and the
        // node keeps images 40 and 41.
        if (!file.image.empty()) {
            node->m_strImageFile = file.image.u16string().c_str();
            node->m_strSelImageFile = file.selectedImage.u16string().c_str();
        }
        mediashelf::MoveNodeToHead(root, node);
    }

    // Runs after the load, so it overrides the flags the children of the downloads folder came
    // with.
    for (CFunItemInfo* child : ChildNodes(*downloads))
        child->m_dwFlags = 0x41;
    if (g.treeLoaded)
        mediashelf::PurgeMissingNodes(g.layout, root);
    // Sorted last, when every node of the root is in place.
    mediashelf::SortChildNodes(root);
}

// Writes the PC root and the browse folder, the same pair BuildPcTree hands to the load; the
// handset root is not saved.
void CVideoFunDLLInfo::SaveStore()
{
    VideoState& g = State();
    mediashelf::SaveProfileTree(g.layout, m_PCRoot, g.browseDir);
}
