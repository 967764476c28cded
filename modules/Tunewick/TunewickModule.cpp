/*
 * Builds the sidebar nodes from provider files and from the names in the music store. New nodes go
 * to the end of their parent's list, so the order of calls is the order of the children. The PC
 * root must have its name before BuildLibraryNodes runs, because root playlists are found by
 * comparing that name with the first part of their keys.
 */
#include "modules/Tunewick/TunewickModule.h"

#include "sdk/ProviderFiles.h"
#include "tunewick_ids.h"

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

// Sets both directions of the link: the constructor receives the parent, and the parent's list
// receives the node. DropNode refuses a node whose two links disagree.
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
    // The part before the first backslash must equal the owner in full: for "Party", the key
    // "Party\Rock" gives "Rock", while "Party2\Rock" is passed over. Keys without a backslash are
    // skipped.
    for (const auto& key : keys) {
        const auto at = key.find(u'\\');
        if (at != std::u16string::npos && key.substr(0, at) == owner)
            appendPlaylist(descriptor, parent, key.substr(at + 1));
    }
}

} // namespace

// Used for stored playlists and for those NewFunItemInfo makes, so both get the same flags and
// name limits. A playlist takes files and can be dragged.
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

// Unlike a playlist, a folder takes dropped nodes rather than files and has no drag flag.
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
    // The array lives as long as the process keeps the library, and its entries stay in place, so
    // nodes can point into it.
    static std::array<CONTENT_PROVIDER, 4> providers;
    return providers;
}

bool ReadContentProvider(int index, const fs::path& ini, CFunItemInfo* root)
{
    // The range keeps the array access below in bounds and matches the four provider kinds.
    if (index < 0 || index > 3 || !root)
        return false;
    ProviderFile file;
    if (!ReadProviderFile(ini, u"Music", file))
        return false;
    CONTENT_PROVIDER& provider = ContentProviders()[static_cast<std::size_t>(index)];
    provider.name = file.name;
    provider.url = file.url;
    provider.uid = file.uid;
    // The table entry is already overwritten at this point; a provider lacking a name or address
    // just gets no node.
    if (provider.name.empty() || provider.url.empty())
        return false;
    auto* node = new CFunItemInfo(root->m_pOwner, root);
    root->m_Children.AddTail(node);
    // Index 0 gives 0x01000000 and index 3 gives 0x04000000.
    node->m_nKind = providerKind(index);
    node->m_strName = provider.name.c_str();
    node->m_nImage = 18;
    node->m_nSelImage = 19;
    node->m_dwFlags = FIF_SYSTEM;
    // Borrowed from the static table: the node must not free it, and a later read of the same
    // index changes what it sees.
    node->m_pData = &provider;
    if (!file.image.empty()) {
        node->m_strImageFile = file.image.u16string().c_str();
        node->m_strSelImageFile = file.selectedImage.u16string().c_str();
    }
    return true;
}

void ReadContentProviders(const fs::path& folder, CFunItemInfo* root)
{
    const auto files = ProviderFilesIn(folder);
    // The index is the file's position, so a file that yields no node leaves its slot unused and
    // later files keep their numbers. From index 4 on, ReadContentProvider refuses.
    for (std::size_t i = 0; i < files.size(); ++i)
        ReadContentProvider(static_cast<int>(i), files[i], root);
}

void BuildLibraryNodes(CMusicFunDLLInfo& descriptor, const CMusicDB& library)
{
    CFunItemInfo* root = &descriptor.m_PCRoot;
    const int fixed[] = {MIT_RECENTLY_ADDED, MIT_RECENTLY_LISTENED, MIT_MOST_LISTENED, MIT_RINGTONE};
    for (int i = 0; i < 4; ++i) {
        CFunItemInfo* node = appendNode(descriptor, root);
        node->m_nKind = fixed[i];
        // Relies on four consecutive string ids in the same order as the kinds in fixed; inserting
        // a kind means keeping both in step.
        node->m_strName = compat::ui::loadString(tunewick::ids::kStrRecentlyAdded + static_cast<UINT>(i)).c_str();
        node->m_nImage = 18;
        node->m_nSelImage = 19;
        node->m_dwFlags = FIF_SYSTEM;
    }
    std::vector<std::u16string> playlists;
    library.GetPlaylistNames(playlists);
    // The root's displayed text serves as the owner here, so it has to match the text the stored
    // keys begin with.
    appendPlaylistsOf(descriptor, root, static_cast<const char16_t*>(root->m_strName), playlists);
    std::vector<std::u16string> folders;
    library.GetFolderNames(folders);
    // A folder gets its node even when no playlist key belongs to it.
    for (const auto& name : folders) {
        CFunItemInfo* folder = appendNode(descriptor, root);
        FillFolderNode(folder, name);
        appendPlaylistsOf(descriptor, folder, name, playlists);
    }
}

CFunItemInfo* AddImportedLibraryNode(CMusicFunDLLInfo& descriptor, int kind)
{
    CFunItemInfo* node = appendNode(descriptor, &descriptor.m_PCRoot);
    node->m_nKind = kind;
    // Any kind other than MIT_ITUNES receives the kStrWmp text.
    node->m_strName
        = compat::ui::loadString(kind == MIT_ITUNES ? tunewick::ids::kStrITunes : tunewick::ids::kStrWmp).c_str();
    node->m_nImage = 18;
    node->m_nSelImage = 19;
    node->m_dwFlags = FIF_SYSTEM;
    return node;
}

// Fills the root that is already part of the descriptor and adds no children. Its kind is what
// makes NewFunItemInfo take the handset branch for nodes created under it.
void SetUpHandsetRoot(CMusicFunDLLInfo& descriptor)
{
    CFunItemInfo& root = descriptor.m_HSRoot;
    root.m_nKind = MIT_HANDSET;
    root.m_strName = compat::ui::loadString(tunewick::ids::kStrMusic).c_str();
    root.m_nImage = 4;
    root.m_nSelImage = 5;
    root.m_dwFlags = FIF_SYSTEM;
    root.m_dwUniqueID = 0xFFFFFFFF;
}

} // namespace tunewick
