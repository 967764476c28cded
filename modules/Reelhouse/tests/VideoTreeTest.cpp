// The video store's PC tree: the nodes the descriptor makes (a table), the
// built-in nodes at the head after a start, playlists kept across a restart,
// and provider nodes never read back from the stored tree.
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/Reelhouse/tests/ReelhouseTestCaps.h"
#include "modules/Reelhouse/tests/VideoTestState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace reelhouse;
using reelhouse::test::TestVideoState;
using reelhouse::test::video;

namespace {

// A null string pointer becomes an empty string, because building a std::u16string from null is
// undefined.
std::u16string text(const CxString& value)
{
    const char16_t* p = value;
    return p ? p : u"";
}

// Lists the children's m_strDir in tree order, so a comparison checks the order of the nodes as
// well as which are there.
std::vector<std::u16string> childDirs(const CFunItemInfo& node)
{
    std::vector<std::u16string> dirs;
    for (CFunItemInfo* child : mediashelf::ChildNodes(node))
        dirs.push_back(text(child->m_strDir));
    return dirs;
}

} // namespace

// The cases build on each other, because each new node is added to the tree before the next is
// made. The second unnamed playlist becomes Video(1) only because the first already took the name
// Video, so the rows cannot be reordered freely.
TEST(VideoTree, NodesTheDescriptorMakes)
{
    auto descriptor = test::OpenTestVideoStore();
    CFunItemInfo& root = *descriptor->GetPCItemInfo();
    CFunItemInfo* downloads = video().downloadsNode;
    ASSERT_NE(downloads, nullptr);
    const struct
    {
        const char* name;
        CFunItemInfo* parent;
        int type;
        const char16_t* givenName;
        bool flag;
        // For type 1 the parent and the flag decide the outcome: 0x16 under the root, 0x40 under
        // the downloads node, and 0x41 there when the flag is set, which also changes the image
        // from 42 to 40.
        DWORD flags;
        int image;
        std::u16string shownName;
    } cases[] = {
        {"playlist", &root, 1, nullptr, false, 0x16, 42, u"Video"},
        {"second playlist of that name", &root, 1, nullptr, false, 0x16, 42, u"Video(1)"},
        {"playlist in the downloads folder, flagged", downloads, 1, u"Camera", true, 0x41, 40, u"Camera"},
        {"playlist in the downloads folder", downloads, 1, u"Movies", false, 0x40, 42, u"Movies"},
        {"folder", &root, 2, nullptr, false, 0x0A, 12, u"Folder"},
        {"provider", &root, 5, nullptr, false, 0x01, 40, u"[WebDownload]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFunItemInfo* node = descriptor->NewFunItemInfo(c.parent, c.type, c.givenName, nullptr, nullptr, c.flag);
        ASSERT_NE(node, nullptr);
        // The descriptor only makes the node; the caller has to hang it under its parent.
        c.parent->m_Children.AddTail(node);
        EXPECT_EQ(node->m_dwFlags, c.flags);
        EXPECT_EQ(node->m_nImage, c.image);
        EXPECT_EQ(text(node->m_strName), c.shownName);
        if (c.type != 5) {
            EXPECT_EQ(text(node->m_strModuleText), u"*.mp4;*.3gp;*.avi;*.mpg;*.mpeg;*.wmv");
            // The sidebar's edit keeps a new name to the store's rules.
            EXPECT_EQ(text(node->m_strInvalidChars), u"\\:/*?\"<>|");
            EXPECT_EQ(node->m_nNameLimit, 35);
        }
    }
    // A type the descriptor does not make, here 3, gives null and not a default node.
    EXPECT_EQ(descriptor->NewFunItemInfo(&root, 3, nullptr, nullptr, nullptr, false), nullptr);
}

TEST(VideoTree, ARestartKeepsPlaylistsAndPutsTheBuiltInNodesFirst)
{
    {
        auto descriptor = test::OpenTestVideoStore();
        CFunItemInfo& root = *descriptor->GetPCItemInfo();
        // A fresh store already has its two built-in nodes, in this order, so anything added by
        // the test starts at index 2.
        EXPECT_EQ(childDirs(root), (std::vector<std::u16string>{u"[FFF010].[V]", u"[FF0000].[F]"}));
        EXPECT_EQ(static_cast<CFunItemInfo*>(root.m_Children.GetItem(0))->m_dwFlags, 0x91u);
        EXPECT_EQ(text(static_cast<CFunItemInfo*>(root.m_Children.GetItem(0))->m_strName), u"[My Videos]");
        EXPECT_EQ(text(video().downloadsNode->m_strName), u"[Downloads from Handset]");

        CFunItemInfo* playlist = descriptor->NewFunItemInfo(&root, 1, u"Holiday", nullptr, nullptr, false);
        root.m_Children.AddTail(playlist);
        std::filesystem::create_directories(
            mediashelf::ToPath(mediashelf::GetNodeDataPath(video().layout, playlist)) / "VIDEO.DB");
        // Added only to be dropped: the tree now has four children, and three are expected after
        // the restart.
        root.m_Children.AddTail(descriptor->NewFunItemInfo(&root, 5, nullptr, nullptr, nullptr, false));
        // The descriptor writes the tree when it goes, as at the host's end.
    }
    // The second store is opened after the block above has destroyed the first descriptor, since
    // that is when the tree is written. Opening it earlier would read a tree without the playlist.
    auto descriptor = test::OpenTestVideoStore();
    CFunItemInfo& root = *descriptor->GetPCItemInfo();
    // Asserted because index 2 is read next: two built-in nodes, then Holiday.
    ASSERT_EQ(root.m_Children.GetCount(), 3);
    EXPECT_EQ(text(static_cast<CFunItemInfo*>(root.m_Children.GetItem(2))->m_strName), u"Holiday");
    // The stored provider node is not read back.
    for (CFunItemInfo* child : mediashelf::ChildNodes(root))
        EXPECT_NE(child->m_nKind, CVideoFunDLLInfo::kNodeProvider);
}

// Covers which files become nodes and in what order. Three, Two and One come out in reverse file
// order ahead of the built-in nodes; the fourth file has no url and makes no node, and the fifth
// is past the limit.
TEST(VideoTree, ProvidersComeFromTheFirstFourFilesLastListedFirst)
{
    const auto folder = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "ContentProvider";
    std::filesystem::create_directories(folder / "two");
    std::filesystem::create_directories(folder / "three");
    const struct
    {
        const char* file;
        const char* text;
    } files[] = {
        {"1.ini", "[Video]\nname=One\nurl=https://one.example\nuid=one\n"},
        {"2.ini", "[Video]\nname=Two\nurl=https://two.example\nuid=two\n"},
        {"3.ini", "[Video]\nname=Three\nurl=https://three.example\nuid=three\n"},
        {"4.ini", "[Video]\nname=No address\nuid=four\n"},
        {"5.ini", "[Video]\nname=Fifth\nurl=https://five.example\n"},
        {"two/0.bin", "icon"},
        {"two/1.bin", "icon"},
        {"three/0.bin", "only one of the pair"},
    };
    // The files are written before the store is opened, because the provider folder is handed over
    // in that call and the tree is checked straight after it.
    for (const auto& f : files)
        std::ofstream(folder / f.file) << f.text;

    auto descriptor = test::OpenTestVideoStore(folder);
    CFunItemInfo& root = *descriptor->GetPCItemInfo();
    std::vector<std::u16string> names;
    for (CFunItemInfo* child : mediashelf::ChildNodes(root))
        names.push_back(text(child->m_strName));
    EXPECT_EQ(
        names, (std::vector<std::u16string>{u"Three", u"Two", u"One", u"[My Videos]", u"[Downloads from Handset]"}));
    auto* two = static_cast<CFunItemInfo*>(root.m_Children.GetItem(1));
    EXPECT_EQ(two->m_nKind, CVideoFunDLLInfo::kNodeProvider);
    // The node points at the state's own provider entry, not at a copy. The table keeps file order
    // while the tree reverses it, so One, Two and Three sit at 0, 1, 2 in the table and at 2, 1, 0
    // in the tree; only Two has index 1 in both.
    EXPECT_EQ(two->m_pData, &video().providers[1]);
    // Both 0.bin and 1.bin exist in the folder named after this provider's uid, so the first of
    // them becomes the node's image.
    EXPECT_EQ(text(two->m_strImageFile), (folder / "two" / "0.bin").u16string());
    // An incomplete icon pair leaves the default images.
    auto* three = static_cast<CFunItemInfo*>(root.m_Children.GetItem(0));
    EXPECT_TRUE(text(three->m_strImageFile).empty());
    EXPECT_EQ(three->m_nImage, 40);
    // The file without an address fills its entry, the fifth is not read.
    EXPECT_EQ(video().providers[3].name, u"No address");
    EXPECT_TRUE(video().providers[3].url.empty());
}
