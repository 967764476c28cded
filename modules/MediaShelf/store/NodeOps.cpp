/*
 * Carries out changes to the album tree and keeps the store's folders and names in step with it.
 * Adding, deleting and renaming check the node's kind and parent first, ask through the callbacks
 * in NodeQuestions, and only then touch the tree or the disk. Importing to the root is redirected
 * to an album named after the day, which is made when it is not there. Moving a node changes the
 * tree alone, and searching picks the records to look through by the node's kind.
 */
#include "modules/MediaShelf/store/NodeOps.h"

#include "mediashelf_ids.h"
#include "modules/MediaShelf/TransferLog.h"
#include "modules/MediaShelf/dialogs/NameDialogs.h"
#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/ShelfPaths.h"

#include "compat/ui/CWinApp.h"
#include "compat/ui/UiStrings.h"
#include "datamodel/CFunDLLInfo.h"
#include "sdk/ModuleMessages.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace mediashelf {

namespace {

// A null text becomes an empty string, since building a string from a null pointer is undefined.
std::u16string nodeText(const CxString& text)
{
    const char16_t* p = text;
    return p ? std::u16string(p) : std::u16string();
}

// Needs a node with a parent. A parent holding A, N, B, where N holds x and y, ends up with A, B,
// x, y. N leaves the list but is not freed, and its own parent pointer stays.
void moveChildrenToParent(CFunItemInfo& node)
{
    CFunItemInfo* parent = node.m_pParent;
    std::vector<CFunItemInfo*> siblings;
    for (CFunItemInfo* sibling : ChildNodes(*parent)) {
        if (sibling != &node)
            siblings.push_back(sibling);
    }
    for (CFunItemInfo* child : ChildNodes(node)) {
        child->m_pParent = parent;
        siblings.push_back(child);
    }
    // Emptied before the parent's list is set, so no child stands in two lists.
    SetChildNodes(node, {});
    SetChildNodes(*parent, siblings);
}

} // namespace

void NameUserNode(CFunItemInfo& node, const std::u16string& givenName, const std::u16string& defaultName,
    const std::u16string& filter, void* data)
{
    node.m_strName = TrimName(givenName.empty() ? defaultName : givenName).c_str();
    node.m_strModuleText = filter.c_str();
    node.m_strInvalidChars = kRefusedNameChars;
    node.m_nNameLimit = static_cast<int>(kMaxNodeName);
    node.m_pData = data;
}

LRESULT AddNode(const StoreLayout& layout, CFunItemInfo& node, const NodeQuestions& ui)
{
    if (node.m_nKind == kNodeDirectory)
        return kAddKeepParent;
    // Albums and special nodes take no children; 0 tells the caller that nothing was added.
    if (!node.m_pParent || node.m_pParent->m_nKind == kNodeAlbum || node.m_pParent->m_nKind == kNodeSpecial)
        return 0;
    // A name waiting in m_strLast is used without asking. The user is asked once at most, and an
    // empty answer gives up the add.
    std::u16string name = TrimName(nodeText(node.m_strLast));
    if (name.empty() && ui.askName) {
        if (auto given = ui.askName(nodeText(node.m_strName)))
            name = TrimName(*given);
    }
    if (name.empty())
        return 0;
    // The waiting name is used up, so it cannot be taken for a new one later.
    node.m_strLast = u"";
    node.m_strName = name.c_str();
    // Nodes with FUNITEM_TREE_B keep their name even when a sibling has the same one.
    if (!(node.m_dwFlags & FUNITEM_TREE_B))
        MakeUniqueNodeName(node);
    const fs::path folder = detail::ShelfPath(GetNodeDataPath(layout, &node));
    std::error_code ec;
    // Creating the marker folder also creates the node's own folder above it.
    fs::create_directories(folder / detail::ShelfPath(layout.markerFolder), ec);
    WriteNodeName(layout, node);
    return kAddExpandParent;
}

LRESULT DeleteNode(
    const StoreLayout& layout, CFunItemInfo& node, const std::u16string& imageFilter, const NodeQuestions& ui)
{
    if (!node.m_pParent)
        return 0;
    // A directory node is taken out of the tree without a question, and no records or files are
    // touched.
    if (node.m_nKind == kNodeDirectory) {
        moveChildrenToParent(node);
        return kDeleteMovingChildren;
    }
    const std::u16string question
        = FillText(compat::ui::loadString(mediashelf::ids::kAskDeleteNode), nodeText(node.m_strName));
    // Without a confirm callback nothing is deleted.
    if (!ui.confirm || !ui.confirm(question))
        return 0;
    // The records go first, while the node still stands in the tree and its folder still exists.
    DeletePhotoRecords(layout, node, u"", imageFilter);
    moveChildrenToParent(node);
    // Only a folder that is one name inside the store root is ever removed.
    const std::u16string dir = nodeText(node.m_strDir);
    if (detail::IsSingleComponent(dir)) {
        std::error_code ec;
        fs::remove_all(detail::ShelfPath(GetNodeDataPath(layout, &node)), ec);
    }
    return kDeleteMovingChildren;
}

LRESULT RenameNode(
    const StoreLayout& layout, CFunItemInfo& node, const std::u16string& newName, const NodeQuestions& ui)
{
    if (node.m_nKind == kNodeDirectory || !node.m_pParent)
        return 0;
    const std::u16string name = TrimName(newName);
    if (name.empty() || name.find_first_of(kRefusedNameChars) != std::u16string::npos)
        return 0;
    // The host has already put the new name on the node itself: only the
    // siblings' names stand in its way, and the name is written either way.
    for (CFunItemInfo* sibling : ChildNodes(*node.m_pParent)) {
        // The comparison is exact, so names that differ only in case do not clash.
        if (sibling == &node || nodeText(sibling->m_strName) != name)
            continue;
        if (ui.tell)
            ui.tell(FillText(compat::ui::loadString(mediashelf::ids::kNameExists), name));
        return 0;
    }
    node.m_strName = name.c_str();
    WriteNodeName(layout, node);
    return 1;
}

CFunItemInfo* DatedImportAlbum(
    const StoreLayout& layout, CFunDLLInfo& descriptor, CFunItemInfo& root, int year, int month, int day, bool& made)
{
    made = false;
    char text[32];
    // Padding with zeros gives every month and day two digits (month 3, day 5 ends in 03-05), so
    // the names sort by day and the same day finds the same album again.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    const std::u16string name = compat::utf8ToUtf16(text);
    CFunItemInfo* node = root.FindItemByName(name.c_str(), 1);
    if (!node) {
        node = descriptor.NewFunItemInfo(&root, kNodeAlbum, name.c_str(), nullptr, nullptr, false);
        if (!node)
            return nullptr;
        // Lets AddNode take this name without asking the user for one. The new node is not in the
        // root's list yet; the caller has to add it when made is true.
        node->m_strLast = node->m_strName;
        made = true;
    }
    std::error_code ec;
    // Done for an album found as well as for a new one, so a folder that has gone missing is made
    // again before files arrive.
    fs::create_directories(
        detail::ShelfPath(GetNodeDataPath(layout, node)) / detail::ShelfPath(layout.markerFolder), ec);
    return node;
}

CFunItemInfo* TodaysImportAlbum(const StoreLayout& layout, CFunDLLInfo& descriptor, CFunItemInfo& root, bool& made)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The C library counts years from 1900 and months from 0, so a tm_mon of 2 is month 3.
    return DatedImportAlbum(layout, descriptor, root, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, made);
}

CFunItemInfo* ImportDestination(const StoreLayout& layout, CFunDLLInfo& descriptor, CFunItemInfo& node,
    const std::function<LRESULT(CFunItemInfo&)>& addHere)
{
    // Any node other than the root is its own destination.
    if (node.m_nKind != kNodeRoot)
        return &node;
    bool made = false;
    CFunItemInfo* target = TodaysImportAlbum(layout, descriptor, node, made);
    if (!target || !made)
        return target;
    // With a main window the new album is handed over by message, and SendMessage returns only
    // when it has been handled. Without one the album is put under the root here and addHere does
    // the rest; its 0 means there is no destination.
    if (CWnd* main = AfxGetMainWnd()) {
        main->SendMessage(modmsg::WM_ADD_TREE_ITEM, 1, reinterpret_cast<LPARAM>(target));
        return target;
    }
    node.m_Children.AddTail(target);
    return addHere(*target) == 0 ? nullptr : target;
}

// All checks come before the first change, so Ignored and NameTaken leave the tree as it was.
NodeDrop MoveDroppedNode(CFunItemInfo& target, CFunItemInfo& node, const std::function<void(CFunItemInfo&)>& announce)
{
    CFunItemInfo* parent = node.m_pParent;
    if (!parent || parent == &target || &node == &target)
        return NodeDrop::Ignored;
    // The parent pointer alone is not enough: the parent must also list the node, or there would
    // be nothing to take it out of.
    auto siblings = ChildNodes(*parent);
    if (std::find(siblings.begin(), siblings.end(), &node) == siblings.end())
        return NodeDrop::Ignored;
    // A node may not go under its own subtree: the tree would lose it.
    for (const CFunItemInfo* up = target.m_pParent; up; up = up->m_pParent)
        if (up == &node)
            return NodeDrop::Ignored;
    if (target.FindItemByName(node.m_strName, 1))
        return NodeDrop::NameTaken;
    // Taken out of the old list before it joins the new one, so it is never listed twice. The
    // announcement comes last, when the list and the parent pointer agree.
    std::erase(siblings, &node);
    SetChildNodes(*parent, siblings);
    node.m_pParent = &target;
    target.m_Children.AddTail(&node);
    if (announce)
        announce(node);
    return NodeDrop::Moved;
}

bool SearchNodeRecords(const StoreLayout& layout, const CFunItemInfo& root, const CFunItemInfo& node,
    const std::u16string& text, std::vector<std::u16string>& out)
{
    switch (node.m_nKind) {
    case kNodeRoot:
        // The root searches with an empty folder name, an album with its own.
        return SearchPhotoRecords(layout, root, text, u"", out);
    case kNodeAlbum:
        return SearchPhotoRecords(layout, root, text, nodeText(node.m_strDir), out);
    case kNodeFolder: {
        // Results are gathered aside and handed over at the end, so a child whose search fails
        // leaves out unchanged. A folder without children gives an empty list and true.
        std::vector<std::u16string> all;
        for (const CFunItemInfo* child : ChildNodes(node)) {
            std::vector<std::u16string> found;
            if (!SearchPhotoRecords(layout, root, text, nodeText(child->m_strDir), found))
                return false;
            all.insert(all.end(), found.begin(), found.end());
        }
        out = std::move(all);
        return true;
    }
    default:
        return false;
    }
}

} // namespace mediashelf
