#include "modules/Pictora/CAlbumFunDLLInfo.h"

#include "compat/ui/UiStrings.h"
#include "modules/MediaShelf/dialogs/NameDialogs.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/Pictora/AlbumGlobals.h"
#include "modules/Pictora/store/SafeNames.h"

#include <filesystem>

using namespace pictora;
using mediashelf::ChildNodes;
using mediashelf::SetNodeLook;

namespace {

constexpr UINT kPhotosName = 10602;
constexpr UINT kAlbumName = 10574;
constexpr UINT kFolderName = 10575;
constexpr UINT kBackupName = 10625;

} // namespace

CAlbumFunDLLInfo::CAlbumFunDLLInfo(HINSTANCE module)
    : CFunDLLInfo(module, kResourceId, u"Pictora", u"Album")
{
    m_bShowSearchWnd = true;
}

CAlbumFunDLLInfo::~CAlbumFunDLLInfo()
{
    AlbumGlobals& g = album();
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
    return mediashelf::SideBarMenuOf(*this, kPcSideMenu, kHandsetSideMenu);
}

CxString CAlbumFunDLLInfo::GetDataFullPath(CFunItemInfo* item)
{
    return mediashelf::GetNodeDataPath(album().layout, item).c_str();
}

CFunItemInfo* CAlbumFunDLLInfo::NewFunItemInfo(
    CFunItemInfo* parent, int kind, const char16_t* name, const char16_t* dir, void* data, bool flag)
{
    const std::u16string givenName = name ? name : u"";
    const std::u16string givenDir = dir ? dir : u"";
    const AlbumGlobals& g = album();
    switch (kind) {
    case mediashelf::kNodeAlbum: {
        auto* node = new CAlbumFunItemInfo(this, parent);
        node->m_nKind = kind;
        node->m_strName
            = mediashelf::TrimName(givenName.empty() ? compat::ui::loadString(kAlbumName) : givenName).c_str();
        node->m_strDir = (givenDir.empty() ? mediashelf::NewNodeDir(node->m_dwUniqueID, u"[A]") : givenDir).c_str();
        node->m_strModuleText = g.imageFilter.c_str();
        node->m_strInvalidChars = kBadChars;
        node->m_nNameLimit = kMaxName;
        node->m_pData = data;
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
        if (givenDir == kDownloadsDir) {
            node->m_strDir = kDownloadsDir;
            node->m_strName = g.downloadsCaption.c_str();
            SetNodeLook(*node, 0x41, 36, 37);
            return node;
        }
        node->m_strName
            = mediashelf::TrimName(givenName.empty() ? compat::ui::loadString(kFolderName) : givenName).c_str();
        node->m_strDir = (givenDir.empty() ? mediashelf::NewNodeDir(node->m_dwUniqueID, u"[F]") : givenDir).c_str();
        node->m_strModuleText = g.imageFilter.c_str();
        node->m_strInvalidChars = kBadChars;
        node->m_nNameLimit = kMaxName;
        node->m_pData = data;
        SetNodeLook(*node, 0x0A, 12, 13);
        mediashelf::MakeUniqueNodeName(*node);
        return node;
    }
    case mediashelf::kNodeSpecial: {
        auto* node = new CAlbumFunItemInfo(this, parent);
        node->m_nKind = kind;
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

void CAlbumFunDLLInfo::BuildPcTree()
{
    AlbumGlobals& g = album();
    CFunItemInfo& root = m_PCRoot;
    root.m_strName = compat::ui::loadString(kPhotosName).c_str();
    root.m_nKind = mediashelf::kNodeRoot;
    root.m_strModuleText = g.imageFilter.c_str();
    SetNodeLook(root, 0x19, 2, 3);
    g.treeLoaded = mediashelf::LoadProfileTree(g.layout, *this, root, g.browseDir);

    if (CFunItemInfo* camera = mediashelf::ChildNodeByDir(root, kCameraDir)) {
        camera->m_dwFlags = 0x10;
        camera->m_strName = (g.cameraCaption + u"-(" + compat::ui::loadString(kBackupName) + u")").c_str();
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
        node->m_strDir = builtIn.dir;
        node->m_strName = builtIn.caption->c_str();
        SetNodeLook(*node, builtIn.flags, builtIn.image, builtIn.image + 1);
        if (builtIn.kind == mediashelf::kNodeAlbum)
            node->m_strModuleText = g.imageFilter.c_str();
        mediashelf::MoveNodeToHead(root, node);
        if (builtIn.dir == std::u16string_view(kDownloadsDir))
            g.downloadsNode = node;
    }
    for (CFunItemInfo* child : ChildNodes(*g.downloadsNode))
        child->m_dwFlags = 0x41;
    if (g.treeLoaded)
        mediashelf::PurgeMissingNodes(g.layout, root);
    mediashelf::SortChildNodes(root);
    g.latest.Load(LatestListFile());

    m_HSRoot.m_strName = compat::ui::loadString(kPhotosName).c_str();
    m_HSRoot.m_nKind = mediashelf::kNodeDirectory;
    SetNodeLook(m_HSRoot, 0x01, 2, 3);
}

void CAlbumFunDLLInfo::SaveStore()
{
    AlbumGlobals& g = album();
    mediashelf::SaveProfileTree(g.layout, m_PCRoot, g.browseDir);
    g.latest.Save(LatestListFile());
}
