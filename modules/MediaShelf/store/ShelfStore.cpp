/*
 * Loads the tree of album nodes from PROFILE.INI, saves it back, and keeps its child lists, names
 * and cover pages in order. The profile is flat: a child's section is its parent's section name
 * plus "_" and its number, and loading and saving both recurse along these names. Each node's
 * m_strDir names its data folder directly below the store's root, however deep the node sits, and
 * most functions reach the disk through it. Apart from the tree, the code resolves entries that
 * link to a source file elsewhere, and keeps a list of the latest files by day.
 */
#include "modules/MediaShelf/store/ShelfStore.h"

#include "modules/MediaShelf/store/ShelfPaths.h"

#include "compat/win/TextCodec.h"
#include "sdk/ProfileFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace fs = std::filesystem;

namespace mediashelf {

namespace {

// Held while a link entry is read or written, so that one thread does not read an entry another is
// writing. The node tree is not covered by it.
std::mutex g_linkLock;

std::u16string shelfText(const CxString& text)
{
    const char16_t* p = text;
    return p ? std::u16string(p) : std::u16string();
}

std::u16string childSection(const std::u16string& section, int i)
{
    // Below a section S the second child is "S_1" and that child's first child "S_1_0".
    // childSections splits the names again at the last "_".
    return section + u"_" + compat::utf8ToUtf16(std::to_string(i));
}

std::int64_t modificationTime(const std::u16string& path)
{
    std::error_code ec;
    const auto time = fs::last_write_time(detail::ShelfPath(path), ec);
    if (ec)
        return 0;
    // Seconds here, while detail::ShelfFileTime gives nanoseconds, so the two must not be
    // compared.
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// The numbered child sections a profile holds ("%s_%d" of the parent's
// section), by parent section, in number order.
using ChildSections = std::unordered_map<std::u16string, std::vector<int>>;

// "%d" of a number from 0 up, read back; -1 for any other text.
int sectionNumber(std::u16string_view text)
{
    // Nine digits at most keep the value within an int. A leading zero is refused because
    // childSection never writes one: "S_01" would otherwise count as a second child 1.
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text.front() == u'0'))
        return -1;
    int value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

ChildSections childSections(DWORD file)
{
    // The section names are read once for the whole load. "S_1_0" adds 0 to the numbers of "S_1";
    // a name whose last part is no number is passed over.
    ChildSections children;
    for (const std::u16string& name : RD_SECTIONS(file)) {
        const auto at = name.rfind(u'_');
        if (at == std::u16string::npos)
            continue;
        const int number = sectionNumber(std::u16string_view(name).substr(at + 1));
        if (number >= 0)
            children[name.substr(0, at)].push_back(number);
    }
    // loadChildren needs the numbers ascending: it stops at the first one beyond the count, and
    // the order becomes that of the children.
    for (auto& [parent, numbers] : children)
        std::sort(numbers.begin(), numbers.end());
    return children;
}

// Declared ahead because loadChildren and loadNode call each other, with depth going up by one per
// level.
CFunItemInfo* loadNode(const StoreLayout& layout, CFunDLLInfo& descriptor, CFunItemInfo* parent,
    const std::u16string& section, DWORD file, const ChildSections& sections, int depth);

// The children a node's section counts, as far as the file holds their
// sections: a stated count costs nothing beyond them.
void loadChildren(const StoreLayout& layout, CFunDLLInfo& descriptor, CFunItemInfo& node, const std::u16string& section,
    DWORD file, const ChildSections& sections, int depth)
{
    const int count = static_cast<int>(RD_INT(section.c_str(), u"child_node_count", 0, file));
    const auto held = sections.find(section);
    if (held == sections.end())
        return;
    for (int i : held->second) {
        // With a count of 2 and sections 0, 1 and 5, the section 5 is ignored. The break is enough
        // because the numbers are sorted.
        if (i >= count)
            break;
        // A child that cannot be loaded is left out together with everything below it; its
        // siblings are still loaded.
        if (CFunItemInfo* child = loadNode(layout, descriptor, &node, childSection(section, i), file, sections, depth))
            node.m_Children.AddTail(child);
    }
}

CFunItemInfo* loadNode(const StoreLayout& layout, CFunDLLInfo& descriptor, CFunItemInfo* parent,
    const std::u16string& section, DWORD file, const ChildSections& sections, int depth)
{
    // A damaged profile may nest without end; no album tree is this deep.
    constexpr int kMaxDepth = 64;
    // The root's children start at depth 1, so 64 levels are loaded and anything deeper is
    // dropped.
    if (depth > kMaxDepth)
        return nullptr;
    const int type = static_cast<int>(RD_INT(section.c_str(), u"node_type", kNodeAlbum, file));
    const std::u16string dir = shelfText(RD_STRING(section.c_str(), u"photo_dir", u"", file, false));
    const std::u16string uid = shelfText(RD_STRING(section.c_str(), u"photo_uid", u"", file, false));
    const int dirStyle = static_cast<int>(RD_INT(section.c_str(), u"dir_style", 0, file));
    // The folder text is joined to the store's root, and PurgeMissingNodes deletes such folders
    // with their contents. An empty text would mean the root itself, and ".." or a separator a
    // place outside it.
    if (!detail::IsSingleComponent(dir))
        return nullptr;
    CFunItemInfo* node = descriptor.NewFunItemInfo(parent, type, nullptr, dir.c_str(), nullptr, dirStyle != 0);
    if (!node)
        return nullptr;
    node->m_strHSUniqueID = uid.c_str();
    // The flags the descriptor gave are the default, so a section without the key keeps them.
    node->m_dwFlags = RD_INT(section.c_str(), u"node_style", static_cast<int>(node->m_dwFlags), file);
    // The name file and the cover page are found through the node's parent and folder text, so the
    // node must be made first. Without a name file the descriptor's name stays.
    ReadNodeName(layout, *node);
    node->m_strText = ReadCoverPage(layout, *node).c_str();
    loadChildren(layout, descriptor, *node, section, file, sections, depth + 1);
    return node;
}

void saveNode(const StoreLayout& layout, const CFunItemInfo& node, const std::u16string& section, DWORD file)
{
    WR_INT(section.c_str(), u"node_type", node.m_nKind, file);
    WR_STRING(section.c_str(), u"photo_dir", node.m_strDir, file);
    WR_STRING(section.c_str(), u"photo_uid", node.m_strHSUniqueID, file);
    // Derived from the flags: loadNode hands it to the descriptor when it makes the node, before
    // node_style is read.
    WR_INT(section.c_str(), u"dir_style", (node.m_dwFlags & kNodeSystem) ? 1 : 0, file);
    WR_INT(section.c_str(), u"node_style", static_cast<int>(node.m_dwFlags), file);
    // The root has no name file or cover page of its own; its data path is the store's root.
    if (node.m_pParent) {
        WriteNodeName(layout, node);
        WriteCoverPage(layout, node);
    }
    const auto children = ChildNodes(node);
    // Children are numbered from 0 without gaps in list order. Sections with a number at or above
    // this count are ignored on the next load.
    WR_INT(section.c_str(), u"child_node_count", static_cast<int>(children.size()), file);
    for (std::size_t i = 0; i < children.size(); ++i)
        saveNode(layout, *children[i], childSection(section, static_cast<int>(i)), file);
}

// Lists a node before its children and those before its next sibling; the starting node itself is
// not in the list.
void collectAll(const CFunItemInfo& node, std::vector<CFunItemInfo*>& out)
{
    for (CFunItemInfo* child : ChildNodes(node)) {
        out.push_back(child);
        collectAll(*child, out);
    }
}

} // namespace

// The result is a copy of the pointers, so a caller can change the child list while going through
// it. The nodes are not copied.
std::vector<CFunItemInfo*> ChildNodes(const CFunItemInfo& node)
{
    std::vector<CFunItemInfo*> children;
    for (int i = 0; i < node.m_Children.GetCount(); ++i)
        children.push_back(static_cast<CFunItemInfo*>(node.m_Children.GetItem(i)));
    return children;
}

UINT SideBarMenuOf(const CFunDLLInfo& info, UINT pcMenu, UINT handsetMenu)
{
    CFunItemInfo* current = info.GetCurItemInfo();
    // The PC test comes first and decides when both would hold; 0 means the current item belongs
    // to neither side.
    if (info.IsPCSideItem(current))
        return pcMenu;
    if (info.IsHSSideItem(current))
        return handsetMenu;
    return 0;
}

// Changes only the list: no node is deleted and no m_pParent is set. A node missing from children
// must be deleted or linked elsewhere by the caller.
void SetChildNodes(CFunItemInfo& node, const std::vector<CFunItemInfo*>& children)
{
    while (node.m_Children.GetCount() > 0)
        node.m_Children.RemoveHead();
    for (CFunItemInfo* child : children)
        node.m_Children.AddTail(child);
}

std::u16string GetNodeDataPath(const StoreLayout& layout, const CFunItemInfo* node)
{
    if (!node)
        return {};
    // A node without a parent counts as the root, so a new node needs its m_pParent before its
    // path is asked for, or it gets the whole store's folder. Moving a node within the tree leaves
    // its data folder where it is.
    if (!node->m_pParent)
        return layout.root;
    return detail::JoinShelfPath(layout.root, shelfText(node->m_strDir));
}

// Searches all levels below root but not root itself; the comparison minds case, and the first
// match in tree order wins.
CFunItemInfo* FindNodeByDir(const CFunItemInfo& root, const std::u16string& dir)
{
    std::vector<CFunItemInfo*> all;
    collectAll(root, all);
    for (CFunItemInfo* node : all)
        if (shelfText(node->m_strDir) == dir)
            return node;
    return nullptr;
}

// Looks at the direct children only, unlike FindNodeByDir.
CFunItemInfo* ChildNodeByDir(const CFunItemInfo& parent, const std::u16string& dir)
{
    for (CFunItemInfo* child : ChildNodes(parent))
        if (shelfText(child->m_strDir) == dir)
            return child;
    return nullptr;
}

void MoveNodeToHead(CFunItemInfo& parent, CFunItemInfo* node)
{
    auto children = ChildNodes(parent);
    // Erasing first keeps the node from being listed twice. One that was not in the list is simply
    // put in front, without its m_pParent being set.
    std::erase(children, node);
    children.insert(children.begin(), node);
    SetChildNodes(parent, children);
}

std::u16string NewNodeDir(DWORD id, const char16_t* suffix)
{
    // A 32-bit id needs at most 8 hex digits, the dot and the ending NUL, 10 characters in all. Id
    // 255 with the suffix "[A]" gives "FF.[A]".
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X.", static_cast<unsigned>(id));
    std::u16string out;
    for (const char* p = buffer; *p; ++p)
        out.push_back(static_cast<char16_t>(*p));
    return out + suffix;
}

void SetNodeLook(CFunItemInfo& node, DWORD flags, int image, int selImage)
{
    // Replaces the flags as a whole, so a caller who wants to keep kNodeSystem must pass it again.
    node.m_dwFlags = flags;
    node.m_nImage = image;
    node.m_nSelImage = selImage;
}

CFunItemInfo* FindNodeByDataPath(const StoreLayout& layout, const CFunItemInfo& root, const std::u16string& path)
{
    // Joining an empty name leaves the root with "/" at its end, so for the root "/shelf" the path
    // "/shelf2/Trip" does not match, while "/shelf/Trip" leaves "Trip". The root's own path finds
    // nothing.
    const std::u16string prefix = detail::JoinShelfPath(layout.root, u"");
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
        return nullptr;
    return FindNodeByDir(root, path.substr(prefix.size()));
}

bool LoadProfileTree(
    const StoreLayout& layout, CFunDLLInfo& descriptor, CFunItemInfo& root, std::u16string& browseDir, DWORD open)
{
    const std::u16string profile = detail::JoinShelfPath(layout.root, u"PROFILE.INI");
    // A profile the caller passes in open stays open; only one opened here is closed again.
    const DWORD file = open ? open : RD_BEGIN(profile.c_str(), true);
    if (!file)
        return false;
    browseDir = shelfText(RD_STRING(kSection, u"browser_dir", browseDir.c_str(), file, false));
    root.m_dwFlags = RD_INT(kSection, u"node_style", static_cast<int>(root.m_dwFlags), file);
    // Children are added to the end of root's list, so a root that already has children keeps them
    // and gets the loaded ones as well.
    loadChildren(layout, descriptor, root, kSection, file, childSections(file), 1);
    if (!open)
        RD_END(file);
    return true;
}

bool SaveProfileTree(const StoreLayout& layout, const CFunItemInfo& root, const std::u16string& browseDir)
{
    std::error_code ec;
    fs::create_directories(detail::ShelfPath(layout.root), ec);
    const DWORD file = WR_BEGIN(detail::JoinShelfPath(layout.root, u"PROFILE.INI").c_str(), true);
    if (!file)
        return false;
    WR_STRING(kSection, u"browser_dir", browseDir.c_str(), file);
    // While the profile is being written, this also opens and closes the name and cover files of
    // the nodes one after another.
    saveNode(layout, root, kSection, file);
    return WR_END(file) != FALSE;
}

bool ReadNodeName(const StoreLayout& layout, CFunItemInfo& node)
{
    const DWORD file = RD_BEGIN(detail::JoinShelfPath(GetNodeDataPath(layout, &node), layout.nameFile).c_str(), true);
    if (!file)
        return false;
    node.m_strName = RD_STRING(kSection, layout.nameKey.c_str(), node.m_strName, file, false);
    RD_END(file);
    return true;
}

void WriteNodeName(const StoreLayout& layout, const CFunItemInfo& node)
{
    const std::u16string folder = GetNodeDataPath(layout, &node);
    std::error_code ec;
    // A node without a data folder is passed over, so saving a tree does not bring back a folder
    // that is gone.
    if (!fs::is_directory(detail::ShelfPath(folder), ec))
        return;
    const DWORD file = WR_BEGIN(detail::JoinShelfPath(folder, layout.nameFile).c_str(), true);
    if (!file)
        return;
    WR_STRING(kSection, layout.nameKey.c_str(), node.m_strName, file);
    WR_END(file);
}

// Gives an empty text when there is no cover file. loadNode keeps the result in m_strText, from
// where WriteCoverPage writes it back.
std::u16string ReadCoverPage(const StoreLayout& layout, const CFunItemInfo& node)
{
    const std::u16string marker = detail::JoinShelfPath(GetNodeDataPath(layout, &node), layout.markerFolder);
    const DWORD file = RD_BEGIN(detail::JoinShelfPath(marker, layout.coverFile).c_str(), true);
    if (!file)
        return {};
    std::u16string cover = shelfText(RD_STRING(kSection, u"cover_page", u"", file, false));
    RD_END(file);
    return cover;
}

void WriteCoverPage(const StoreLayout& layout, const CFunItemInfo& node)
{
    const std::u16string marker = detail::JoinShelfPath(GetNodeDataPath(layout, &node), layout.markerFolder);
    std::error_code ec;
    // The marker folder must not be made here: PurgeMissingNodes takes its presence as the sign
    // that the node still exists.
    if (!fs::is_directory(detail::ShelfPath(marker), ec))
        return;
    const DWORD file = WR_BEGIN(detail::JoinShelfPath(marker, layout.coverFile).c_str(), true);
    if (!file)
        return;
    WR_STRING(kSection, u"cover_page", node.m_strText, file);
    WR_END(file);
}

void PurgeMissingNodes(const StoreLayout& layout, CFunItemInfo& node)
{
    // The lowest levels are purged first, so a node's own children are settled before the node is
    // judged.
    for (CFunItemInfo* child : ChildNodes(node))
        PurgeMissingNodes(layout, *child);
    std::vector<CFunItemInfo*> kept;
    std::vector<CFunItemInfo*> gone;
    for (CFunItemInfo* child : ChildNodes(node)) {
        std::error_code ec;
        const fs::path folder = detail::ShelfPath(GetNodeDataPath(layout, child));
        // Only a marker folder that is known to be missing counts as gone. Any other error, such
        // as denied access, counts as present, because a wrong guess would delete pictures.
        const bool present = fs::exists(folder / detail::ShelfPath(layout.markerFolder), ec)
            || (ec && ec != std::errc::no_such_file_or_directory);
        if (child->IsSystem() || present)
            kept.push_back(child);
        else
            gone.push_back(child);
    }
    if (gone.empty())
        return;
    // The list is rebuilt before the nodes are deleted, so it does not hold pointers to deleted
    // ones. Pointers a caller has kept to them are invalid after this.
    SetChildNodes(node, kept);
    for (CFunItemInfo* child : gone) {
        std::error_code ec;
        fs::remove_all(detail::ShelfPath(GetNodeDataPath(layout, child)), ec);
        delete child;
    }
}

void SortChildNodes(CFunItemInfo& node)
{
    for (CFunItemInfo* child : ChildNodes(node))
        SortChildNodes(*child);
    // System nodes come first, then folders, both in their present order; only the rest is sorted,
    // by folder text. Album b, folder F, system node S and album a become S, F, a, b.
    std::vector<CFunItemInfo*> system, folders, rest;
    for (CFunItemInfo* child : ChildNodes(node)) {
        if (child->IsSystem())
            system.push_back(child);
        else if (child->m_nKind == kNodeFolder)
            folders.push_back(child);
        else
            rest.push_back(child);
    }
    std::stable_sort(rest.begin(), rest.end(),
        [](const CFunItemInfo* a, const CFunItemInfo* b) { return shelfText(a->m_strDir) < shelfText(b->m_strDir); });
    std::vector<CFunItemInfo*> all = system;
    all.insert(all.end(), folders.begin(), folders.end());
    all.insert(all.end(), rest.begin(), rest.end());
    SetChildNodes(node, all);
}

void MakeUniqueNodeName(CFunItemInfo& node)
{
    if (!node.m_pParent)
        return;
    const std::u16string base = shelfText(node.m_strName);
    int n = 0;
    // Each clash raises n and the check starts again from the first sibling, as an earlier one may
    // have the new name. The number goes on the base name, not on the last try: with siblings
    // "Trip" and "Trip(1)", a new "Trip" tries "Trip(1)" and ends as "Trip(2)".
    for (bool clash = true; clash;) {
        clash = false;
        for (CFunItemInfo* other : ChildNodes(*node.m_pParent)) {
            if (other != &node && shelfText(other->m_strName) == shelfText(node.m_strName)) {
                ++n;
                node.m_strName = (base + u"(" + compat::utf8ToUtf16(std::to_string(n)) + u")").c_str();
                clash = true;
                break;
            }
        }
    }
}

// On input folder and name give an entry; if it is a link they are replaced by those of its source
// and the result is true. False means no link was found, with both texts unchanged.
bool GetTargetFileInfo(std::u16string& folder, std::u16string& name, std::int64_t* time)
{
    if (folder.empty() || name.empty()) {
        if (time)
            *time = 0;
        return false;
    }
    const std::u16string entry = detail::JoinShelfPath(folder, name);
    std::u16string source;
    {
        std::lock_guard lock(g_linkLock);
        // Only a profile file is a link; a picture is read as nothing.
        std::error_code ec;
        // The size limit keeps large pictures from being parsed as a profile. When file_size fails
        // it returns the largest value, so that case is skipped too.
        if (fs::is_regular_file(detail::ShelfPath(entry), ec) && fs::file_size(detail::ShelfPath(entry), ec) < 65536) {
            if (const DWORD file = RD_BEGIN(entry.c_str(), true)) {
                source = shelfText(RD_STRING(kSection, u"src_pathname", u"", file, false));
                RD_END(file);
            }
        }
    }
    if (!source.empty()) {
        const fs::path path = detail::ShelfPath(source);
        folder = compat::utf8ToUtf16(path.parent_path().string());
        name = compat::utf8ToUtf16(path.filename().string());
        // The time is that of the source, not of the link entry, and 0 when the source is gone;
        // the result is still true.
        if (time)
            *time = modificationTime(source);
        return true;
    }
    if (time)
        *time = modificationTime(entry);
    return false;
}

bool SetTargetFileInfo(const std::u16string& entry, const std::u16string& source)
{
    // Writing would put the link's text into the source file itself.
    if (entry == source)
        return false;
    std::lock_guard lock(g_linkLock);
    const DWORD file = WR_BEGIN(entry.c_str(), true);
    if (!file)
        return false;
    WR_STRING(kSection, u"src_pathname", source.c_str(), file);
    return WR_END(file) != FALSE;
}

void LatestList::Add(int year, int month, int day, const std::u16string& path)
{
    // The path is taken out of all days first, so it stands in the list once, under the day it was
    // last added to.
    for (auto& entry : m_days)
        std::erase(entry.files, path);
    auto found = std::find_if(
        m_days.begin(), m_days.end(), [&](const Day& d) { return d.year == year && d.month == month && d.day == day; });
    if (found == m_days.end()) {
        // A full list drops the day at its back. Days stand in the order they were added, newest
        // in front, not by date, and a day already listed keeps its place.
        if (m_days.size() >= kMaxDays)
            m_days.pop_back();
        m_days.push_front(Day{year, month, day, {}});
        // Adding to the front makes the earlier iterator invalid, so it is set anew.
        found = m_days.begin();
    }
    found->files.push_front(path);
}

namespace {

// The keys "<prefix><n>" of a section with n below limit, in number order:
// the entries a stated count names, as far as the file holds them.
std::vector<std::pair<int, std::u16string>> numberedKeys(
    const char16_t* section, std::u16string_view prefix, int limit, DWORD file)
{
    std::vector<std::pair<int, std::u16string>> keys;
    for (std::u16string& key : RD_KEYS(section, file)) {
        if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0)
            continue;
        // "date_count" starts with "date_" too; its rest "count" is no number, so it is not taken
        // for an entry. The same holds for "item_count".
        const int number = sectionNumber(std::u16string_view(key).substr(prefix.size()));
        if (number >= 0 && number < limit)
            keys.emplace_back(number, std::move(key));
    }
    // Sorted by number, so that "date_2" comes before "date_10", which a sort by text would turn
    // round.
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

bool LatestList::Load(const std::u16string& path)
{
    const DWORD file = RD_BEGIN(path.c_str(), true);
    if (!file) {
        // A list that cannot be opened is left empty, without the days held before.
        m_days.clear();
        return false;
    }
    Load(file);
    RD_END(file);
    return true;
}

// Reads from a file the caller has opened and leaves it open.
void LatestList::Load(DWORD file)
{
    m_days.clear();
    const int count = static_cast<int>(RD_INT(kSection, u"date_count", 0, file));
    for (const auto& [i, key] : numberedKeys(kSection, u"date_", count, file)) {
        if (m_days.size() >= kMaxDays)
            break;
        const std::u16string date = shelfText(RD_STRING(kSection, key.c_str(), u"", file, false));
        Day day;
        // "2024_05_07" is read as 2024, 5 and 7. An entry without three numbers is skipped and
        // does not count towards kMaxDays.
        if (std::sscanf(compat::utf16ToUtf8(date).c_str(), "%d_%d_%d", &day.year, &day.month, &day.day) != 3)
            continue;
        // The key of a day, such as "date_0", is also the name of the section that holds its
        // items.
        const int items = static_cast<int>(RD_INT(key.c_str(), u"item_count", 0, file));
        for (const auto& [j, itemKey] : numberedKeys(key.c_str(), u"item_", items, file)) {
            std::u16string item = shelfText(RD_STRING(key.c_str(), itemKey.c_str(), u"", file, false));
            if (!item.empty())
                day.files.push_back(std::move(item));
        }
        m_days.push_back(std::move(day));
    }
}

bool LatestList::Save(const std::u16string& path) const
{
    const DWORD file = WR_BEGIN(path.c_str(), true);
    if (!file)
        return false;
    WR_INT(kSection, u"date_count", static_cast<int>(m_days.size()), file);
    for (std::size_t i = 0; i < m_days.size(); ++i) {
        const Day& day = m_days[i];
        // Day 0 is written twice over: the key "date_0" holds its date, and the section "date_0"
        // its files. Both are numbered from the front, so loading gives the same order back.
        const std::u16string key = u"date_" + compat::utf8ToUtf16(std::to_string(i));
        char date[64];
        std::snprintf(date, sizeof date, "%04d_%02d_%02d", day.year, day.month, day.day);
        WR_STRING(kSection, key.c_str(), compat::utf8ToUtf16(date).c_str(), file);
        WR_INT(key.c_str(), u"item_count", static_cast<int>(day.files.size()), file);
        for (std::size_t j = 0; j < day.files.size(); ++j) {
            const std::u16string itemKey = u"item_" + compat::utf8ToUtf16(std::to_string(j));
            WR_STRING(key.c_str(), itemKey.c_str(), day.files[j].c_str(), file);
        }
    }
    return WR_END(file) != FALSE;
}

// Gives the paths of the first day first, and also takes files that are gone out of the list,
// which is why it is not const. That change reaches the disk with the next Save.
std::vector<std::u16string> LatestList::Latest(std::size_t maximum)
{
    std::vector<std::u16string> out;
    for (auto& day : m_days) {
        for (auto it = day.files.begin(); it != day.files.end();) {
            std::error_code ec;
            // An error while asking, as from a drive that does not answer, keeps the entry; only a
            // clear "not there" removes it.
            if (!fs::exists(detail::ShelfPath(*it), ec) && !ec) {
                it = day.files.erase(it);
                continue;
            }
            // The loop goes on after maximum is reached, so the rest of the list is still cleared
            // of missing files.
            if (out.size() < maximum)
                out.push_back(*it);
            ++it;
        }
    }
    return out;
}

} // namespace mediashelf
