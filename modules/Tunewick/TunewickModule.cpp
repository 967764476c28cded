#include "modules/Tunewick/TunewickModule.h"

#include "compat/ui/UiStrings.h"
#include "modules/Tunewick/MusicItemKinds.h"
#include "modules/Tunewick/store/MusicDB.h"
#include "sdk/ProfileFile.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace tunewick {

namespace {

CFunItemInfo* appendNode(CMusicFunDLLInfo& descriptor, CFunItemInfo* parent)
{
    auto* node = new CFunItemInfo(&descriptor, parent);
    parent->m_Children.AddTail(node);
    return node;
}

void appendPlaylist(CMusicFunDLLInfo& descriptor, CFunItemInfo* parent, const std::u16string& name)
{
    FillPlaylistNode(appendNode(descriptor, parent), name);
}

// Playlists whose key starts with owner and a backslash, in store order.
void appendPlaylistsOf(CMusicFunDLLInfo& descriptor, CFunItemInfo* parent, const std::u16string& owner,
    const std::vector<std::u16string>& keys)
{
    for (const auto& key : keys) {
        const auto at = key.find(u'\\');
        if (at != std::u16string::npos && key.substr(0, at) == owner)
            appendPlaylist(descriptor, parent, key.substr(at + 1));
    }
}

} // namespace

void FillPlaylistNode(CFunItemInfo* node, const std::u16string& name)
{
    node->m_nKind = MIT_PLAYLIST;
    node->m_strName = name.c_str();
    node->m_nImage = 20;
    node->m_nSelImage = 21;
    node->m_dwFlags = FIF_DROP_FILES | FIF_DRAG | FIF_RENAME;
    node->m_strModuleText = kMusicFilter;
    node->m_strInvalidChars = kForbiddenNameChars;
    node->m_nNameLimit = kNameLimit;
}

void FillFolderNode(CFunItemInfo* node, const std::u16string& name)
{
    node->m_nKind = MIT_FOLDER;
    node->m_strName = name.c_str();
    node->m_nImage = 12;
    node->m_nSelImage = 13;
    node->m_dwFlags = FIF_DROP_NODE | FIF_RENAME;
    node->m_strInvalidChars = kForbiddenNameChars;
    node->m_nNameLimit = kNameLimit;
}

std::array<CONTENT_PROVIDER, 4>& ContentProviders()
{
    static std::array<CONTENT_PROVIDER, 4> providers;
    return providers;
}

bool ReadContentProvider(int index, const fs::path& ini, CFunItemInfo* root)
{
    if (index < 0 || index > 3 || !root)
        return false;
    const DWORD handle = RD_BEGIN(ini.u16string().c_str(), false);
    if (!handle)
        return false;
    CONTENT_PROVIDER& provider = ContentProviders()[static_cast<std::size_t>(index)];
    auto read = [&](const char16_t* key) {
        return std::u16string(static_cast<const char16_t*>(RD_STRING(u"Music", key, u"", handle, true)));
    };
    provider.name = read(u"name");
    provider.url = read(u"url");
    provider.uid = read(u"uid");
    RD_END(handle);
    if (provider.name.empty() || provider.url.empty())
        return false;
    auto* node = new CFunItemInfo(root->m_pOwner, root);
    root->m_Children.AddTail(node);
    node->m_nKind = providerKind(index);
    node->m_strName = provider.name.c_str();
    node->m_nImage = 18;
    node->m_nSelImage = 19;
    node->m_dwFlags = FIF_SYSTEM;
    node->m_pData = &provider;
    // The uid names a folder beside the file: it must be one plain name.
    const fs::path uid(provider.uid);
    if (!provider.uid.empty() && uid.has_filename() && uid.filename() == uid && provider.uid != u"."
        && provider.uid != u"..") {
        const fs::path normal = ini.parent_path() / uid / "0.bin";
        const fs::path selected = ini.parent_path() / uid / "1.bin";
        std::error_code error;
        if (fs::is_regular_file(normal, error) && fs::is_regular_file(selected, error)) {
            node->m_strImageFile = normal.u16string().c_str();
            node->m_strSelImageFile = selected.u16string().c_str();
        }
    }
    return true;
}

void ReadContentProviders(const fs::path& folder, CFunItemInfo* root)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        if (it->path().extension() == ".ini" && it->is_regular_file(error))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    for (std::size_t i = 0; i < files.size() && i < 4; ++i)
        ReadContentProvider(static_cast<int>(i), files[i], root);
}

void BuildLibraryNodes(CMusicFunDLLInfo& descriptor, const CMusicDB& library)
{
    CFunItemInfo* root = &descriptor.m_PCRoot;
    const int fixed[] = {MIT_RECENTLY_ADDED, MIT_RECENTLY_LISTENED, MIT_MOST_LISTENED, MIT_RINGTONE};
    for (int i = 0; i < 4; ++i) {
        CFunItemInfo* node = appendNode(descriptor, root);
        node->m_nKind = fixed[i];
        node->m_strName = compat::ui::loadString(kStrRecentlyAdded + static_cast<UINT>(i)).c_str();
        node->m_nImage = 18;
        node->m_nSelImage = 19;
        node->m_dwFlags = FIF_SYSTEM;
    }
    std::vector<std::u16string> playlists;
    library.GetPlaylistNames(playlists);
    appendPlaylistsOf(descriptor, root, static_cast<const char16_t*>(root->m_strName), playlists);
    std::vector<std::u16string> folders;
    library.GetFolderNames(folders);
    for (const auto& name : folders) {
        CFunItemInfo* folder = appendNode(descriptor, root);
        FillFolderNode(folder, name);
        appendPlaylistsOf(descriptor, folder, name, playlists);
    }
}

void SetUpHandsetRoot(CMusicFunDLLInfo& descriptor)
{
    CFunItemInfo& root = descriptor.m_HSRoot;
    root.m_nKind = MIT_HANDSET;
    root.m_strName = compat::ui::loadString(kStrMusic).c_str();
    root.m_nImage = 4;
    root.m_nSelImage = 5;
    root.m_dwFlags = FIF_SYSTEM;
    root.m_dwUniqueID = 0xFFFFFFFF;
}

} // namespace tunewick
