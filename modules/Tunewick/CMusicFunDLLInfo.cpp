/*
 * Answers the host's requests about menus, buttons and formats, and carries sidebar changes
 * through to the music store. The store knows a playlist by a key made from the texts of its
 * parent and its own node, so a move between parents changes the key and must reach both store and
 * tree. The view takes part through two callbacks, which are tested before use because they may be
 * unset.
 */
#include "modules/Tunewick/CMusicFunDLLInfo.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "modules/Tunewick/MusicItemKinds.h"
#include "modules/Tunewick/TunewickMessages.h"
#include "modules/Tunewick/TunewickModule.h"
#include "modules/Tunewick/store/MusicDB.h"
#include "sdk/ModuleMessages.h"
#include "tunewick_ids.h"

using namespace tunewick;

namespace {

constexpr std::uint32_t kMp3Format = 0x2000;
constexpr std::uint32_t kToneFormats = 0x41E0;

// Compares node pointers, not names. GetNext returns the current child and moves pos on.
bool holdsChild(const CFunItemInfo* parent, const CFunItemInfo* child)
{
    POSITION pos = parent->m_Children.GetHeadPosition();
    while (pos) {
        if (parent->m_Children.GetNext(pos) == child)
            return true;
    }
    return false;
}

CMusicFunDLLInfo* g_pMusicDLLInfo = nullptr;

} // namespace

namespace tunewick {

CMusicFunDLLInfo* MusicDescriptor()
{
    return g_pMusicDLLInfo;
}

} // namespace tunewick

CMusicFunDLLInfo::CMusicFunDLLInfo(HINSTANCE module)
    : CFunDLLInfo(module, kResourceId, u"Tunewick", u"Melody")
{
    g_pMusicDLLInfo = this;
    m_pCurPCItem = nullptr;
    m_pCurHSItem = nullptr;
    m_bShowSearchWnd = true;
}

CMusicFunDLLInfo::~CMusicFunDLLInfo()
{
    // Clears the pointer only if it still refers to this object, so destroying an older descriptor
    // does not unregister a newer one.
    if (g_pMusicDLLInfo == this)
        g_pMusicDLLInfo = nullptr;
}

UINT CMusicFunDLLInfo::GetFileMenuID()
{
    return tunewick::ids::kFileMenu;
}

UINT CMusicFunDLLInfo::GetEditMenuID()
{
    return tunewick::ids::kEditMenu;
}

UINT CMusicFunDLLInfo::GetOptionMenuID()
{
    return tunewick::ids::kOptionMenu;
}

UINT CMusicFunDLLInfo::GetSideBarMenuID()
{
    // With no popup item the handset menu is chosen.
    return GetPopupItemInfo() && IsPCSideItem(nullptr) ? tunewick::ids::kSideBarPcMenu : tunewick::ids::kSideBarHsMenu;
}

// Starts from the base buttons and adds bits for what the capability entries support; one
// supporting entry is enough. If the only match is format 0x2000, 0x040401B6 becomes 0x0C0401B6.
UINT CMusicFunDLLInfo::GetFuncBtns()
{
    UINT buttons = kBaseButtons;
    const int count = g_cap.GetMdyCapCount();
    for (int i = 0; i < count; ++i) {
        xMDY_CAP_INFO entry{};
        if (!g_cap.GetMdyCapByIndex(i, &entry))
            continue;
        const std::uint32_t formats = ME_CAPABILITY::GetSupportFmt(entry);
        if (formats & kMp3Format)
            buttons |= 0x08000000;
        if (formats & kToneFormats)
            buttons |= 0x01000000;
    }
    // This button depends solely on the entry looked up with 1, unlike the two above, which
    // consider the whole list. A negative result means the lookup failed.
    xMDY_CAP_INFO first{};
    if (g_cap.GetMdyCap(1, &first) >= 0 && ME_CAPABILITY::GetSpecEffCap(first))
        buttons |= 0x00002000;
    return buttons;
}

int CMusicFunDLLInfo::CallExtFunc(CxString name, unsigned long value, void**)
{
    if (name.Compare(u"GetSupportFmt") != 0 || (value != 0x4060 && value != 0x10))
        return 0;
    xMDY_CAP_INFO first{};
    if (g_cap.GetMdyCap(1, &first) < 0)
        return 0;
    // The result is the supported part of the asked mask, so for 0x4060 it can be just 0x4020.
    // Zero stands for no support, a failed lookup and an unknown request alike.
    return static_cast<int>(ME_CAPABILITY::GetSupportFmt(first) & value);
}

// Tries the plain base first and adds a number only after a clash: with children "Mix" and
// "Mix(1)" the result is "Mix(2)". The comparison is exact, so case matters. Without a parent the
// base is returned as it is.
std::u16string CMusicFunDLLInfo::UniqueChildName(const CFunItemInfo* parent, const std::u16string& base)
{
    std::u16string candidate = base;
    for (int n = 1;; ++n) {
        bool taken = false;
        POSITION pos = parent ? parent->m_Children.GetHeadPosition() : nullptr;
        while (pos && !taken) {
            const auto* child = static_cast<const CFunItemInfo*>(parent->m_Children.GetNext(pos));
            taken = std::u16string(static_cast<const char16_t*>(child->m_strName)) == candidate;
        }
        if (!taken)
            return candidate;
        const std::string number = std::to_string(n);
        candidate = base + u"(" + std::u16string(number.begin(), number.end()) + u")";
    }
}

// "Rock" under "Party" gives "Party\Rock". A node without a parent gets a key that starts with the
// backslash, and a null node gives the backslash alone.
std::u16string CMusicFunDLLInfo::PlaylistKey(const CFunItemInfo* node)
{
    const std::u16string parent = node && node->m_pParent
        ? std::u16string(static_cast<const char16_t*>(node->m_pParent->m_strName))
        : std::u16string();
    return parent + u"\\" + (node ? static_cast<const char16_t*>(node->m_strName) : u"");
}

// The parent's kind decides how the node is filled. This method does not add the node to the
// parent's children; it only returns it.
CFunItemInfo* CMusicFunDLLInfo::NewFunItemInfo(
    CFunItemInfo* parent, int kind, const char16_t* name, const char16_t*, void* data, bool)
{
    auto* node = new CFunItemInfo(this, parent);
    const std::u16string given = name ? name : u"";
    const int parentKind = parent ? parent->m_nKind : 0;
    switch (parentKind) {
    case MIT_LIBRARY:
        if (kind == MIT_FOLDER) {
            FillFolderNode(node,
                UniqueChildName(parent, given.empty() ? compat::ui::loadString(tunewick::ids::kStrFolder) : given));
        } else {
            FillPlaylistNode(node, UniqueChildName(parent, compat::ui::loadString(tunewick::ids::kStrPlaylist)));
        }
        break;
    case MIT_FOLDER:
        FillPlaylistNode(
            node, UniqueChildName(parent, given.empty() ? compat::ui::loadString(tunewick::ids::kStrPlaylist) : given));
        break;
    case MIT_HANDSET:
        node->m_nKind = kind;
        if (kind == MIT_HANDSET_FOLDER) {
            // Without data the node keeps its initial name, directory and flags. With it,
            // permission bit 0x04 decides whether the folder is marked as a system node.
            if (auto* folder = static_cast<CMediaFile*>(data)) {
                node->m_strName = folder->m_szName;
                node->m_strDir = folder->m_szID;
                node->m_dwFlags = (folder->m_dwPermission & 0x04) ? 0 : FIF_SYSTEM;
            }
            node->m_nImage = 20;
            node->m_nSelImage = 21;
            // The node holds the caller's pointer itself, not a copy of the media file.
            node->m_pData = data;
        }
        break;
    case MIT_ITUNES:
    case MIT_WMP:
        node->m_nKind = parentKind == MIT_ITUNES ? MIT_ITUNES_PLAYLIST : MIT_WMP_PLAYLIST;
        node->m_strName = given.c_str();
        node->m_nImage = 20;
        node->m_nSelImage = 21;
        node->m_pData = data;
        node->m_dwFlags = FIF_SYSTEM;
        break;
    // For another parent kind, or no parent, the node is returned with no kind or name assigned
    // here.
    default:
        break;
    }
    return node;
}

void CMusicFunDLLInfo::DropFiles(CFunItemInfo* target, const CxStringList& files)
{
    std::vector<std::u16string> fresh;
    std::vector<std::u16string> all;
    AppDB* db = GetAppDB();
    POSITION pos = files.GetHeadPosition();
    while (pos) {
        const std::u16string path = static_cast<const char16_t*>(files.GetNext(pos));
        all.push_back(path);
        // Files dragged from the view's own grid do not count as new. The lookup uses the
        // lower-cased path, while the path's own spelling is passed on.
        if (!m_bGridDragging && !db->GetMusicItem(lowerText(path), nullptr))
            fresh.push_back(path);
    }
    // Import comes first, so the playlist below is given paths the view has already been asked to
    // take in.
    if (!fresh.empty() && importFiles)
        importFiles(fresh);
    if (!target || target->m_nKind != MIT_PLAYLIST)
        return;
    const std::u16string key = PlaylistKey(target);
    CMusicDB& library = MusicLibrary();
    if (library.PlaylistExists(key))
        library.AddListToPlaylist(all, key);
    if (!m_bGridDragging && refillCurrentList)
        refillCurrentList();
}

// Moves a playlist in a fixed order: checks, store, tree, host window, list. A refusal or a failed
// store update returns before the tree is touched.
void CMusicFunDLLInfo::DropNode(CFunItemInfo* target, CFunItemInfo* dragged)
{
    const bool movable = target && dragged && (target->m_nKind == MIT_LIBRARY || target->m_nKind == MIT_FOLDER)
        && dragged->m_nKind == MIT_PLAYLIST;
    if (!movable) {
        if (refillCurrentList)
            refillCurrentList();
        return;
    }
    CFunItemInfo* parent = dragged->m_pParent;
    // Dropping on the present parent changes nothing. The parent link and the child list must also
    // agree, or the node could not be unlinked below.
    if (!parent || dragged == target || parent == target || !holdsChild(parent, dragged))
        return;
    const std::u16string name = static_cast<const char16_t*>(dragged->m_strName);
    const std::u16string oldKey = PlaylistKey(dragged);
    const std::u16string targetName = static_cast<const char16_t*>(target->m_strName);
    const std::u16string newKey = targetName + u"\\" + name;
    CMusicDB& library = MusicLibrary();
    // The name must be free in both the store and the tree. Moving "Party\Rock" to "Summer" needs
    // "Summer\Rock" to be unused.
    if (library.PlaylistExists(newKey) || target->FindItemByName(name.c_str(), 1)) {
        tunewick::ShowModuleMessage(FormatStringId(tunewick::ids::kStrNameTaken, name), MB_OK | MB_ICONEXCLAMATION,
            tunewick::ids::kStrNameTaken);
        return;
    }
    if (!library.MovePlaylist(oldKey, targetName)) {
        // Nothing moved: the playlist stays where the sidebar shows it.
        tunewick::ShowModuleMessage(compat::ui::loadString(tunewick::ids::kStrSaveFailed), MB_OK | MB_ICONEXCLAMATION,
            tunewick::ids::kStrSaveFailed);
        return;
    }
    POSITION pos = parent->m_Children.GetHeadPosition();
    while (pos) {
        // GetNext advances pos, so the position of the child it returns has to be kept for
        // RemoveAt.
        POSITION at = pos;
        if (parent->m_Children.GetNext(pos) == dragged) {
            DWORD tag = 0;
            parent->m_Children.RemoveAt(at, &tag);
            break;
        }
    }
    dragged->m_pParent = target;
    target->m_Children.AddTail(dragged);
    // Sent once the parent link and both child lists are up to date, so the receiver sees the node
    // in its new place.
    if (HWND main = MainWindow())
        ::SendMessage(main, modmsg::WM_MOVE_TREE_ITEM, 0, reinterpret_cast<LPARAM>(dragged));
    if (refillCurrentList)
        refillCurrentList();
}
