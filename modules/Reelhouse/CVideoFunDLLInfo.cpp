#include "modules/Reelhouse/CVideoFunDLLInfo.h"

#include "compat/ui/UiStrings.h"
#include "modules/MediaShelf/dialogs/NameDialogs.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/Reelhouse/VideoGlobals.h"
#include "sdk/ProviderFiles.h"

#include <string>

using namespace reelhouse;
using mediashelf::ChildNodes;
using mediashelf::SetNodeLook;

namespace {

constexpr UINT kVideosName = 11605;
constexpr UINT kPlaylistName = 11574;
constexpr UINT kFolderName = 11575;

} // namespace

CVideoFunDLLInfo::CVideoFunDLLInfo(HINSTANCE module)
    : CFunDLLInfo(module, kResourceId, u"Reelhouse", u"VideoMgr")
{
    m_bShowSearchWnd = true;
}

CVideoFunDLLInfo::~CVideoFunDLLInfo()
{
    VideoGlobals& g = video();
    if (g.descriptor == this) {
        SaveStore();
        if (g.treeClosing)
            g.treeClosing();
        g.descriptor = nullptr;
        g.downloadsNode = nullptr;
        g.latest.Clear();
    }
}

UINT CVideoFunDLLInfo::GetSideBarMenuID()
{
    return mediashelf::SideBarMenuOf(*this, kPcSideMenu, kHandsetSideMenu);
}

CxString CVideoFunDLLInfo::GetDataFullPath(CFunItemInfo* item)
{
    return mediashelf::GetNodeDataPath(video().layout, item).c_str();
}

CFunItemInfo* CVideoFunDLLInfo::NewFunItemInfo(
    CFunItemInfo* parent, int kind, const char16_t* name, const char16_t* dir, void* data, bool flag)
{
    const std::u16string givenName = name ? name : u"";
    const std::u16string givenDir = dir ? dir : u"";
    const VideoGlobals& g = video();
    const auto named = [&](CFunItemInfo& node, UINT defaultName) {
        node.m_strName
            = mediashelf::TrimName(givenName.empty() ? compat::ui::loadString(defaultName) : givenName).c_str();
        node.m_strModuleText = g.videoFilter.c_str();
        node.m_strInvalidChars = kBadChars;
        node.m_nNameLimit = kMaxName;
        node.m_pData = data;
    };
    switch (kind) {
    case mediashelf::kNodeAlbum: {
        auto* node = new CVideoFunItemInfo(this, parent);
        node->m_nKind = kind;
        named(*node, kPlaylistName);
        node->m_strDir = (givenDir.empty() ? mediashelf::NewNodeDir(node->m_dwUniqueID, u"[V]") : givenDir).c_str();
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
        if (givenDir == kDownloadsDir) {
            node->m_strDir = kDownloadsDir;
            node->m_strName = g.downloadsCaption.c_str();
            SetNodeLook(*node, 0x41, 36, 37);
            return node;
        }
        named(*node, kFolderName);
        node->m_strDir = (givenDir.empty() ? mediashelf::NewNodeDir(node->m_dwUniqueID, u"[F]") : givenDir).c_str();
        SetNodeLook(*node, 0x0A, 12, 13);
        mediashelf::MakeUniqueNodeName(*node);
        return node;
    }
    case mediashelf::kNodeDirectory: {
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

void CVideoFunDLLInfo::BuildRoots()
{
    const std::u16string name = compat::ui::loadString(kVideosName);
    std::u16string filter = video().videoFilter;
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

void CVideoFunDLLInfo::BuildPcTree()
{
    VideoGlobals& g = video();
    BuildRoots();
    CFunItemInfo& root = m_PCRoot;
    m_bReadingTree = true;
    g.treeLoaded = mediashelf::LoadProfileTree(g.layout, *this, root, g.browseDir);
    m_bReadingTree = false;

    CFunItemInfo* downloads = mediashelf::ChildNodeByDir(root, kDownloadsDir);
    if (!downloads)
        downloads = NewFunItemInfo(&root, mediashelf::kNodeFolder, nullptr, kDownloadsDir, nullptr, true);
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
        provider = VideoProvider{file.uid, file.name, file.url};
        if (provider.name.empty() || provider.url.empty())
            continue;
        CFunItemInfo* node = NewFunItemInfo(&root, kNodeProvider, nullptr, nullptr, &provider, false);
        node->m_strName = provider.name.c_str();
        if (!file.image.empty()) {
            node->m_strImageFile = file.image.u16string().c_str();
            node->m_strSelImageFile = file.selectedImage.u16string().c_str();
        }
        mediashelf::MoveNodeToHead(root, node);
    }

    for (CFunItemInfo* child : ChildNodes(*downloads))
        child->m_dwFlags = 0x41;
    if (g.treeLoaded)
        mediashelf::PurgeMissingNodes(g.layout, root);
    mediashelf::SortChildNodes(root);
}

void CVideoFunDLLInfo::SaveStore()
{
    VideoGlobals& g = video();
    mediashelf::SaveProfileTree(g.layout, m_PCRoot, g.browseDir);
}
