// The module's entry and descriptor as the host sees them: menus, buttons,
// the sidebar trees built from the library and the providers, new node names,
// and what drops of files and playlists do.
#include "compat/commonry/CommonryState.h"
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Tunewick/CMusicFunDLLInfo.h"
#include "modules/Tunewick/MusicItemKinds.h"
#include "modules/Tunewick/TunewickModule.h"
#include "modules/Tunewick/tests/TunewickTestSupport.h"
#include "modules/Tunewick/view/MusicViewLayout.h"
#include "sdk/CxStringList.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"

#include <fstream>

// Loads the module through its exported entry and checks the descriptor that comes back, along
// with the node tree and the library records behind it. The fixture provides a skin and an open
// database first, because the entry needs both. Sidebar nodes and library entries are separate
// things: cases that drop something create the node, append it to its parent and create the
// matching record, whose key joins folder and name, as in "Work\Rock". Drops are then expected to
// keep both sides in step, also when the store refuses a write.
extern "C" CFunDLLInfo* InitFunDLLModule(HINSTANCE module);

namespace tunewick::test {
namespace {

// Gives null when no node has the name, which the refused move relies on to show that nothing
// arrived in the target folder.
CFunItemInfo* child(const CFunItemInfo& node, const std::u16string& name)
{
    return node.FindItemByName(name.c_str(), 1);
}

class DescriptorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // VERDIGO_ROOT must be set, since a path cannot be built from the null that getenv returns
        // otherwise.
        m_root = std::filesystem::path(std::getenv("VERDIGO_ROOT"));
        // The skin has to be in place before load(), which yields no descriptor without it.
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr);
        // The module opens its library under the application data folder.
        ASSERT_TRUE(GetAppDB()->Init((m_root / "appdb22").u16string().c_str()));
    }
    void TearDown() override { GetAppDB()->Cleanup(); }

    // The entry hands over a raw pointer that the caller owns; a null result simply becomes an
    // empty unique_ptr.
    std::unique_ptr<CFunDLLInfo> load() { return std::unique_ptr<CFunDLLInfo>(InitFunDLLModule(nullptr)); }

    std::filesystem::path m_root;
};

TEST_F(DescriptorTest, EntryFillsTheDescriptor)
{
    auto info = load();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_strLibrary, CxString(u"Tunewick"));
    EXPECT_EQ(info->m_strFunName, CxString(u"Melody"));
    EXPECT_EQ(info->m_nResID, 12);
    EXPECT_TRUE(info->IsShowSearchWnd());
    EXPECT_EQ(info->GetFileMenuID(), 8008u);
    EXPECT_EQ(info->GetEditMenuID(), 8031u);
    EXPECT_EQ(info->GetOptionMenuID(), 8015u);
    // The sidebar menu depends on the node last set for the popup: 8019 while there is none, 8017
    // once the PC root is set below.
    EXPECT_EQ(info->GetSideBarMenuID(), 8019u) << "no context node";
    info->SetPopupItemInfo(&info->m_PCRoot);
    info->SetCurItemInfo(&info->m_PCRoot);
    EXPECT_EQ(info->GetSideBarMenuID(), 8017u);
    EXPECT_EQ(info->GetFuncBtns(), 0x040401B6u) << "no melody kinds on the phone";
    EXPECT_EQ(info->CallExtFunc(CxString(u"Other"), 0x10, nullptr), 0);

    const CFunItemInfo& pc = info->m_PCRoot;
    EXPECT_EQ(pc.m_strName, CxString(u"Music"));
    EXPECT_EQ(pc.m_nKind, MIT_LIBRARY);
    EXPECT_EQ(pc.m_dwFlags, 0x19u);
    EXPECT_EQ(pc.m_strModuleText, CxString(u"*.mp3;*.m4a;*.mid;*.midi;*.3gp;*.ogg;*.wav;*.aac;*.mp4;*.wma"));
    EXPECT_EQ(childNames(pc),
        (std::vector<std::u16string>{u"[Recently Added]", u"[Recently Listened]", u"[Most Listened]", u"[Ringtone]"}))
        << "no store: the fixed nodes only";
    EXPECT_EQ(info->m_HSRoot.m_nKind, MIT_HANDSET);
    EXPECT_EQ(info->m_HSRoot.m_dwUniqueID, 0xFFFFFFFFu);
}

TEST_F(DescriptorTest, ASkinWithoutTheLayoutConstantsKeepsTheModuleOutAndTheHostRunning)
{
    const HINSTANCE skin = g_hSkinInstance;
    g_hSkinInstance = nullptr;
    // An EXPECT and not an ASSERT, because returning early would skip putting the global skin
    // handle back.
    EXPECT_EQ(load(), nullptr);
    g_hSkinInstance = skin;
    EXPECT_NE(load(), nullptr);
    EXPECT_GT(ModuleSkinMetrics().btnW, 0) << "the function button's place came from the skin";
}

TEST_F(DescriptorTest, StoredPlaylistsAndFoldersBecomeNodes)
{
    CMusicDB& library = MusicLibrary();
    // The library is filled before load() because the entry builds the sidebar nodes from what is
    // stored at that moment.
    library.SetStore(GetAppDB());
    library.Prepare(std::filesystem::path(std::u16string(g_szAppDataPath)) / "music");
    // "Music\Rock" and the bare "Rock" give a single node named Rock under the root, while
    // "Work\Rock" gets its own node inside Work: names need to differ only within one parent.
    library.CreatePlaylist(u"Music\\Rock");
    library.CreatePlaylist(u"Rock");
    library.CreateFolder(u"Work");
    library.CreatePlaylist(u"Work\\Rock");
    library.AddToFolder(u"Work\\Rock", u"Work");

    auto info = load();
    const CFunItemInfo& pc = info->m_PCRoot;
    EXPECT_EQ(childNames(pc),
        (std::vector<std::u16string>{
            u"[Recently Added]", u"[Recently Listened]", u"[Most Listened]", u"[Ringtone]", u"Rock", u"Work"}));
    const CFunItemInfo* work = child(pc, u"Work");
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->m_nKind, MIT_FOLDER);
    EXPECT_EQ(work->m_dwFlags, 0x0Au);
    EXPECT_EQ(childNames(*work), (std::vector<std::u16string>{u"Rock"}));
    const CFunItemInfo* rock = child(pc, u"Rock");
    EXPECT_EQ(rock->m_nKind, MIT_PLAYLIST);
    EXPECT_EQ(rock->m_dwFlags, 0x16u);
    EXPECT_EQ(rock->m_nNameLimit, 35);
    // These are the nine characters Windows forbids in file names. The backslash matters here as
    // well, since it separates folder and playlist in the library's keys.
    EXPECT_EQ(rock->m_strInvalidChars, CxString(u"\\:/*?\"<>|"));
}

TEST_F(DescriptorTest, NewNodesTakeTheFirstFreeName)
{
    auto info = load();
    CFunItemInfo& pc = info->m_PCRoot;
    // NewFunItemInfo does not attach the node. Appending it to the parent is what makes its name
    // count as taken for the next call.
    auto add = [&](CFunItemInfo& parent, int kind, const char16_t* name) {
        CFunItemInfo* node = info->NewFunItemInfo(&parent, kind, name, nullptr, nullptr, false);
        parent.m_Children.AddTail(node);
        return std::u16string(static_cast<const char16_t*>(node->m_strName));
    };
    // A playlist made directly under the root ignores the name passed in, whereas folders and
    // playlists inside a folder use theirs.
    EXPECT_EQ(add(pc, MIT_PLAYLIST, u"ignored"), u"Playlist");
    EXPECT_EQ(add(pc, MIT_PLAYLIST, nullptr), u"Playlist(1)");
    EXPECT_EQ(add(pc, 0x77, nullptr), u"Playlist(2)") << "any other kind under the root is a playlist";
    // Playlist(2) stays while Playlist(1) goes, so the next name fills the gap instead of
    // continuing with Playlist(3).
    ASSERT_TRUE(pc.DeleteItem(child(pc, u"Playlist(1)")->m_dwUniqueID));
    EXPECT_EQ(add(pc, MIT_PLAYLIST, nullptr), u"Playlist(1)") << "a freed name is taken again";
    // An empty name falls back to "Folder"; asking for that same name next gives "Folder(1)".
    EXPECT_EQ(add(pc, MIT_FOLDER, u""), u"Folder");
    EXPECT_EQ(add(pc, MIT_FOLDER, u"Folder"), u"Folder(1)");
    CFunItemInfo* folder = child(pc, u"Folder");
    // Kind 0 inside a folder becomes a playlist, as the last check of this case confirms.
    EXPECT_EQ(add(*folder, 0, u"Jazz"), u"Jazz");
    EXPECT_EQ(add(*folder, 0, u"Jazz"), u"Jazz(1)");
    EXPECT_EQ(child(*folder, u"Jazz")->m_nKind, MIT_PLAYLIST);
}

TEST_F(DescriptorTest, ProvidersComeFromTheFirstFourFiles)
{
    const auto folder = m_root / "ContentProvider";
    std::filesystem::create_directories(folder / "shop");
    auto write = [&](const char* file, const std::string& body) { std::ofstream(folder / file) << body; };
    // Without a url this file gets no node, yet it still uses one of the four places. Files a to d
    // are therefore read, three of them become nodes, and e.ini is left out.
    write("a.ini", "[Music]\nname=No address\nuid=x\n");
    // The blanks around the name are there to be trimmed: the node is expected as "Shop".
    write("b.ini", "[Music]\nname = Shop \nurl=shop.example\nuid=shop\n");
    // Followed as a path, this uid would lead out of the provider folder, so the provider keeps
    // its node but gets no image.
    write("c.ini", "[Music]\nname=Escape\nurl=u\nuid=../..\n");
    write("d.ini", "[Music]\nname=Fourth\nurl=u\n");
    write("e.ini", "[Music]\nname=Fifth\nurl=u\n");
    // With two images in the folder, the provider is expected to take 0.bin.
    std::ofstream(folder / "shop" / "0.bin") << "x";
    std::ofstream(folder / "shop" / "1.bin") << "x";

    CFunDLLInfo owner(nullptr, 1, u"T", u"T");
    ReadContentProviders(folder, &owner.m_PCRoot);
    EXPECT_EQ(childNames(owner.m_PCRoot), (std::vector<std::u16string>{u"Shop", u"Escape", u"Fourth"}));
    const CFunItemInfo* shop = child(owner.m_PCRoot, u"Shop");
    EXPECT_EQ(shop->m_nKind, 0x02000000) << "the file's place in the listing is the index";
    EXPECT_EQ(
        std::u16string(static_cast<const char16_t*>(shop->m_strImageFile)), (folder / "shop" / "0.bin").u16string());
    EXPECT_TRUE(child(owner.m_PCRoot, u"Escape")->m_strImageFile.IsEmpty()) << "a uid is one folder name";
    // The provider without a url keeps slot 0 of the list, which is why Shop is found at slot 1
    // although it is the first node.
    EXPECT_EQ(ContentProviders()[0].name, u"No address");
    EXPECT_EQ(ContentProviders()[1].url, u"shop.example");
}

TEST_F(DescriptorTest, DroppedFilesAreImportedOnceAndListed)
{
    auto info = load();
    auto* music = static_cast<CMusicFunDLLInfo*>(info.get());
    std::vector<std::u16string> imported;
    // Replaces the real import, so the paths need not exist. It must add the tracks itself,
    // because the second drop looks them up in the library to decide what is new.
    music->importFiles = [&](const std::vector<std::u16string>& paths) {
        imported = paths;
        for (const auto& path : paths) {
            CMusicTrack track;
            track.pId = track.pName = path;
            track.tImportTime = 1700000000;
            MusicLibrary().AddTrack(track, nullptr);
        }
    };
    int refills = 0;
    music->refillCurrentList = [&] { ++refills; };
    CFunItemInfo& pc = info->m_PCRoot;
    CFunItemInfo* playlist = info->NewFunItemInfo(&pc, MIT_PLAYLIST, nullptr, nullptr, nullptr, false);
    pc.m_Children.AddTail(playlist);
    ASSERT_TRUE(MusicLibrary().CreatePlaylist(u"Music\\Playlist"));

    CxStringList files;
    files.AddTail(u"/m/One.mp3");
    info->DropFiles(playlist, files);
    EXPECT_EQ(imported, (std::vector<std::u16string>{u"/m/One.mp3"}));
    imported.clear();
    // The list now holds both spellings, and the second drop passes the two together. They count
    // as the same file as the track already imported, so paths are compared without regard to
    // case.
    files.AddTail(u"/m/one.MP3");
    info->DropFiles(playlist, files);
    EXPECT_TRUE(imported.empty()) << "files already in the library are not imported again";
    std::vector<std::u16string> members;
    MusicLibrary().GetPlaylistMembers(u"Music\\Playlist", members);
    // One entry from the first drop and two from the second make three: a playlist keeps
    // duplicates, and its members are stored in lower case.
    EXPECT_EQ(members, (std::vector<std::u16string>{u"/m/one.mp3", u"/m/one.mp3", u"/m/one.mp3"}));
    // The list is refilled once per drop, even when nothing had to be imported.
    EXPECT_EQ(refills, 2);
}

TEST_F(DescriptorTest, APlaylistDroppedOnAFolderMovesUnlessItsNameIsTaken)
{
    auto info = load();
    CFunItemInfo& pc = info->m_PCRoot;
    CFunItemInfo* folder = info->NewFunItemInfo(&pc, MIT_FOLDER, u"Work", nullptr, nullptr, false);
    pc.m_Children.AddTail(folder);
    CFunItemInfo* rock = info->NewFunItemInfo(&pc, MIT_PLAYLIST, nullptr, nullptr, nullptr, false);
    pc.m_Children.AddTail(rock);
    CMusicDB& library = MusicLibrary();
    library.CreateFolder(u"Work");
    library.CreatePlaylist(u"Music\\Playlist");

    info->DropNode(folder, folder);
    info->DropNode(rock, rock);
    EXPECT_EQ(rock->m_pParent, &pc) << "dropping on itself or on a non-folder changes nothing";

    // A successful move changes the node's parent, renames the record from "Music\Playlist" to
    // "Work\Playlist" and enters it in the folder.
    info->DropNode(folder, rock);
    EXPECT_EQ(rock->m_pParent, folder);
    EXPECT_TRUE(library.PlaylistExists(u"Work\\Playlist"));
    EXPECT_FALSE(library.PlaylistExists(u"Music\\Playlist"));
    EXPECT_TRUE(library.IsPlaylistInFolder(u"Work\\Playlist", u"Work"));

    // The root has no playlist left after the move, so this one is named "Playlist" again and
    // collides with the one now in Work.
    CFunItemInfo* second = info->NewFunItemInfo(&pc, MIT_PLAYLIST, nullptr, nullptr, nullptr, false);
    pc.m_Children.AddTail(second);
    library.CreatePlaylist(u"Music\\Playlist");
    verdigo::test::FakeMessageBox boxes({IDOK});
    info->DropNode(folder, second);
    EXPECT_EQ(second->m_pParent, &pc);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find(u"\"Playlist\" is already taken"), std::u16string::npos);
}

// A move the store stops taking at any of its writes leaves the playlist
// where it was, in the library, its store and the sidebar, and is told.
TEST_F(DescriptorTest, APlaylistMoveTheStoreRefusesStaysWhereItWasAndIsTold)
{
    auto info = load();
    CFunItemInfo& pc = info->m_PCRoot;
    CFunItemInfo* work = info->NewFunItemInfo(&pc, MIT_FOLDER, u"Work", nullptr, nullptr, false);
    pc.m_Children.AddTail(work);
    CFunItemInfo* home = info->NewFunItemInfo(&pc, MIT_FOLDER, u"Home", nullptr, nullptr, false);
    pc.m_Children.AddTail(home);
    CFunItemInfo* rock = info->NewFunItemInfo(work, MIT_PLAYLIST, u"Rock", nullptr, nullptr, false);
    work->m_Children.AddTail(rock);
    CMusicDB& library = MusicLibrary();
    ASSERT_TRUE(library.CreateFolder(u"Work"));
    ASSERT_TRUE(library.CreateFolder(u"Home"));
    ASSERT_TRUE(library.CreatePlaylist(u"Work\\Rock"));
    ASSERT_TRUE(library.AddToFolder(u"Work\\Rock", u"Work"));

    // Refuses the first, second and so on up to the fifth write of the move. Every round starts
    // from the state the previous one left, so a move undone only in part would also upset the
    // rounds after it.
    for (int allowed = 0; allowed < 5; ++allowed) {
        SCOPED_TRACE(testing::Message() << allowed << " writes taken");
        verdigo::test::FakeMessageBox boxes({IDOK});
        library.store().RefuseWritesAfter(allowed);
        info->DropNode(home, rock);
        // Writes are allowed again before the checks, so the next round starts its own count.
        library.store().SetRefuseWrites(false);
        EXPECT_EQ(rock->m_pParent, work);
        EXPECT_EQ(child(*work, u"Rock"), rock);
        EXPECT_EQ(child(*home, u"Rock"), nullptr);
        EXPECT_TRUE(library.IsPlaylistInFolder(u"Work\\Rock", u"Work"));
        EXPECT_FALSE(library.IsPlaylistInFolder(u"Home\\Rock", u"Home"));
        EXPECT_FALSE(library.PlaylistExists(u"Home\\Rock"));
        // The store is asked directly as well, since the library could look right while a
        // half-finished move remained on disk.
        EXPECT_TRUE(library.store().GetMusicItem(u"Work\\Rock", nullptr));
        EXPECT_FALSE(library.store().GetMusicItem(u"Home\\Rock", nullptr));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Failed to save the file!");
    }
    verdigo::test::FakeMessageBox none;
    // The same move with no limit succeeds, which shows that the refused writes alone had held it
    // back.
    info->DropNode(home, rock);
    EXPECT_EQ(rock->m_pParent, home);
    EXPECT_TRUE(library.IsPlaylistInFolder(u"Home\\Rock", u"Home"));
    EXPECT_FALSE(library.IsPlaylistInFolder(u"Work\\Rock", u"Work"));
    EXPECT_TRUE(none.shown.empty());
}

} // namespace
} // namespace tunewick::test
