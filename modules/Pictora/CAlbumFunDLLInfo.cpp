/*
 * Keeps the album's sidebar tree: builds it from the store, makes its nodes, takes what is dropped
 * on them, and writes it back. BuildPcTree loads the stored nodes, then puts the built-in ones in
 * place and remembers the downloads folder in the shared AlbumState. Drops change the tree or a
 * folder under the automatic-sync lock and end in SaveStore once they have gone through. The
 * host's tree display is kept in step by messages sent to the main window, which return only when
 * handled.
 */
#include "modules/Pictora/CAlbumFunDLLInfo.h"

#include "compat/commonry/CommonryState.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/UiStrings.h"
#include "modules/MediaShelf/dialogs/NameDialogs.h"
#include "modules/MediaShelf/store/NodeOps.h"
#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/Pictora/store/SafeNames.h"
#include "pictora_ids.h"
#include "sdk/ModuleMessages.h"

#include <algorithm>
#include <filesystem>
#include <utility>

using namespace pictora;
using mediashelf::ChildNodes;
using mediashelf::SetNodeLook;

namespace {

// The buttons every phone gets; a picture kind adds more.
constexpr UINT kBaseFuncButtons = 0x120401B6;

// Without a main window the message is dropped. SendMessage waits for the handler, so a pointer
// passed in lParam need only last for the call.
void sendToMain(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(message, wParam, lParam);
}

} // namespace

CAlbumFunDLLInfo::CAlbumFunDLLInfo(HINSTANCE module, std::shared_ptr<AlbumState> state)
    : CFunDLLInfo(module, kResourceId, u"Pictora", u"Album")
    , m_state(std::move(state))
{
    m_bShowSearchWnd = true;
}

// Only the descriptor the state names may save and clear it. The order matters: the store is
// written and treeClosing told while the nodes still exist, and then both pointers are cleared so
// that holders of the shared state do not follow them into a tree that is gone.
CAlbumFunDLLInfo::~CAlbumFunDLLInfo()
{
    AlbumState& g = State();
    if (g.descriptor == this) {
        SaveStore();
        if (g.treeClosing)
            g.treeClosing();
        g.descriptor = nullptr;
        g.downloadsNode = nullptr;
    }
}

UINT CAlbumFunDLLInfo::GetSideBarMenuID()
{
    return mediashelf::SideBarMenuOf(*this, pictora::ids::kPcSideMenu, pictora::ids::kHandsetSideMenu);
}

UINT CAlbumFunDLLInfo::GetFuncBtns()
{
    UINT buttons = kBaseFuncButtons;
    for (int i = 0; i < g_cap.GetImgCapCount(); ++i) {
        IMG_CAP_INFO kind{};
        if (!g_cap.GetImgCapByIndex(i, &kind))
            continue;
        if (kind.dwOptions & 0x4000000u)
            buttons += 0x1000;
        if (kind.dwFormats & 0x10000000u)
            buttons += 0x800000;
    }
    return buttons;
}

// Imports files into the target node, or into today's import album when they land on the root. A
// refused lock, a null target or an album that cannot be had ends the drop with nothing imported
// or saved.
void CAlbumFunDLLInfo::DropFiles(CFunItemInfo* target, const CxStringList& files)
{
    const auto lock = State().HoldSyncLock();
    if (!lock || !target)
        return;
    AlbumState& g = State();
    CFunItemInfo* into = target;
    if (target->m_nKind == mediashelf::kNodeRoot) {
        bool made = false;
        into = mediashelf::TodaysImportAlbum(g.layout, *this, *target, made);
        if (!into)
            return;
        if (made) {
            // The host links the album once the view accepted it, and keeps
            // one the view refused: that one takes nothing.
            CWnd* main = AfxGetMainWnd();
            if (!main) {
                // No host has been told of the new album yet, so it is still this function's to
                // delete. Once the message is sent that no longer holds, and the later return
                // leaves it alone.
                delete into;
                return;
            }
            main->SendMessage(modmsg::WM_ADD_TREE_ITEM, 1, reinterpret_cast<LPARAM>(into));
            // Acceptance is read from the tree itself: the album counts as linked only if it is
            // now among the root's children.
            const auto children = mediashelf::ChildNodes(*target);
            if (std::find(children.begin(), children.end(), into) == children.end())
                return;
        }
    }
    // Listed before the import, since afterwards old and new files could not be told apart. If the
    // folder holds a.jpg and b.jpg is dropped, before has only a.jpg.
    std::vector<std::u16string> before;
    mediashelf::ListFolderFiles(mediashelf::GetNodeDataPath(g.layout, into), g.imageFilter, before, false);
    std::vector<std::u16string> paths;
    for (POSITION pos = files.GetHeadPosition(); pos;)
        paths.emplace_back(static_cast<const char16_t*>(files.GetNext(pos)));
    if (g.importDropped)
        g.importDropped(*into, paths, before);
    SaveStore();
}

// MoveDroppedNode decides whether the move is allowed and calls back for the host to move its tree
// item. A taken name brings up a message, a completed move is saved, and other outcomes end
// without either.
void CAlbumFunDLLInfo::DropNode(CFunItemInfo* target, CFunItemInfo* dragged)
{
    const auto lock = State().HoldSyncLock();
    if (!lock || !target || !dragged)
        return;
    const auto moved = mediashelf::MoveDroppedNode(*target, *dragged,
        [](CFunItemInfo& node) { sendToMain(modmsg::WM_MOVE_TREE_ITEM, 0, reinterpret_cast<LPARAM>(&node)); });
    if (moved == mediashelf::NodeDrop::NameTaken) {
        std::u16string text = compat::ui::loadString(pictora::ids::kNameTakenAtDrop);
        // The name is the user's: put in place, never used as a format.
        if (const auto at = text.find(u"%s"); at != std::u16string::npos)
            text.replace(at, 2, static_cast<const char16_t*>(dragged->m_strName));
        ShowMessageWithHint(text.c_str(), MB_OK | MB_ICONINFORMATION, kHintPhoto, 0, nullptr);
    } else if (moved == mediashelf::NodeDrop::Moved) {
        SaveStore();
    }
}

CxString CAlbumFunDLLInfo::GetDataFullPath(CFunItemInfo* item)
{
    return mediashelf::GetNodeDataPath(State().layout, item).c_str();
}

// Makes a node of the given kind; an unknown kind gives null. Null texts count as empty, and an
// empty folder text for an album or user folder is replaced by one built from the new node's id,
// so the node has to be constructed first. The flag chooses between two looks for directories and
// for albums under a system folder. A directory request may return a child that already exists, so
// callers must not take the result for a new node.
CFunItemInfo* CAlbumFunDLLInfo::NewFunItemInfo(
    CFunItemInfo* parent, int kind, const char16_t* name, const char16_t* dir, void* data, bool flag)
{
    const std::u16string givenName = name ? name : u"";
    const std::u16string givenDir = dir ? dir : u"";
    const AlbumState& g = State();
    switch (kind) {
    case mediashelf::kNodeAlbum: {
        auto* node = new CAlbumFunItemInfo(this, parent);
        node->m_nKind = kind;
        mediashelf::NameUserNode(
            *node, givenName, compat::ui::loadString(pictora::ids::kAlbumName), g.imageFilter, data);
        node->m_strDir = (givenDir.empty() ? mediashelf::NewNodeDir(node->m_dwUniqueID, u"[A]") : givenDir).c_str();
        // Albums under a system folder keep their name as given, even beside one of the same name;
        // elsewhere MakeUniqueNodeName settles clashes.
        if (parent && parent->IsSystem() && parent->m_nKind == mediashelf::kNodeFolder) {
            if (flag)
                SetNodeLook(*node, 0x41, 22, 23);
            else
                SetNodeLook(*node, 0x40, 14, 15);
        } else {
            SetNodeLook(*node, 0x16, 14, 15);
            mediashelf::MakeUniqueNodeName(*node);
        }
        return node;
    }
    case mediashelf::kNodeFolder: {
        auto* node = new CAlbumFunItemInfo(this, parent);
        node->m_nKind = kind;
        // The downloads folder is known by its folder text alone: its caption and look are set
        // here, and the caller's name and data are not used.
        if (givenDir == kDownloadsDir) {
            node->m_strDir = kDownloadsDir;
            node->m_strName = g.downloadsCaption.c_str();
            SetNodeLook(*node, 0x41, 36, 37);
            return node;
        }
        mediashelf::NameUserNode(
            *node, givenName, compat::ui::loadString(pictora::ids::kFolderName), g.imageFilter, data);
        node->m_strDir = (givenDir.empty() ? mediashelf::NewNodeDir(node->m_dwUniqueID, u"[F]") : givenDir).c_str();
        SetNodeLook(*node, 0x0A, 12, 13);
        mediashelf::MakeUniqueNodeName(*node);
        return node;
    }
    case mediashelf::kNodeSpecial: {
        auto* node = new CAlbumFunItemInfo(this, parent);
        node->m_nKind = kind;
        // Both texts come from the module, whatever the caller passed.
        node->m_strName = g.recentCaption.c_str();
        node->m_strDir = kRecentDir;
        SetNodeLook(*node, 0x01, 16, 17);
        return node;
    }
    case mediashelf::kNodeDirectory: {
        if (parent)
            if (CFunItemInfo* found = mediashelf::ChildNodeByDir(*parent, givenDir))
                return found;
        auto* node = new CAlbumFunItemInfo(this, parent);
        node->m_nKind = kind;
        node->m_strDir = givenDir.c_str();
        node->m_pData = data;
        if (flag) {
            node->m_strName = givenName.c_str();
            SetNodeLook(*node, 0x41, 22, 23);
        } else {
            node->m_strName = mediashelf::TrimName(givenName).c_str();
            SetNodeLook(*node, 0x40, 14, 15);
        }
        return node;
    }
    default:
        return nullptr;
    }
}

// Fills the PC root from the store and then lays the module's own nodes over it. The steps depend
// on each other: built-in nodes are looked up by folder text among the loaded ones, and
// downloadsNode must be set before its children are walked. The handset root gets only its name,
// kind and look here.
void CAlbumFunDLLInfo::BuildPcTree()
{
    AlbumState& g = State();
    CFunItemInfo& root = m_PCRoot;
    root.m_strName = compat::ui::loadString(pictora::ids::kPhotosName).c_str();
    root.m_nKind = mediashelf::kNodeRoot;
    root.m_strModuleText = g.imageFilter.c_str();
    SetNodeLook(root, 0x19, 2, 3);
    g.treeLoaded = mediashelf::LoadProfileTree(g.layout, *this, root, g.browseDir);

    // The caption already has its brackets, so "Camera" and "Backup" would give
    // "[Camera]-(Backup)". The name and look are set afresh on each build and replace what the
    // store held.
    if (CFunItemInfo* camera = mediashelf::ChildNodeByDir(root, kCameraDir)) {
        camera->m_dwFlags = 0x10;
        camera->m_strName
            = (g.cameraCaption + u"-(" + compat::ui::loadString(pictora::ids::kBackupName) + u")").c_str();
        camera->m_nImage = 14;
        camera->m_nSelImage = 15;
        mediashelf::MoveNodeToHead(root, camera);
    }
    struct BuiltIn
    {
        const char16_t* dir;
        int kind;
        DWORD flags;
        const std::u16string* caption;
        int image;
    };
    // Each entry is moved to the head in turn, so the last one listed ends up first: recent,
    // favourite, wallpaper, downloads, then the camera node if there is one. SortChildNodes runs
    // on that order. The selected image is the one after the plain image, 36 and 37 for downloads.
    const BuiltIn builtIns[] = {
        {kDownloadsDir, mediashelf::kNodeFolder, 0x41, &g.downloadsCaption, 36},
        {kWallpaperDir, mediashelf::kNodeAlbum, 0x81, &g.wallpaperCaption, 22},
        {kFavoriteDir, mediashelf::kNodeAlbum, 0x91, &g.favoriteCaption, 22},
        {kRecentDir, mediashelf::kNodeSpecial, 0x01, &g.recentCaption, 16},
    };
    for (const BuiltIn& builtIn : builtIns) {
        CFunItemInfo* node = mediashelf::ChildNodeByDir(root, builtIn.dir);
        if (!node)
            node = NewFunItemInfo(&root, builtIn.kind, nullptr, builtIn.dir, nullptr, true);
        // Set for loaded and new nodes alike. NewFunItemInfo may have given an album the look of a
        // user's one and changed its name to avoid a clash, and a stored node may carry an older
        // caption.
        node->m_strDir = builtIn.dir;
        node->m_strName = builtIn.caption->c_str();
        SetNodeLook(*node, builtIn.flags, builtIn.image, builtIn.image + 1);
        if (builtIn.kind == mediashelf::kNodeAlbum)
            node->m_strModuleText = g.imageFilter.c_str();
        mediashelf::MoveNodeToHead(root, node);
        // The string view makes this a comparison of text; two bare pointers would compare
        // addresses.
        if (builtIn.dir == std::u16string_view(kDownloadsDir))
            g.downloadsNode = node;
    }
    // The table always has the downloads entry, so the node is set by now. Its children get the
    // folder's own flags, whatever they were loaded with.
    for (CFunItemInfo* child : ChildNodes(*g.downloadsNode))
        child->m_dwFlags = 0x41;
    if (g.treeLoaded)
        mediashelf::PurgeMissingNodes(g.layout, root);
    mediashelf::SortChildNodes(root);
    g.latest.Load(LatestListFile(g));

    m_HSRoot.m_strName = compat::ui::loadString(pictora::ids::kPhotosName).c_str();
    m_HSRoot.m_nKind = mediashelf::kNodeDirectory;
    SetNodeLook(m_HSRoot, 0x01, 2, 3);
}

// Writes the two things BuildPcTree reads back: the tree, together with the browse folder, and the
// recent list. Code that changes either has to call this for the change to last beyond the run;
// the destructor calls it a final time.
void CAlbumFunDLLInfo::SaveStore()
{
    AlbumState& g = State();
    mediashelf::SaveProfileTree(g.layout, m_PCRoot, g.browseDir);
    g.latest.Save(LatestListFile(g));
}
