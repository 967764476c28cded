// The phone lists' Refresh List and the removal of a phone playlist from the
// sidebar, through the fake relay: the root reads the playlists and songs
// again, a playlist its songs, another node than the one shown refreshes once
// it is shown, and a playlist goes only after the question and the phone.
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/ui/CCmdUI.h"
#include "modules/Tunewick/tests/TunewickTestSupport.h"
#include "modules/Tunewick/tests/ViewFixture.h"
#include "modules/Tunewick/tests/support/FakeRelay.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "tunewick_ids.h"

#include <fstream>

namespace fs = std::filesystem;

namespace tunewick::test {
namespace {

using verdigo::test::FakeMessageBox;

// The phone is a scripted object that the tests change directly, while the view sees it only
// through the relay. A difference between the two is therefore visible until a command makes the
// view read again, and the relay's log shows what that cost.
class HandsetRefreshTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // The order matters: the relay is built on the phone, the window is opened after both, and
        // the reload message needs all three.
        phone = std::make_unique<ScriptedHandset>(root / "engine-received");
        rock = phone->AddPlaylist(u"Rock");
        // One.mp3 is in Rock and Two.mp3 in no playlist, so the root lists two songs and Rock one.
        // The row count alone tells which list was filled.
        phone->AddSong(u"One.mp3", "first song bytes", rock);
        phone->AddSong(u"Two.mp3", "second song bytes");
        relay = std::make_unique<FakeRelay>(*phone);
        open();
        view->SendMessage(modmsg::WM_RELOAD_HANDSET, 0, 0);
        ASSERT_TRUE(relay->Settle());
        // The playlist's node exists only once the relay has answered the reload, hence the
        // settling before the lookup. A failed assertion here keeps the test body from running
        // with a null node.
        rockNode = descriptor->m_HSRoot.FindItemByName(u"Rock", 1);
        ASSERT_NE(rockNode, nullptr);
    }

    void TearDown() override
    {
        // The relay refers to the phone and goes first. The phone itself lives until the fixture
        // is destroyed.
        relay.reset();
        ViewFixture::TearDown();
    }

    // The node shown as a click in the sidebar shows it.
    void show(CFunItemInfo* node)
    {
        // The current item is set before the select message, as two separate steps. Clearing the
        // log at the end leaves out what showing the node has read, so that a test's next
        // expectation covers its own command.
        descriptor->SetCurItemInfo(node);
        view->SendMessage(modmsg::WM_UPDATE_OP, PLATFORM_OP_SELECT, reinterpret_cast<LPARAM>(node));
        ASSERT_TRUE(relay->Settle());
        relay->ClearLog();
    }

    // The relay's log of what the command sent: 1, 3, 2 for each request.
    std::vector<int> command(UINT id)
    {
        // Clears, sends, waits and then reads, so the result holds this one command's traffic. An
        // empty vector means the command was refused before anything reached the relay. The check
        // on settling is an EXPECT because ASSERT cannot be used in a function that returns a
        // value.
        relay->ClearLog();
        view->SendMessage(WM_COMMAND, id, 0);
        EXPECT_TRUE(relay->Settle());
        return relay->Commands();
    }

    std::unique_ptr<ScriptedHandset> phone;
    std::unique_ptr<FakeRelay> relay;
    std::u16string rock;
    // Not owned: it points into the descriptor's tree and is good only while the phone's playlist
    // keeps its node there.
    CFunItemInfo* rockNode = nullptr;
};

TEST_F(HandsetRefreshTest, RefreshingTheRootReadsPlaylistsAndSongsAgain)
{
    show(&descriptor->m_HSRoot);
    // One.mp3 and Two.mp3: a song in a playlist counts among the root's songs too.
    ASSERT_EQ(view->m_listHandset.GetItemCount(), 2);
    // The phone changed behind the view's back.
    const std::u16string jazz = phone->AddPlaylist(u"Jazz");
    phone->AddSong(u"Three.mp3", "third", jazz);

    // Two complete requests of 1, 3, 2 follow one another. The second begins after the first has
    // ended, unlike the nested pair a connection makes.
    EXPECT_EQ(command(tunewick::ids::kCmdRefresh), (std::vector<int>{1, 3, 2, 1, 3, 2}))
        << "the playlists, then all songs";
    EXPECT_EQ(childNames(descriptor->m_HSRoot), (std::vector<std::u16string>{u"Rock", u"Jazz"}))
        << "every playlist node once, the new one with them";
    // Three.mp3 was added to Jazz, yet it raises the root's count from 2 to 3.
    EXPECT_EQ(view->m_listHandset.GetItemCount(), 3);
    EXPECT_EQ(view->StatusText(), u"3 Song(s)");
    verdigo::test::grab(view.get(), "refreshed");

    // The sidebar menu's Refresh List on the root does the same.
    view->m_pPopupItem = &descriptor->m_HSRoot;
    // The sidebar command takes its node from m_pPopupItem and clears it, so a later command
    // cannot act on a stale choice.
    EXPECT_FALSE(command(tunewick::ids::kCmdSidebarRefreshHS).empty());
    EXPECT_EQ(view->m_pPopupItem, nullptr);
    EXPECT_EQ(childNames(descriptor->m_HSRoot), (std::vector<std::u16string>{u"Rock", u"Jazz"}));
}

TEST_F(HandsetRefreshTest, RefreshingAPlaylistReadsItsSongs)
{
    show(rockNode);
    ASSERT_EQ(view->m_listHandsetFolder.GetItemCount(), 1);
    phone->AddSong(u"Four.mp3", "fourth", rock);
    // A playlist costs one request, not the root's two, and the row count goes from 1 to 2.
    EXPECT_EQ(command(tunewick::ids::kCmdRefresh), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(view->m_listHandsetFolder.GetItemCount(), 2);

    // While the phone restarts nothing is asked.
    g_bRestartPhone = true;
    EXPECT_TRUE(command(tunewick::ids::kCmdRefresh).empty());
    // The flag is a global that outlives the fixture, so it is put back before the next test.
    g_bRestartPhone = false;
}

TEST_F(HandsetRefreshTest, RefreshingAnotherNodeWaitsUntilItIsShown)
{
    // Rock is shown first so that its single song is already in memory. Without a forced reload,
    // coming back to it would show that one song and miss Five.mp3.
    show(rockNode);
    show(&descriptor->m_HSRoot);
    phone->AddSong(u"Five.mp3", "fifth", rock);
    view->m_pPopupItem = rockNode;
    EXPECT_TRUE(command(tunewick::ids::kCmdSidebarRefreshHS).empty()) << "the host selects the node first";
    EXPECT_EQ(view->m_pPopupItem, nullptr);
    // This flag is all that remains of the request: the next fill of a list has to read from the
    // phone.
    EXPECT_TRUE(view->m_bReloadOnFill);

    // Showing it fills the list from memory, then reads it from the phone.
    show(rockNode);
    // The list passes through the old count of 1 before the answer brings it to 2, so the test
    // waits for the count instead of checking it at once. The flag is then spent, and later fills
    // do not read again.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return view->m_listHandsetFolder.GetItemCount() == 2; }));
    EXPECT_FALSE(view->m_bReloadOnFill);
}

TEST_F(HandsetRefreshTest, APhonePlaylistIsRemovedAfterTheQuestion)
{
    show(&descriptor->m_HSRoot);
    // No comes first, since it must leave the node in place for the Yes that follows on the same
    // node.
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        view->m_pPopupItem = rockNode;
        FakeMessageBox boxes({answer});
        const std::vector<int> sent = command(tunewick::ids::kCmdSidebarRemoveHS);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Are you sure you want to remove the selected item(s)?");
        // One line covers both answers: with No nothing is sent and both sides are true, with Yes
        // something is sent and both are false.
        EXPECT_EQ(sent.empty(), answer == IDNO);
    }
    EXPECT_TRUE(childNames(descriptor->m_HSRoot).empty()) << "the node went with the phone's playlist";
    EXPECT_EQ(phone->playlists->GetCount(CMediaDir::kSubDirList), 0);
    // Removing the playlist takes away the list, not its files: One.mp3, which was in Rock, still
    // counts beside Two.mp3.
    EXPECT_EQ(phone->allSongs->GetCount(CMediaDir::kFileList), 2) << "the songs stay on the phone";

    // Nothing is asked for the root or while the phone restarts.
    view->m_pPopupItem = &descriptor->m_HSRoot;
    EXPECT_TRUE(command(tunewick::ids::kCmdSidebarRemoveHS).empty());
    g_bRestartPhone = true;
    view->m_pPopupItem = rockNode;
    EXPECT_TRUE(command(tunewick::ids::kCmdSidebarRemoveHS).empty());
    g_bRestartPhone = false;
}

TEST_F(HandsetRefreshTest, NothingGoesToThePhoneWhileAnotherModuleRefreshesIt)
{
    show(&descriptor->m_HSRoot);
    CListCtrl& list = view->m_listHandset;
    ASSERT_EQ(list.GetItemCount(), 2);
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    view->m_bListActive = true;
    // Asks the view for the command's state as a menu would. A command whose state the view never
    // sets counts as disabled.
    const auto enabled = [&](UINT id) {
        CCmdUI ui(id);
        ui.DoUpdate(view.get(), FALSE);
        return ui.enabled.value_or(false);
    };
    // The command is enabled before the flag is raised, so its being disabled afterwards can be
    // put down to the flag alone.
    ASSERT_TRUE(enabled(tunewick::ids::kCmdDownload));

    g_bProcessRefresh = true;
    EXPECT_FALSE(enabled(tunewick::ids::kCmdDownload));
    // These commands are sent directly, past any grayed menu item, so the handlers themselves have
    // to refuse. The sidebar commands need a popup node, while the others work on the list and get
    // null.
    const struct
    {
        const char* name;
        UINT id;
        CFunItemInfo* popup;
    } commands[] = {
        {"Refresh List", tunewick::ids::kCmdRefresh, nullptr},
        {"sidebar Refresh List", tunewick::ids::kCmdSidebarRefreshHS, &descriptor->m_HSRoot},
        {"sidebar Remove", tunewick::ids::kCmdSidebarRemoveHS, rockNode},
        {"Download to PC", tunewick::ids::kCmdHsDownload, nullptr},
        {"Control menu Download to PC", tunewick::ids::kCmdDownload, nullptr},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        view->m_pPopupItem = c.popup;
        EXPECT_TRUE(command(c.id).empty());
    }
    g_bProcessRefresh = false;
    view->m_pPopupItem = nullptr;
    view->m_bListActive = true;
    // Row 0 has stayed selected through the refused commands, so one song is fetched: a single 4
    // between the opening 1 and the closing 2.
    EXPECT_EQ(command(tunewick::ids::kCmdHsDownload), (std::vector<int>{1, 4, 2})) << "and once it is cleared";

    // The library's songs stay here too, and the phone's list as it was.
    const fs::path file = root / "pc-song.mp3";
    std::ofstream(file) << "pc song";
    MusicLibrary().AddTrack(song(file.u16string(), u"A", u"B"), nullptr);
    view->ReloadLibrary();
    show(&descriptor->m_PCRoot);
    // The song downloaded above is in the library too: only this one is chosen.
    CListCtrl& library = view->m_listLibrary;
    // The state is set on every row with LVIS_SELECTED as the mask, so rows that do not match are
    // deselected as well. The track is matched by its path, not by its row, as the library's order
    // is not what is tested.
    for (int row = 0; row < library.GetItemCount(); ++row) {
        const auto* track = reinterpret_cast<const CMusicTrack*>(library.GetItemData(row));
        library.SetItemState(row, track->pName == file.u16string() ? LVIS_SELECTED : 0, LVIS_SELECTED);
    }
    view->m_bListActive = true;
    // Kept to show that a refused upload does not empty the phone's list before it gives up.
    const int phoneRows = list.GetItemCount();
    g_bProcessRefresh = true;
    EXPECT_FALSE(enabled(tunewick::ids::kCmdFileRingtone));
    EXPECT_FALSE(enabled(tunewick::ids::kCmdUpload));
    for (const UINT id : {tunewick::ids::kCmdSetRingtone, tunewick::ids::kCmdUploadSelected}) {
        EXPECT_TRUE(command(id).empty()) << id;
        EXPECT_EQ(list.GetItemCount(), phoneRows) << id;
    }
    g_bProcessRefresh = false;
    EXPECT_TRUE(enabled(tunewick::ids::kCmdFileRingtone));

    // A ringtone whose upload failed is not set by the next upload.
    phone->FailOn(CMD_AUDIO_ADDDATA, 1, 60);
    {
        FakeMessageBox boxes({IDOK});
        EXPECT_FALSE(command(tunewick::ids::kCmdSetRingtone).empty());
        EXPECT_EQ(boxes.shown.size(), 1u);
    }
    EXPECT_FALSE(command(tunewick::ids::kCmdUploadSelected).empty());
    EXPECT_EQ(phone->uploaded.count(u"pc-song.mp3"), 1u);
    // Had the failed command left its ringtone wish behind, the successful upload of the same song
    // would have set it.
    EXPECT_TRUE(phone->ringtones.empty());
}

TEST_F(HandsetRefreshTest, ALibraryPlaylistGoesToThePhoneUnderItsName)
{
    const fs::path folder = root / "pc-songs";
    fs::create_directories(folder);
    CMusicDB& library = MusicLibrary();
    // Builds a library playlist in both places that must agree: a node in the sidebar and an entry
    // in the database. The key taken from the finished node ties them together and is used again
    // for adding each track. The files are really written, because tracks without a file are not
    // uploaded.
    const auto playlistNode = [&](const std::u16string& name, std::initializer_list<const char*> songs) {
        CFunItemInfo* node
            = descriptor->NewFunItemInfo(&descriptor->m_PCRoot, MIT_PLAYLIST, nullptr, nullptr, nullptr, false);
        node->m_strName = name.c_str();
        descriptor->m_PCRoot.m_Children.AddTail(node);
        const std::u16string key = CMusicFunDLLInfo::PlaylistKey(node);
        EXPECT_TRUE(library.CreatePlaylist(key));
        for (const char* file : songs) {
            std::ofstream(folder / file) << file;
            CMusicTrack* track = library.AddTrack(song((folder / file).u16string(), u"A", u"B"), nullptr);
            EXPECT_TRUE(library.AddToPlaylist(track->Key(), key));
        }
        return node;
    };
    CFunItemInfo* chill = playlistNode(u"Chill", {"c1.mp3", "c2.mp3"});
    CFunItemInfo* rockHere = playlistNode(u"Rock", {"r1.mp3"});
    // Reads the names from the phone object and not from the view, in the phone's own order.
    // GetNext moves the position on, and it becomes null after the last entry.
    const auto phoneLists = [&] {
        std::vector<std::u16string> names;
        POSITION pos = phone->playlists->GetHeadPosition(CMediaDir::kSubDirList);
        while (pos) {
            const auto* list = static_cast<CAudioFolder*>(phone->playlists->GetNext(CMediaDir::kSubDirList, pos));
            names.push_back(static_cast<const char16_t*>(list->m_szName));
        }
        return names;
    };

    // The sidebar menu offers it for a library playlist with the phone's tree read.
    descriptor->SetPopupItemInfo(chill);
    CCmdUI ui(tunewick::ids::kCmdSidebarUpload);
    ui.DoUpdate(view.get(), FALSE);
    EXPECT_TRUE(ui.enabled.value_or(false));
    descriptor->SetPopupItemInfo(nullptr);

    view->m_pPopupItem = chill;
    EXPECT_FALSE(command(tunewick::ids::kCmdSidebarUpload).empty());
    EXPECT_EQ(phoneLists(), (std::vector<std::u16string>{u"Rock", u"Chill"}));
    // Each count is 0 or 1, so a sum of 2 means that both songs arrived.
    EXPECT_EQ(phone->uploaded.count(u"c1.mp3") + phone->uploaded.count(u"c2.mp3"), 2u);
    // The two songs the phone had and the two from Chill.
    EXPECT_EQ(view->m_listHandset.GetItemCount(), 4) << "the phone's songs read again";

    // A name the phone has: asked first; No leaves the phone as it is.
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        view->m_pPopupItem = rockHere;
        FakeMessageBox boxes({answer});
        const auto sent = command(tunewick::ids::kCmdSidebarUpload);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"\"Rock\" has existed. Overwrite anyway?");
        EXPECT_EQ(sent.empty(), answer == IDNO);
    }
    // Rock stood before Chill and now stands after it: the old playlist was removed and a new one
    // added at the end, not filled in place.
    EXPECT_EQ(phoneLists(), (std::vector<std::u16string>{u"Chill", u"Rock"})) << "the old Rock replaced";
    EXPECT_EQ(phone->uploaded.count(u"r1.mp3"), 1u);
    // The sidebar follows the phone's new order and keeps no second node for the old Rock.
    EXPECT_EQ(childNames(descriptor->m_HSRoot), (std::vector<std::u16string>{u"Chill", u"Rock"}));
}

} // namespace
} // namespace tunewick::test
