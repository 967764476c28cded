// The other players' libraries in the music view: the iTunes node offered
// where its library file is, read after the question when first shown, its
// playlists as child nodes; Refresh reading it again (and keeping it when
// the file has gone bad, the player letting go of its songs first); the
// media player's library the same way; and an imported playlist uploaded to
// the phone under its name, through the fake relay.
#include "compat/commonry/Commonry.h"
#include "compat/ui/CCmdUI.h"
#include "modules/Tunewick/TunewickModule.h"
#include "modules/Tunewick/import/ITunesLibrary.h"
#include "modules/Tunewick/import/LibraryImport.h"
#include "modules/Tunewick/player/ViewPlayback.h"
#include "modules/Tunewick/tests/TunewickTestSupport.h"
#include "modules/Tunewick/tests/ViewFixture.h"
#include "modules/Tunewick/tests/support/FakePlayerLibrary.h"
#include "modules/Tunewick/tests/support/FakeRelay.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "tunewick_ids.h"

#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace tunewick::test {
namespace {

using verdigo::test::FakeMessageBox;

// One track entry for iTunesXml. The id is both the entry's key and the number by which a
// LibraryList refers to it; file is relative to the songs folder.
struct LibrarySong
{
    int id;
    std::string file;
    std::string name;
};

// One playlist entry, its track ids in playing order.
struct LibraryList
{
    std::string name;
    int id;
    std::vector<int> tracks;
    // Marks the list that stands for the whole library, which gets no node in the sidebar.
    bool master = false;
};

// Builds the whole library file as text. Names and paths go in unescaped, so they must not hold
// characters such as & or <.
std::string iTunesXml(
    const fs::path& folder, const std::vector<LibrarySong>& songs, const std::vector<LibraryList>& lists)
{
    std::string tracks;
    for (const auto& s : songs) {
        // The folder has to be an absolute path: its leading slash is what separates it from
        // localhost in the location.
        tracks += "<key>" + std::to_string(s.id) + "</key><dict><key>Track ID</key><integer>" + std::to_string(s.id)
            + "</integer><key>Name</key><string>" + s.name + "</string><key>Location</key><string>file://localhost"
            + (folder / s.file).string() + "</string><key>Track Type</key><string>File</string></dict>\n";
    }
    std::string playlists;
    for (const auto& l : lists) {
        std::string items;
        for (int t : l.tracks)
            items += "<dict><key>Track ID</key><integer>" + std::to_string(t) + "</integer></dict>";
        // The Master key is written just for the master list; the others lack it rather than
        // holding false.
        playlists += "<dict><key>Name</key><string>" + l.name + "</string>"
            + (l.master ? "<key>Master</key><true/>" : "") + "<key>Playlist ID</key><integer>" + std::to_string(l.id)
            + "</integer><key>Playlist Items</key><array>" + items + "</array></dict>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n<key>Tracks</key>\n<dict>\n"
        + tracks + "</dict>\n<key>Playlists</key>\n<array>\n" + playlists + "</array>\n</dict>\n</plist>\n";
}

class ImportedLibraryViewTest : public ViewFixture
{
protected:
    // The library file is written before the base sets up, because the iTunes node is offered when
    // the descriptor is made, if the file exists by then.
    void SetUp() override
    {
        // Both paths are set first, as writeLibrary uses them.
        libraryFile = CiTunesXmlReader::GetDefaultPath();
        songs = fs::path(std::getenv("VERDIGO_ROOT")) / "itunes-songs";
        fs::create_directories(songs);
        // Playable: MPEG frames of 417 bytes each.
        for (const char* file : {"one.mp3", "two.mp3", "three.mp3", "four.mp3"}) {
            std::ofstream out(songs / file, std::ios::binary);
            for (int frame = 0; frame < 40; ++frame)
                out << std::string("\xFF\xFB\x90\x40", 4) << std::string(413, '\0');
        }
        // Road Trip lists 3 before 1, so a list shown in id order instead of playlist order would
        // be noticed. The master list holds all three songs.
        writeLibrary({{1, "one.mp3", "One"}, {2, "two.mp3", "Two"}, {3, "three.mp3", "Three"}},
            {{"Library", 10, {1, 2, 3}, true}, {"Road Trip", 11, {3, 1}}, {"Chill", 12, {2}}});
        ViewFixture::SetUp();
    }

    // The two libraries outlive the fixture, so without clearing them the next test would find
    // them already read and get no question. They are emptied after the base's teardown, as the
    // view's lists hold pointers to their tracks.
    void TearDown() override
    {
        ViewFixture::TearDown();
        // With an error code, a removal that fails does not throw.
        std::error_code error;
        fs::remove(libraryFile, error);
        ITunesLibrary().Clear();
        WmpLibrary().Clear();
    }

    // Replaces the file whole, so a test can call it again to play a library changed outside. The
    // stream closes at the end of the statement, and the file is complete on return.
    void writeLibrary(const std::vector<LibrarySong>& tracks, const std::vector<LibraryList>& lists)
    {
        fs::create_directories(libraryFile.parent_path());
        std::ofstream(libraryFile, std::ios::binary | std::ios::trunc) << iTunesXml(songs, tracks, lists);
    }

    // Looks at the root's direct children and returns the first of that kind, or null when there
    // is none.
    CFunItemInfo* libraryNode(int kind) const
    {
        POSITION pos = descriptor->m_PCRoot.m_Children.GetHeadPosition();
        while (pos) {
            // GetNext returns the current child and moves pos on, with null after the last.
            auto* node = static_cast<CFunItemInfo*>(descriptor->m_PCRoot.m_Children.GetNext(pos));
            if (node->m_nKind == kind)
                return node;
        }
        return nullptr;
    }

    // A click on the node in the sidebar, its songs listed a moment later.
    void show(CFunItemInfo* node)
    {
        // The current item is set before the view hears of the selection. For an unread library
        // the question and the list come after this returns, so callers pump events until they
        // appear.
        descriptor->SetCurItemInfo(node);
        view->SendMessage(modmsg::WM_UPDATE_OP, PLATFORM_OP_SELECT, reinterpret_cast<LPARAM>(node));
    }

    // Asks for the menu item's state as a popup menu on the node would, and takes the popup item
    // back afterwards. When nothing answers the update, the item counts as disabled.
    bool refreshEnabled(CFunItemInfo* node)
    {
        descriptor->SetPopupItemInfo(node);
        CCmdUI ui(tunewick::ids::kCmdRefreshImported);
        ui.DoUpdate(view.get(), FALSE);
        descriptor->SetPopupItemInfo(nullptr);
        return ui.enabled.value_or(false);
    }

    std::vector<std::u16string> titles(CListCtrl& list)
    {
        std::vector<std::u16string> shown;
        // Each row's item data is a pointer to its track, so this reads the songs behind the rows,
        // in the order shown, and needs them still alive.
        for (int row = 0; row < list.GetItemCount(); ++row)
            shown.push_back(reinterpret_cast<const CMusicTrack*>(list.GetItemData(row))->pTitle);
        return shown;
    }

    fs::path libraryFile;
    fs::path songs;
};

TEST_F(ImportedLibraryViewTest, TheITunesNodeIsOfferedWhereItsLibraryFileIs)
{
    CFunItemInfo* node = libraryNode(MIT_ITUNES);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(childNames(descriptor->m_PCRoot).back(), u"[iTunes]") << "last under the root";
    // Compared as a whole, so any further flag would fail too.
    EXPECT_EQ(node->m_dwFlags, FIF_SYSTEM);
    EXPECT_EQ(libraryNode(MIT_WMP), nullptr) << "the media player has no library here";

    fs::remove(libraryFile);
    // A new descriptor is needed, since the node is decided when one is made and the old one keeps
    // its own.
    descriptor.reset(static_cast<CMusicFunDLLInfo*>(InitFunDLLModule(nullptr)));
    EXPECT_EQ(libraryNode(MIT_ITUNES), nullptr);
}

TEST_F(ImportedLibraryViewTest, ShowingTheLibraryAsksFirstThenListsItsSongsAndPlaylists)
{
    open();
    CFunItemInfo* node = libraryNode(MIT_ITUNES);
    ASSERT_NE(node, nullptr);
    // The cache file is written by an import, so its presence tells whether one has taken place.
    const fs::path cache = CTunewickView::ImportCachePath("iTunes.bin");
    {
        // No: nothing is read and nothing listed.
        FakeMessageBox boxes({IDNO});
        show(node);
        // The fake boxes have to stay in scope while events are pumped, because the question comes
        // after show has returned.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !boxes.shown.empty(); }));
        EXPECT_EQ(boxes.shown[0].text,
            u"No music from iTunes library has been imported yet.\nDo you want to import from iTunes library now?");
        EXPECT_EQ(view->m_listTracks.GetItemCount(), 0);
        EXPECT_FALSE(fs::exists(cache));
        EXPECT_FALSE(refreshEnabled(node)) << "nothing to read again yet";
    }
    // Moves to another node first, so that showing the library again is a new selection and asks
    // once more.
    show(&descriptor->m_PCRoot);
    {
        // Yes: read through the step dialog.
        FakeMessageBox boxes({IDYES});
        bool stepsShown = false;
        // The watch is set before the node is shown and kept in a variable through the pumping.
        auto watch = verdigo::test::whenModalShows(
            [&](QWidget* shown) { stepsShown = shown->windowTitle() == QStringLiteral("Verdigo"); });
        show(node);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return view->m_listTracks.GetItemCount() == 3; }));
        EXPECT_TRUE(stepsShown);
        // Still one: the import itself raised no message.
        EXPECT_EQ(boxes.shown.size(), 1u);
    }
    EXPECT_EQ(view->CurrentKind(), MIT_ITUNES);
    EXPECT_EQ(view->StatusText(), u"3 Song(s)");
    EXPECT_EQ(childNames(*node), (std::vector<std::u16string>{u"Road Trip", u"Chill"}))
        << "the user's playlists, not the whole library's";
    EXPECT_TRUE(fs::exists(cache));
    EXPECT_TRUE(refreshEnabled(node));
    verdigo::test::grab(view.get(), "itunes");

    // A playlist node lists its songs in its order.
    CFunItemInfo* trip = node->FindItemByName(u"Road Trip", 1);
    ASSERT_NE(trip, nullptr);
    EXPECT_EQ(trip->m_nKind, MIT_ITUNES_PLAYLIST);
    show(trip);
    // No pumping here: with the library read, a playlist's songs are listed by the time the
    // message returns.
    EXPECT_EQ(titles(view->m_listTracks), (std::vector<std::u16string>{u"Three", u"One"}));

    // Once read, it is listed without a question.
    FakeMessageBox none;
    show(node);
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return view->m_listTracks.GetItemCount() == 3; }));
    // No answers were given to the fake boxes, so a repeated question would show up in this list.
    EXPECT_TRUE(none.shown.empty());
}

TEST_F(ImportedLibraryViewTest, RefreshReadsItAgainAndKeepsItWhenTheFileHasGoneBad)
{
    open();
    CFunItemInfo* node = libraryNode(MIT_ITUNES);
    ASSERT_NE(node, nullptr);
    {
        // The inner scope ends this fake before the refresh lambda makes its own.
        FakeMessageBox boxes({IDYES});
        show(node);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return view->m_listTracks.GetItemCount() == 3; }));
    }
    // One of its songs plays, the queue holding the others.
    ASSERT_NE(view->m_playback, nullptr);
    view->m_playback->PlayFromRow(0);
    // Playback starts through the event loop, so the check on letting go has to wait until a song
    // is really held.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return NowPlaying().track != nullptr; }));

    // Against the first file, songs 2 and 3 are gone and 4 is new, Road Trip now holds 4, Chill is
    // gone and New is added, so an outdated list or node can be told apart.
    writeLibrary({{1, "one.mp3", "One"}, {4, "four.mp3", "Four"}}, {{"Road Trip", 11, {4}}, {"New", 13, {1, 4}}});
    // Runs the command on the iTunes node with the given answers, used in order, and returns the
    // messages shown, copied before the fake goes away.
    const auto refresh = [&](std::deque<int> answers) {
        FakeMessageBox boxes(std::move(answers));
        view->m_pPopupItem = node;
        view->SendMessage(WM_COMMAND, tunewick::ids::kCmdRefreshImported, 0);
        return boxes.shown;
    };

    // No changes nothing.
    auto asked = refresh({IDNO});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, u"Do you want to reload music from iTunes?");
    EXPECT_EQ(view->m_listTracks.GetItemCount(), 3);
    EXPECT_EQ(childNames(*node), (std::vector<std::u16string>{u"Road Trip", u"Chill"}));

    // Yes reads the changed file: songs, playlist nodes and the list.
    refresh({IDYES});
    EXPECT_EQ(childNames(*node), (std::vector<std::u16string>{u"Road Trip", u"New"}));
    EXPECT_EQ(titles(view->m_listTracks), (std::vector<std::u16string>{u"One", u"Four"}));
    // Tracks are compared by address: reading again makes new ones, so a queued pointer outside
    // this set would refer to a song that no longer exists. An empty queue is fine.
    std::vector<CMusicTrack*> now;
    ITunesLibrary().GetAllTracks(now);
    const std::set<CMusicTrack*> held(now.begin(), now.end());
    for (CMusicTrack* queued : view->m_playback->Bar()->Queue().Queue())
        EXPECT_TRUE(held.count(queued)) << "the player let go of the songs read before";
    // The player stops through the event loop, so this may come true a moment later.
    EXPECT_TRUE(verdigo::test::pumpUntil([] { return NowPlaying().track == nullptr; }))
        << "the song playing went with them";

    // A file that cannot be read keeps the library, its nodes and its list.
    std::ofstream(libraryFile, std::ios::trunc) << "<plist><dict><key>Tracks";
    // The first answer is for the question, the second for the failure message.
    asked = refresh({IDYES, IDOK});
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].text, u"Failed to load iTunes library.");
    EXPECT_EQ(childNames(*node), (std::vector<std::u16string>{u"Road Trip", u"New"}));
    EXPECT_EQ(titles(view->m_listTracks), (std::vector<std::u16string>{u"One", u"Four"}));
    // Two is the count from the last good read, not the three of the first.
    EXPECT_EQ(ITunesLibrary().GetTrackCount(), 2u);

    // Refresh is for the imported libraries' nodes only.
    view->m_pPopupItem = &descriptor->m_PCRoot;
    FakeMessageBox none;
    view->SendMessage(WM_COMMAND, tunewick::ids::kCmdRefreshImported, 0);
    EXPECT_TRUE(none.shown.empty());
}

TEST_F(ImportedLibraryViewTest, TheMediaPlayersLibraryIsReadFromThePlayersLists)
{
    open();
    // Added by hand, as the descriptor offers no such node here.
    CFunItemInfo* node = AddImportedLibraryNode(*descriptor, MIT_WMP);
    EXPECT_EQ(static_cast<const char16_t*>(node->m_strName), std::u16string(u"[Windows Media Player]"));
    const auto media = [&](const char* file, std::map<std::string, std::string> info = {}) {
        return std::make_shared<FakeMedia>((songs / file).string(), std::move(info));
    };
    auto all = std::make_shared<FakePlaylist>("All Music");
    all->add(media("one.mp3", {{"Title", "One"}}));
    all->add(media("two.mp3", {{"Title", "Two"}}));
    // An entry whose type is playlist is no song and must not be listed, though it stands among
    // the media.
    all->add(media("list.wpl", {{"MediaType", "playlist"}}));
    auto mix = std::make_shared<FakePlaylist>("Mix");
    mix->add(media("three.mp3", {{"Title", "Three"}})); // only in the playlist
    auto smart
        = std::make_shared<FakePlaylist>("Often Played", std::map<std::string, std::string>{{"PlaylistType", "Auto"}});
    auto lists = std::make_shared<FakePlaylistArray>();
    lists->add(mix);
    lists->add(smart);
    // Captured by reference below, so changing it later makes the next read fail.
    bool readable = true;
    // The view calls this to get the player's lists. It fills both even when it returns false, so
    // it is the result that decides whether they are used.
    view->m_wmpLibrary = [&](CWMPPlaylist& allMedia, CWMPPlaylistArray& playlists) {
        allMedia = CWMPPlaylist(all);
        playlists = CWMPPlaylistArray(lists);
        return readable;
    };
    {
        FakeMessageBox boxes({IDYES});
        show(node);
        // Three are two songs from All Music and one found just in Mix.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return view->m_listTracks.GetItemCount() == 3; }));
        EXPECT_EQ(boxes.shown[0].text,
            u"No music from Windows Media Player library has been imported yet.\nDo you "
            u"want to import from Windows Media Player library now?");
    }
    EXPECT_EQ(titles(view->m_listTracks), (std::vector<std::u16string>{u"One", u"Two", u"Three"}))
        << "the playlist's own song too, the playlist item not";
    EXPECT_EQ(childNames(*node), (std::vector<std::u16string>{u"Mix"})) << "no auto playlist";
    EXPECT_TRUE(fs::exists(CTunewickView::ImportCachePath("wmp.bin")));

    // A player that cannot be read keeps what was read before.
    readable = false;
    // Answers for the reload question and for the failure message after it.
    FakeMessageBox boxes({IDYES, IDOK});
    view->m_pPopupItem = node;
    view->SendMessage(WM_COMMAND, tunewick::ids::kCmdRefreshImported, 0);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, u"Do you want to reload music from Windows Media Player?");
    EXPECT_EQ(boxes.shown[1].text, u"Failed to load Windows Media Player library.");
    EXPECT_EQ(WmpLibrary().GetTrackCount(), 3u);
    EXPECT_EQ(childNames(*node), (std::vector<std::u16string>{u"Mix"}));
    EXPECT_EQ(view->m_listTracks.GetItemCount(), 3);
}

TEST_F(ImportedLibraryViewTest, AnImportedPlaylistGoesToThePhoneUnderItsName)
{
    ScriptedHandset phone(root / "engine-received");
    // The phone starts with a song outside the playlist, so the new playlist's count of two shows
    // that just its own songs were put in.
    phone.AddSong(u"Other.mp3", "other");
    FakeRelay relay(phone);
    open();
    // The phone's content is loaded first, and Settle waits until the exchange is done.
    view->SendMessage(modmsg::WM_RELOAD_HANDSET, 0, 0);
    ASSERT_TRUE(relay.Settle());
    CFunItemInfo* node = libraryNode(MIT_ITUNES);
    ASSERT_NE(node, nullptr);
    {
        FakeMessageBox boxes({IDYES});
        show(node);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return view->m_listTracks.GetItemCount() == 3; }));
    }
    CFunItemInfo* trip = node->FindItemByName(u"Road Trip", 1);
    ASSERT_NE(trip, nullptr);

    // Reads the upload item's state as a popup menu on the playlist would, and clears the popup
    // item afterwards.
    const auto uploadEnabled = [&] {
        descriptor->SetPopupItemInfo(trip);
        CCmdUI ui(tunewick::ids::kCmdSidebarUpload);
        ui.DoUpdate(view.get(), FALSE);
        descriptor->SetPopupItemInfo(nullptr);
        return ui.enabled.value_or(false);
    };
    // The log is cleared first, so the commands returned belong to this upload; Settle lets it
    // finish before they are read.
    const auto upload = [&] {
        relay.ClearLog();
        view->m_pPopupItem = trip;
        view->SendMessage(WM_COMMAND, tunewick::ids::kCmdSidebarUpload, 0);
        EXPECT_TRUE(relay.Settle());
        return relay.Commands();
    };
    // Not while another module refreshes the phone's media.
    g_bProcessRefresh = true;
    // The command is sent as well as the menu checked: it has to refuse by itself even when it
    // arrives while disabled.
    EXPECT_FALSE(uploadEnabled());
    EXPECT_TRUE(upload().empty());
    // A global, so it has to be put back for the upload below and for the tests that follow.
    g_bProcessRefresh = false;

    EXPECT_TRUE(uploadEnabled());
    EXPECT_FALSE(upload().empty());
    // An ASSERT, as GetHead below needs a playlist to be there.
    ASSERT_EQ(phone.playlists->GetCount(CMediaDir::kSubDirList), 1);
    const auto* made = static_cast<CAudioFolder*>(phone.playlists->GetHead(CMediaDir::kSubDirList));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(made->m_szName)), u"Road Trip");
    EXPECT_EQ(made->GetCount(CMediaDir::kFileList), 2);
    // Both files were really sent, not just named in the playlist; the sum leaves their order
    // open.
    EXPECT_EQ(phone.uploaded.count(u"three.mp3") + phone.uploaded.count(u"one.mp3"), 2u);
    // The phone's new playlist also gets its node under the handset root in the sidebar.
    EXPECT_EQ(childNames(descriptor->m_HSRoot), (std::vector<std::u16string>{u"Road Trip"}));
}

} // namespace
} // namespace tunewick::test
