// The album store as tables: the tree made from no profile, stored trees
// read back, names with numbered copies, damaged and hostile profiles, the
// purge of nodes whose folder went, link files, and the recent list.
#include "compat/win/TextCodec.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/Pictora/AlbumGlobals.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/store/SafeNames.h"
#include "sdk/ProfileFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace pictora;
using mediashelf::ChildNodes;

namespace {

struct NodeRow
{
    std::u16string name;
    std::u16string dir;
    DWORD flags;
    int image;
    int type;
};

std::u16string text(const CxString& s)
{
    return static_cast<const char16_t*>(s);
}

std::vector<NodeRow> rows(const CFunItemInfo& node)
{
    std::vector<NodeRow> out;
    for (const CFunItemInfo* child : ChildNodes(node))
        out.push_back(
            {text(child->m_strName), text(child->m_strDir), child->m_dwFlags, child->m_nImage, child->m_nKind});
    return out;
}

class AlbumStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        album() = AlbumGlobals{};
        InitAlbumGlobals();
        root = ToPath(album().layout.root);
    }

    std::unique_ptr<CAlbumFunDLLInfo> build()
    {
        auto descriptor = std::make_unique<CAlbumFunDLLInfo>(nullptr);
        album().descriptor = descriptor.get();
        descriptor->BuildPcTree();
        return descriptor;
    }

    // A node of the tree made as the views make them: linked, with its
    // data and marker folders.
    CFunItemInfo* addAlbum(CAlbumFunDLLInfo& d, CFunItemInfo* parent, const std::u16string& name, int kind = 1)
    {
        CFunItemInfo* node = d.NewFunItemInfo(parent, kind, name.c_str(), nullptr, nullptr, false);
        parent->m_Children.AddTail(node);
        fs::create_directories(ToPath(mediashelf::GetNodeDataPath(album().layout, node)) / "ALBUM.DB");
        return node;
    }

    fs::path root;
};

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
    EXPECT_FALSE(album().treeLoaded);
    const std::vector<NodeRow> expected = {
        {u"[Recently Added]", u"[FFF000].[A]", 0x01, 16, 3},
        {u"[My Favorite]", u"[FFF010].[A]", 0x91, 22, 1},
        {u"[Wallpaper]", u"[FFF020].[A]", 0x81, 22, 1},
        {u"[Downloads from Handset]", u"[FF0000].[F]", 0x41, 36, 2},
    };
    const auto got = rows(*d->GetPCItemInfo());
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
    EXPECT_EQ(album().downloadsNode, ChildNodes(*d->GetPCItemInfo())[3]);
    EXPECT_EQ(album().browseDir, album().photoDir);
    EXPECT_TRUE(fs::is_directory(root / "[FFF010].[A]" / "ALBUM.DB"));
}

TEST_F(AlbumStoreTest, AlbumsKeepTheirNamesAndOrderAcrossASave)
{
    {
        auto d = build();
        CFunItemInfo* pc = d->GetPCItemInfo();
        addAlbum(*d, pc, u"Holiday");
        addAlbum(*d, pc, u"Holiday");
        addAlbum(*d, pc, u" Holiday ");
        CFunItemInfo* folder = addAlbum(*d, pc, u"Trips", 2);
        addAlbum(*d, folder, u"Paris");
        album().browseDir = u"/pictures/last";
        d->SaveStore();
    }
    album() = AlbumGlobals{};
    InitAlbumGlobals();
    auto d = build();
    EXPECT_TRUE(album().treeLoaded);
    EXPECT_EQ(album().browseDir, u"/pictures/last");
    const auto got = rows(*d->GetPCItemInfo());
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
        goneDir = text(addAlbum(*d, pc, u"Gone")->m_strDir);
        d->SaveStore();
    }
    fs::remove_all(root / ToPath(goneDir) / "ALBUM.DB");
    fs::remove_all(root / "[FFF010].[A]");
    album() = AlbumGlobals{};
    InitAlbumGlobals();
    auto d = std::make_unique<CAlbumFunDLLInfo>(nullptr);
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
        std::function<void(const fs::path&)> write;
        bool loaded;
        std::size_t stored; // nodes beyond the four built-in ones
    };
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
        fs::remove(root / "PROFILE.INI");
        fs::create_directories(root / "1A.[A]" / "ALBUM.DB");
        fs::create_directories(root / "keep.[A]");
        c.write(root / "PROFILE.INI");
        album() = AlbumGlobals{};
        album().layout.root = FromPath(root);
        auto d = std::make_unique<CAlbumFunDLLInfo>(nullptr);
        d->BuildPcTree();
        EXPECT_EQ(album().treeLoaded, c.loaded);
        EXPECT_EQ(ChildNodes(*d->GetPCItemInfo()).size(), 4 + c.stored);
        // Nothing outside the store, and no folder the tree did not name, went.
        EXPECT_TRUE(fs::is_directory(root / "keep.[A]"));
        EXPECT_TRUE(fs::is_directory(root.parent_path()));
    }
}

TEST_F(AlbumStoreTest, LinkFilesResolveToTheirSource)
{
    const fs::path album = root / "9.[A]";
    fs::create_directories(album);
    const fs::path source = root.parent_path() / "elsewhere.jpg";
    std::ofstream(source) << "JPEGDATA";
    ASSERT_TRUE(mediashelf::SetTargetFileInfo(FromPath(album / "elsewhere.jpg"), FromPath(source)));
    std::ofstream(album / "plain.jpg") << "\xFF\xD8\xFF";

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
    EXPECT_EQ(time, 0);
    // A link never names itself.
    EXPECT_FALSE(mediashelf::SetTargetFileInfo(FromPath(album / "x.jpg"), FromPath(album / "x.jpg")));
}

TEST_F(AlbumStoreTest, TheRecentListKeepsTwoDaysNewestFirst)
{
    std::vector<fs::path> files;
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
    EXPECT_EQ(list.days()[0].day, 15);
    EXPECT_EQ(list.days()[1].day, 14);
    const std::u16string file = LatestListFile();
    ASSERT_TRUE(list.Save(file));

    mediashelf::LatestList read;
    ASSERT_TRUE(read.Load(file));
    fs::remove(files[2]);
    EXPECT_EQ(
        read.Latest(10), (std::vector<std::u16string>{FromPath(files[3]), FromPath(files[0]), FromPath(files[1])}));
    EXPECT_EQ(read.Latest(1).size(), 1u);
    const DWORD handle = RD_BEGIN(file.c_str(), true);
    EXPECT_EQ(text(RD_STRING(u"SECTION", u"date_0", u"", handle, false)), u"2026_12_15");
    EXPECT_EQ(RD_INT(u"date_1", u"item_count", 0, handle), 2u);
    RD_END(handle);
}
