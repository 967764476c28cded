// The album store as tables: the tree made from no profile, stored trees
// read back, names with numbered copies, damaged and hostile profiles, the
// purge of nodes whose folder went, link files, and the recent list.
#include "compat/win/TextCodec.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/store/SafeNames.h"
#include "modules/Pictora/tests/AlbumTestState.h"
#include "sdk/ProfileFile.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace pictora;
using mediashelf::ChildNodes;
using pictora::test::album;
using pictora::test::TestAlbumState;

namespace {

// A flat copy of one tree node, so that a test can compare names, folder texts, flags, image and
// kind as plain values.
struct NodeRow
{
    std::u16string name;
    std::u16string dir;
    DWORD flags;
    int image;
    int type;
};

// Copies the characters out, so the result stays valid after the node that held the string is
// gone.
std::u16string text(const CxString& s)
{
    return static_cast<const char16_t*>(s);
}

// Lists the direct children only, in the order the node holds them. A deeper level needs a second
// call on the child, as the test with Paris inside Trips does.
std::vector<NodeRow> rows(const CFunItemInfo& node)
{
    std::vector<NodeRow> out;
    for (const CFunItemInfo* child : ChildNodes(node))
        out.push_back(
            {text(child->m_strName), text(child->m_strDir), child->m_dwFlags, child->m_nImage, child->m_nKind});
    return out;
}

// The tests share the one state behind album(), so each starts from a fresh one. A test that reads
// a store back must reset that state itself between saving and building again.
class AlbumStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset comes first so that no tree, descriptor or browse folder of an earlier test is
        // left. The root is read from the layout only after InitAlbumState has run.
        album() = AlbumState{};
        InitAlbumState(album());
        root = ToPath(album().layout.root);
    }

    // The caller owns the descriptor while album() keeps a bare pointer to it, so the result must
    // be held for as long as the state uses it. The pointer is set before the tree is built.
    std::unique_ptr<CAlbumFunDLLInfo> build()
    {
        auto descriptor = std::make_unique<CAlbumFunDLLInfo>(nullptr, TestAlbumState());
        album().descriptor = descriptor.get();
        descriptor->BuildPcTree();
        return descriptor;
    }

    // A node of the tree made as the views make them: linked, with its
    // data and marker folders.
    CFunItemInfo* addAlbum(CAlbumFunDLLInfo& d, CFunItemInfo* parent, const std::u16string& name, int kind = 1)
    {
        // NewFunItemInfo does not link the node to its parent; the next line does.
        CFunItemInfo* node = d.NewFunItemInfo(parent, kind, name.c_str(), nullptr, nullptr, false);
        parent->m_Children.AddTail(node);
        // One call makes both the data folder and the ALBUM.DB folder inside it. Without the
        // marker the next build would purge the node, and a saved album would not come back.
        fs::create_directories(ToPath(mediashelf::GetNodeDataPath(album().layout, node)) / "ALBUM.DB");
        return node;
    }

    fs::path root;
};

// Writes a flat profile: entry i becomes SECTION_i directly below the root, and the stated count
// equals the number of entries. Folder texts and types go in unchecked, so a test can store values
// that the reader has to refuse.
void writeProfile(const fs::path& file, const std::vector<std::tuple<std::u16string, std::u16string, int>>& entries)
{
    const DWORD handle = WR_BEGIN(FromPath(file).c_str(), true);
    WR_INT(u"SECTION", u"child_node_count", static_cast<int>(entries.size()), handle);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::u16string section = u"SECTION_" + compat::utf8ToUtf16(std::to_string(i));
        WR_INT(section.c_str(), u"node_type", std::get<2>(entries[i]), handle);
        WR_STRING(section.c_str(), u"photo_dir", std::get<1>(entries[i]).c_str(), handle);
        WR_INT(section.c_str(), u"node_style", 0x16, handle);
    }
    WR_END(handle);
}

} // namespace

TEST_F(AlbumStoreTest, NoProfileGivesTheFourBuiltInNodes)
{
    auto d = build();
    // False means that no profile was found; the four nodes below come from the code alone.
    EXPECT_FALSE(album().treeLoaded);
    const std::vector<NodeRow> expected = {
        {u"[Recently Added]", u"[FFF000].[A]", 0x01, 16, 3},
        {u"[My Favorite]", u"[FFF010].[A]", 0x91, 22, 1},
        {u"[Wallpaper]", u"[FFF020].[A]", 0x81, 22, 1},
        {u"[Downloads from Handset]", u"[FF0000].[F]", 0x41, 36, 2},
    };
    const auto got = rows(*d->GetPCItemInfo());
    // Stops the test on a wrong count, since the loop indexes both lists with the same number.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].name, expected[i].name);
        EXPECT_EQ(got[i].dir, expected[i].dir);
        EXPECT_EQ(got[i].flags, expected[i].flags);
        EXPECT_EQ(got[i].image, expected[i].image);
        EXPECT_EQ(got[i].type, expected[i].type);
    }
    EXPECT_EQ(text(d->GetPCItemInfo()->m_strName), u"Photos");
    EXPECT_EQ(d->GetPCItemInfo()->m_dwFlags, 0x19u);
    // Compares pointers: the state must refer to the fourth child itself, not to a copy of it.
    EXPECT_EQ(album().downloadsNode, ChildNodes(*d->GetPCItemInfo())[3]);
    EXPECT_EQ(album().browseDir, album().photoDir);
    // Building also makes the folders of a built-in album on disk, marker included.
    EXPECT_TRUE(fs::is_directory(root / "[FFF010].[A]" / "ALBUM.DB"));
}

TEST_F(AlbumStoreTest, AlbumsKeepTheirNamesAndOrderAcrossASave)
{
    {
        // This descriptor is destroyed at the end of the block and the state is reset after it, so
        // the second tree can only come from the saved profile.
        auto d = build();
        CFunItemInfo* pc = d->GetPCItemInfo();
        // The three names meet in one parent. The first stays Holiday, the second becomes
        // Holiday(1), and the third loses its outer spaces, matches again and becomes Holiday(2).
        addAlbum(*d, pc, u"Holiday");
        addAlbum(*d, pc, u"Holiday");
        addAlbum(*d, pc, u" Holiday ");
        CFunItemInfo* folder = addAlbum(*d, pc, u"Trips", 2);
        addAlbum(*d, folder, u"Paris");
        album().browseDir = u"/pictures/last";
        d->SaveStore();
    }
    album() = AlbumState{};
    InitAlbumState(album());
    auto d = build();
    EXPECT_TRUE(album().treeLoaded);
    EXPECT_EQ(album().browseDir, u"/pictures/last");
    const auto got = rows(*d->GetPCItemInfo());
    // Four built-in nodes, Trips and three Holiday albums make eight. Paris is not among them
    // because it lies one level down.
    ASSERT_EQ(got.size(), 8u);
    // Built-ins, the folder, then the albums by folder text (made in order).
    EXPECT_EQ(got[4].name, u"Trips");
    EXPECT_EQ(got[4].flags, 0x0Au);
    EXPECT_EQ(got[5].name, u"Holiday");
    EXPECT_EQ(got[6].name, u"Holiday(1)");
    EXPECT_EQ(got[7].name, u"Holiday(2)");
    EXPECT_EQ(got[5].flags, 0x16u);
    const auto inFolder = rows(*ChildNodes(*d->GetPCItemInfo())[4]);
    ASSERT_EQ(inFolder.size(), 1u);
    EXPECT_EQ(inFolder[0].name, u"Paris");
}

TEST_F(AlbumStoreTest, ANodeWhoseFolderWentIsPurgedSystemNodesStay)
{
    std::u16string goneDir;
    {
        auto d = build();
        CFunItemInfo* pc = d->GetPCItemInfo();
        addAlbum(*d, pc, u"Kept");
        // The folder text is copied here because the node dies with its descriptor, while the name
        // is needed after the block.
        goneDir = text(addAlbum(*d, pc, u"Gone")->m_strDir);
        d->SaveStore();
    }
    // Only the marker goes, and the album's own folder stays. That is enough to have the node
    // purged, and the last check shows that the purge then removes the folder too.
    fs::remove_all(root / ToPath(goneDir) / "ALBUM.DB");
    // A built-in album loses its whole folder, yet its node must remain.
    fs::remove_all(root / "[FFF010].[A]");
    album() = AlbumState{};
    InitAlbumState(album());
    auto d = std::make_unique<CAlbumFunDLLInfo>(nullptr, TestAlbumState());
    d->BuildPcTree();
    std::vector<std::u16string> names;
    for (const auto& row : rows(*d->GetPCItemInfo()))
        names.push_back(row.name);
    EXPECT_EQ(names,
        (std::vector<std::u16string>{
            u"[Recently Added]", u"[My Favorite]", u"[Wallpaper]", u"[Downloads from Handset]", u"Kept"}));
    EXPECT_FALSE(fs::exists(root / ToPath(goneDir)));
}

TEST_F(AlbumStoreTest, DamagedAndHostileProfilesLoseNothing)
{
    struct Case
    {
        const char* name;
        // Puts the case's profile in place; the "missing" case writes nothing.
        std::function<void(const fs::path&)> write;
        bool loaded;
        std::size_t stored; // nodes beyond the four built-in ones
    };
    // A file that is no profile still counts as loaded but yields no nodes. Of the four hostile
    // entries two point out of the store and one has type 9 and no folder, so only 1A.[A] is kept:
    // 4 + 1 = 5 nodes.
    const std::vector<Case> cases = {
        {"missing", [](const fs::path&) {}, false, 0},
        {"not a profile", [](const fs::path& f) { std::ofstream(f) << "\x01\x02garbage\xff"; }, true, 0},
        {"hostile folder texts",
            [](const fs::path& f) {
                writeProfile(f, {{u"a", u"../../escape", 1}, {u"b", u"..", 1}, {u"c", u"1A.[A]", 1}, {u"d", u"x", 9}});
            },
            true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file of the case before must go first, or "missing" would find a profile.
        fs::remove(root / "PROFILE.INI");
        // Gives the one acceptable entry its marker, so it survives the purge. In the first two
        // cases the folder is there too but no profile names it, and it must not turn up in the
        // tree.
        fs::create_directories(root / "1A.[A]" / "ALBUM.DB");
        fs::create_directories(root / "keep.[A]");
        c.write(root / "PROFILE.INI");
        album() = AlbumState{};
        album().layout.root = FromPath(root);
        auto d = std::make_unique<CAlbumFunDLLInfo>(nullptr, TestAlbumState());
        d->BuildPcTree();
        EXPECT_EQ(album().treeLoaded, c.loaded);
        EXPECT_EQ(ChildNodes(*d->GetPCItemInfo()).size(), 4 + c.stored);
        // Nothing outside the store, and no folder the tree did not name, went.
        EXPECT_TRUE(fs::is_directory(root / "keep.[A]"));
        // The parent is what the folder text ".." would lead to if it were followed and purged.
        EXPECT_TRUE(fs::is_directory(root.parent_path()));
    }
}

TEST_F(AlbumStoreTest, LinkFilesResolveToTheirSource)
{
    // This local hides the album() function for the rest of the test.
    const fs::path album = root / "9.[A]";
    fs::create_directories(album);
    const fs::path source = root.parent_path() / "elsewhere.jpg";
    std::ofstream(source) << "JPEGDATA";
    ASSERT_TRUE(mediashelf::SetTargetFileInfo(FromPath(album / "elsewhere.jpg"), FromPath(source)));
    // Begins with the bytes of a real JPEG, so it must be taken for a picture and not for a link.
    std::ofstream(album / "plain.jpg") << "\xFF\xD8\xFF";

    // Folder and name go in as the link's place and come out as the source's. Both files have the
    // same name here, so only the folder changes.
    std::u16string folder = FromPath(album), name = u"elsewhere.jpg";
    std::int64_t time = 0;
    EXPECT_TRUE(mediashelf::GetTargetFileInfo(folder, name, &time));
    EXPECT_EQ(folder, FromPath(root.parent_path()));
    EXPECT_EQ(name, u"elsewhere.jpg");
    EXPECT_NE(time, 0);

    folder = FromPath(album);
    name = u"plain.jpg";
    EXPECT_FALSE(mediashelf::GetTargetFileInfo(folder, name, &time));
    EXPECT_EQ(name, u"plain.jpg");
    folder.clear();
    EXPECT_FALSE(mediashelf::GetTargetFileInfo(folder, name, &time));
    // The first call left a time other than zero, so a failed call must have cleared it.
    EXPECT_EQ(time, 0);
    // A link never names itself.
    EXPECT_FALSE(mediashelf::SetTargetFileInfo(FromPath(album / "x.jpg"), FromPath(album / "x.jpg")));
}

TEST_F(AlbumStoreTest, TheRecentListKeepsTwoDaysNewestFirst)
{
    std::vector<fs::path> files;
    // The files have to exist, because Latest leaves out those that are gone.
    for (int i = 0; i < 4; ++i) {
        files.push_back(root / ("p" + std::to_string(i) + ".jpg"));
        std::ofstream(files.back()) << i;
    }
    mediashelf::LatestList list;
    list.Add(2026, 12, 13, FromPath(files[0]));
    list.Add(2026, 12, 14, FromPath(files[1]));
    list.Add(2026, 12, 14, FromPath(files[0])); // moves to the newest day
    list.Add(2026, 12, 15, FromPath(files[2])); // the third day drops the oldest
    list.Add(2026, 12, 15, FromPath(files[3]));
    ASSERT_EQ(list.days().size(), 2u);
    // The newest day comes first. Day 13 was dropped when day 15 arrived.
    EXPECT_EQ(list.days()[0].day, 15);
    EXPECT_EQ(list.days()[1].day, 14);
    const std::u16string file = LatestListFile(album());
    ASSERT_TRUE(list.Save(file));

    mediashelf::LatestList read;
    ASSERT_TRUE(read.Load(file));
    // Removed after loading, so the list still holds this path and the check has to happen when
    // Latest is asked.
    fs::remove(files[2]);
    // Within a day the file added last comes first: day 15 gives files 3 and 2, day 14 gives files
    // 0 and 1. With file 2 gone, 3, 0, 1 remain.
    EXPECT_EQ(
        read.Latest(10), (std::vector<std::u16string>{FromPath(files[3]), FromPath(files[0]), FromPath(files[1])}));
    EXPECT_EQ(read.Latest(1).size(), 1u);
    // Checks the stored form: date_0 in SECTION holds the day as text, and the section named
    // date_1 holds the files of the second day.
    const DWORD handle = RD_BEGIN(file.c_str(), true);
    EXPECT_EQ(text(RD_STRING(u"SECTION", u"date_0", u"", handle, false)), u"2026_12_15");
    EXPECT_EQ(RD_INT(u"date_1", u"item_count", 0, handle), 2u);
    RD_END(handle);
}

namespace {

// Lines of a profile written by hand, as a damaged or hostile file has them.
struct HandProfile
{
    std::string text;
    // Counts key lines, not section lines. Tests use it as the upper limit for how many keys a
    // read may examine.
    std::size_t keys = 0;

    void section(const std::string& name) { text += "[" + name + "]\r\n"; }
    void key(const std::string& name, const std::string& value)
    {
        text += name + "=" + value + "\r\n";
        ++keys;
    }
    // Adds three keys. The child count is whatever the test states and need not match the sections
    // that follow.
    void node(const std::string& name, const std::string& dir, int children)
    {
        section(name);
        key("node_type", "1");
        key("photo_dir", dir);
        key("child_node_count", std::to_string(children));
    }
    // Binary mode keeps the line ends as written; text mode on Windows would add a second carriage
    // return.
    void write(const fs::path& file) const { std::ofstream(file, std::ios::binary) << text; }
};

// Like rows, but with the folder texts alone, which tell the nodes apart in profiles that store no
// names.
std::vector<std::u16string> dirs(const CFunItemInfo& node)
{
    std::vector<std::u16string> out;
    for (const CFunItemInfo* child : ChildNodes(node))
        out.push_back(text(child->m_strDir));
    return out;
}

} // namespace

// Every node may claim 100,000 children: only the sections the file holds
// are read, numbered below the count, and reading them adds no section.
TEST_F(AlbumStoreTest, StatedChildCountsReadOnlyTheSectionsTheFileHolds)
{
    HandProfile p;
    p.section("SECTION");
    // With this count the valid numbers are 0 to 99999, so SECTION_99999 is read and
    // SECTION_100000 is not.
    p.key("child_node_count", "100000");
    p.node("SECTION_0", "a.[A]", 100000);
    // Child 5 exists while 0 to 4 do not; a gap must not end the search.
    p.node("SECTION_0_5", "a5.[A]", 100000);
    p.node("SECTION_1", "b.[A]", 100000);
    p.node("SECTION_1_0", "b0.[A]", 0);
    p.node("SECTION_2", "d.[A]", 1);
    p.node("SECTION_2_0", "d0.[A]", 0);
    p.node("SECTION_2_3", "past-the-count.[A]", 0);
    p.node("SECTION_99999", "c.[A]", 100000);
    p.node("SECTION_100000", "past-the-count.[A]", 0);
    // Only the plain decimal form names a child: neither a leading zero nor a minus sign is
    // accepted.
    p.node("SECTION_01", "not-a-number.[A]", 0);
    p.node("SECTION_-1", "not-a-number.[A]", 0);
    // These lie below SECTION_2_0, which states no children, so none may be read although each
    // claims 100,000 of its own.
    for (int i = 0; i < 20; ++i)
        p.node("SECTION_2_0_" + std::to_string(i * 7919), "deep" + std::to_string(i) + ".[A]", 100000);
    const fs::path file = root / "PROFILE.INI";
    p.write(file);

    const DWORD handle = RD_BEGIN(FromPath(file).c_str(), true);
    ASSERT_NE(handle, 0u);
    // Taken before loading, to be compared afterwards: looking up a section that is absent must
    // not create it.
    const auto sections = RD_SECTIONS(handle);
    CAlbumFunDLLInfo descriptor(nullptr, TestAlbumState());
    CFunItemInfo tree(&descriptor, nullptr);
    std::u16string browse;
    // Loads the profile alone, without the built-in nodes and without the purge, so the folders
    // named here need not exist on disk.
    ASSERT_TRUE(mediashelf::LoadProfileTree(album().layout, descriptor, tree, browse, handle));
    EXPECT_EQ(RD_SECTIONS(handle), sections);
    // The file has 94 keys: one in SECTION and three for each of 31 nodes. Trying every stated
    // child number would go far beyond that.
    EXPECT_LE(RD_EXAMINED(handle), p.keys);
    RD_END(handle);

    // The order follows the section numbers, not the folder texts: d is number 2 and c is number
    // 99999.
    EXPECT_EQ(dirs(tree), (std::vector<std::u16string>{u"a.[A]", u"b.[A]", u"d.[A]", u"c.[A]"}));
    const auto top = ChildNodes(tree);
    EXPECT_EQ(dirs(*top[0]), std::vector<std::u16string>{u"a5.[A]"});
    EXPECT_EQ(dirs(*top[1]), std::vector<std::u16string>{u"b0.[A]"});
    ASSERT_EQ(dirs(*top[2]), std::vector<std::u16string>{u"d0.[A]"});
    EXPECT_EQ(ChildNodes(*ChildNodes(*top[2])[0]).size(), 0u) << "d0 counts no children";
}

// A recent list that states a day count and file counts it does not hold
// reads what it holds: the first two days that parse, each with its
// numbered files below the count.
TEST_F(AlbumStoreTest, TheRecentListReadsOnlyTheDaysAndFilesTheFileHolds)
{
    HandProfile p;
    p.section("SECTION");
    // The largest 32-bit int, so date_2147483646 is still below the count and date_2147483647 is
    // not.
    p.key("date_count", "2147483647");
    // Filler that makes repeated scans costly: searching all keys anew for each number would break
    // the limit checked below.
    for (int i = 0; i < 2000; ++i)
        p.key("junk_" + std::to_string(i), "x");
    // A day that does not parse is skipped and does not use up one of the two places, so 99998 and
    // 100000 fill them and the valid date_2147483646 comes too late.
    p.key("date_3", "not a date");
    p.key("date_99998", "2026_12_15");
    p.key("date_100000", "2026_12_14");
    p.key("date_2147483646", "2026_12_13");
    p.key("date_2147483647", "2026_12_12");
    p.section("date_99998");
    // Items 0 to 99999 count. Item 5 is empty and is left out, item 99999 is kept, and item 100000
    // is past the end.
    p.key("item_count", "100000");
    for (int i = 0; i < 2000; ++i)
        p.key("junk_" + std::to_string(i), "x");
    p.key("item_0", "/first.jpg");
    p.key("item_5", "");
    p.key("item_99999", "/last.jpg");
    p.key("item_100000", "/past-the-count.jpg");
    p.section("date_100000");
    p.key("item_count", "1");
    p.key("item_0", "/only.jpg");
    const fs::path file = ToPath(LatestListFile(album()));
    p.write(file);

    const DWORD handle = RD_BEGIN(FromPath(file).c_str(), true);
    ASSERT_NE(handle, 0u);
    mediashelf::LatestList list;
    // This form of Load reads from an open handle and leaves it open, so the examined count can
    // still be asked before RD_END.
    list.Load(handle);
    EXPECT_LE(RD_EXAMINED(handle), p.keys);
    RD_END(handle);
    ASSERT_EQ(list.days().size(), 2u);
    EXPECT_EQ(list.days()[0].day, 15);
    // The paths do not exist on disk, yet they are listed, because loading does not look for the
    // files.
    EXPECT_EQ(list.days()[0].files, (std::deque<std::u16string>{u"/first.jpg", u"/last.jpg"}));
    EXPECT_EQ(list.days()[1].day, 14);
    EXPECT_EQ(list.days()[1].files, std::deque<std::u16string>{u"/only.jpg"});
}
