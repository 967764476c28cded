// The phone's music through the host's relay (a fake relay over a scripted
// phone): listing the folders into lists and sidebar nodes, downloads into
// the music folder and the library, uploads, removals, the ringtone, the
// phone's errors, cancel and a phone that vanishes; size texts and the
// transfer bar's scale.
#include "compat/commonry/CommonryState.h"
#include "compat/testing/FileSizeLimit.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/UiStrings.h"
#include "modules/Tunewick/tests/TunewickTestSupport.h"
#include "modules/Tunewick/tests/ViewFixture.h"
#include "modules/Tunewick/tests/support/FakeRelay.h"
#include "modules/Tunewick/view/CAudioRequestDlg.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/gui/RefusingQueue.h"
#include "tunewick_ids.h"

#include <QApplication>
#include <QProgressBar>
#include <QTimer>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace tunewick::test {
namespace {

using verdigo::test::FakeMessageBox;

// Returns the file's bytes unchanged. A file that cannot be opened gives an empty string, so
// comparing with text that is not empty also proves that the file exists.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Unlike a fixture that starts connected, this one opens the view without reading the phone, so a
// test can watch the first connection itself or call connect() to get past it. The phone has One
// in the playlist Rock, Two in no playlist, and a second playlist named Empty.
class HandsetTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        phone = std::make_unique<ScriptedHandset>(root / "engine-received");
        rock = phone->AddPlaylist(u"Rock");
        phone->AddPlaylist(u"Empty");
        // AddSong returns the handle by which the phone knows the song, and the ringtone test
        // passes it back later.
        first = phone->AddSong(u"One.mp3", "first song bytes", rock);
        second = phone->AddSong(u"Two.mp3", "second song bytes");
        relay = std::make_unique<FakeRelay>(*phone);
        open();
    }

    void TearDown() override
    {
        // The relay works on the phone and is dropped before it, and before the base fixture takes
        // down the rest.
        relay.reset();
        ViewFixture::TearDown();
    }

    // The whole tree as the view reads it after a connection.
    void connect()
    {
        // The reload brings the playlists and the fill asks for the songs. Both are answered by
        // the one settling, and the cleared log lets a test count from zero.
        view->SendMessage(modmsg::WM_RELOAD_HANDSET, 0, 0);
        view->FillCurrentList(MIT_HANDSET, nullptr);
        ASSERT_TRUE(relay->Settle());
        relay->ClearLog();
    }

    // The log is read but not cleared, so it holds everything since the last ClearLog. Tests that
    // expect an exact sequence must clear it themselves when something went before.
    std::vector<int> served()
    {
        EXPECT_TRUE(relay->Settle());
        return relay->Commands();
    }

    // Adds rows to the selection and deselects none, so rows chosen earlier stay chosen.
    void selectRows(CListCtrl& list, std::initializer_list<int> rows)
    {
        for (int row : rows)
            list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }

    std::unique_ptr<ScriptedHandset> phone;
    std::unique_ptr<FakeRelay> relay;
    std::u16string rock, first, second;
};

TEST_F(HandsetTest, ConnectionListsSongsAndPlaylists)
{
    view->SendMessage(modmsg::WM_RELOAD_HANDSET, 0, 0);
    // The first 1, 3 lists the root. Handling its answer starts a second 1, 3 for the playlists
    // folder, and the inner request must end before the outer one, which gives the two 2s at the
    // end.
    EXPECT_EQ(served(), (std::vector<int>{1, 3, 1, 3, 2, 2}))
        << "the playlists folder, asked while the root's answer is handled";
    EXPECT_EQ(childNames(descriptor->m_HSRoot), (std::vector<std::u16string>{u"Rock", u"Empty"}));
    ASSERT_TRUE(relay->Settle());
    relay->ClearLog();
    view->FillCurrentList(MIT_HANDSET, nullptr);
    // The connection read the folders but not the songs, so the first fill of the list costs one
    // request more.
    EXPECT_EQ(served(), (std::vector<int>{1, 3, 2}));
    ASSERT_EQ(view->m_listHandset.GetItemCount(), 2);
    EXPECT_EQ(view->m_listHandset.GetItemText(0, 1), u"One");
    EXPECT_EQ(view->m_listHandset.GetItemText(0, 4), u"03:20");
    EXPECT_EQ(view->StatusText(), u"2 Song(s)");
    verdigo::test::grab(view.get(), "phone");

    relay->ClearLog();
    view->FillCurrentList(MIT_HANDSET, nullptr);
    EXPECT_TRUE(served().empty()) << "a folder read once is not asked again";

    CFunItemInfo* node = descriptor->m_HSRoot.FindItemByName(u"Rock", 1);
    ASSERT_NE(node, nullptr);
    view->FillCurrentList(MIT_HANDSET_FOLDER, node);
    // The count is right without settling the relay again: Rock's song was already in memory when
    // the list was filled.
    EXPECT_EQ(view->m_listHandsetFolder.GetItemCount(), 1);
    EXPECT_EQ(view->m_listHandsetFolder.GetItemText(0, 1), u"One");
}

// The first visit as the host makes it: the link notice to a view that had
// no phone yet, then the handset node's activation with the sidebar's code.
// The songs and a playlist's songs show without a refresh.
TEST_F(HandsetTest, TheFirstVisitInTheHostsOrderListsTheSongs)
{
    // The activation is sent right behind the link notice, with no settling between them, so the
    // node is shown while the phone's tree is still being read.
    view->SendMessage(modmsg::WM_ENGINE_CONNECT, 1, 0);
    view->SendMessage(modmsg::WM_UPDATE_OP, PLATFORM_OP_SELECT, reinterpret_cast<LPARAM>(&descriptor->m_HSRoot));
    ASSERT_TRUE(relay->Settle());
    EXPECT_EQ(view->CurrentKind(), MIT_HANDSET);
    ASSERT_EQ(view->m_listHandset.GetItemCount(), 2);
    EXPECT_EQ(view->m_listHandset.GetItemText(1, 1), u"Two");
    EXPECT_EQ(view->StatusText(), u"2 Song(s)");

    CFunItemInfo* rockNode = descriptor->m_HSRoot.FindItemByName(u"Rock", 1);
    ASSERT_NE(rockNode, nullptr);
    view->SendMessage(modmsg::WM_UPDATE_OP, PLATFORM_OP_SELECT, reinterpret_cast<LPARAM>(rockNode));
    ASSERT_TRUE(relay->Settle());
    EXPECT_EQ(view->CurrentKind(), MIT_HANDSET_FOLDER);
    // One settling after the select message is enough for the playlist's songs, and no refresh
    // command is sent.
    ASSERT_EQ(view->m_listHandsetFolder.GetItemCount(), 1);
    EXPECT_EQ(view->m_listHandsetFolder.GetItemText(0, 1), u"One");
}

TEST_F(HandsetTest, DownloadedSongsLandInTheMusicFolderAndTheLibrary)
{
    connect();
    view->FillCurrentList(MIT_HANDSET, nullptr);
    // A song already there under that name keeps its bytes.
    fs::create_directories(CTunewickView::DownloadFolder());
    // Occupies the name that the second download would take, with contents that can be told from
    // the phone's.
    std::ofstream(CTunewickView::DownloadFolder() / "Two.mp3") << "mine";
    selectRows(view->m_listHandset, {0, 1});
    EXPECT_EQ(view->DownloadHSFiles(view->SelectedHandsetSongs(), true), IDOK);
    // Both songs go in one run: a single opening 1, a 4 for each song and a single closing 2.
    EXPECT_EQ(served(), (std::vector<int>{1, 4, 4, 2}));
    EXPECT_EQ(relay->Requests()[0].session, 0);
    const fs::path folder = CTunewickView::DownloadFolder();
    EXPECT_EQ(readFile(folder / "One.mp3"), "first song bytes");
    EXPECT_EQ(readFile(folder / "Two.mp3"), "mine");
    // The newcomer gives way: it gets a number before the extension, and the file that was there
    // keeps its name and contents.
    EXPECT_EQ(readFile(folder / "Two(1).mp3"), "second song bytes");
    EXPECT_TRUE(fs::is_empty(root / "engine-received")) << "the engine's received files are removed";
    CMusicDB& library = MusicLibrary();
    // The two downloads, One.mp3 and Two(1).mp3. The Two.mp3 that was already in the folder is not
    // taken into the library along the way.
    ASSERT_EQ(library.GetTrackCount(), 2);
    EXPECT_NE(library.FindTrack((folder / "Two(1).mp3").u16string()), nullptr);
    // The downloaded bytes are plain text without tags, so the artist can only have come from the
    // phone's own record.
    EXPECT_EQ(library.GetTrackAt(0)->pArtist, u"Phone Artist");
    EXPECT_EQ(view->m_listLibrary.GetItemCount(), 2);
}

// A song the disk cannot hold whole is reported and leaves no part of itself
// in the music folder; the same answer with room lands whole.
TEST_F(HandsetTest, ASongTheDiskCannotHoldLeavesNothingInTheMusicFolder)
{
    const fs::path received = root / "received.part";
    std::ofstream(received, std::ios::binary) << std::string(64 * 1024, 'm');
    // Builds a new record on each call, since the reply is given away to the view. Both replies
    // name the same received file, so the failed attempt must leave that file in place for the
    // second one.
    const auto answer = [&] {
        auto record = MakeAudioRecord(CMD_AUDIO_GETDATA);
        record->m_nResult = 1;
        record->m_file.m_szName = u"Big.mp3";
        record->m_file.m_sSavedDataPath = received.u16string().c_str();
        return record;
    };
    {
        FakeMessageBox boxes({IDOK});
        // The limit of 16 KiB lets the copy of the 64 KiB file begin but not finish. It ends with
        // this block, so the second attempt has room.
        verdigo::test::FileSizeLimit disk(16 * 1024);
        // Without a limit in force the copy would simply succeed and the checks below would say
        // nothing about a full disk.
        ASSERT_TRUE(disk.active());
        view->OnAudioReply(true, answer());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Failed to download from handset!");
    }
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(CTunewickView::DownloadFolder()))
        left.push_back(entry.path().filename());
    // The text behind the check is evaluated only when the check fails, so front() is not called
    // on an empty vector.
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_EQ(MusicLibrary().GetTrackCount(), 0);

    // No answers are prepared, as no box is expected this time.
    FakeMessageBox none;
    view->OnAudioReply(true, answer());
    EXPECT_TRUE(none.shown.empty());
    // Compared inside EXPECT_TRUE, so a failure does not print two strings of 64 KiB each.
    EXPECT_TRUE(readFile(CTunewickView::DownloadFolder() / "Big.mp3") == std::string(64 * 1024, 'm'));
    EXPECT_EQ(MusicLibrary().GetTrackCount(), 1);
}

TEST_F(HandsetTest, HostileSongNamesStayInTheMusicFolder)
{
    // What each name becomes: the first loses its folders and lands as escape.mp3, the second as
    // passwd and the last as x.mp3, as a backslash separates folders too. The name of two dots
    // leaves nothing usable and becomes song, and the line break turns into an underscore.
    const std::u16string names[] = {u"../../escape.mp3", u"/etc/passwd", u"..", u"a\nb.mp3", u"dir\\x.mp3"};
    std::vector<std::u16string> handles;
    for (const auto& name : names)
        handles.push_back(phone->AddSong(name, "hostile"));
    connect();
    view->FillCurrentList(MIT_HANDSET, nullptr);
    std::vector<CAudioFile*> songs;
    // Rows 0 and 1 are One and Two from the set-up, and the added songs follow them.
    for (int row = 2; row < view->m_listHandset.GetItemCount(); ++row)
        songs.push_back(reinterpret_cast<CAudioFile*>(view->m_listHandset.GetItemData(row)));
    ASSERT_EQ(songs.size(), std::size(names));
    EXPECT_EQ(view->DownloadHSFiles(songs, true), IDOK);
    std::vector<std::string> landed;
    // Finds the songs by their contents, not by their names, in the whole tree under root. A file
    // in the wrong folder shows up with the OUTSIDE mark, and so would one left among the engine's
    // received files.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && readFile(entry.path()) == "hostile")
            landed.push_back(entry.path().parent_path() == CTunewickView::DownloadFolder()
                    ? entry.path().filename().string()
                    : "OUTSIDE " + entry.path().string());
    // A directory is walked in no fixed order, so the names are sorted before they are compared.
    std::sort(landed.begin(), landed.end());
    EXPECT_EQ(landed, (std::vector<std::string>{"a_b.mp3", "escape.mp3", "passwd", "song", "x.mp3"}));
}

TEST_F(HandsetTest, UploadSendsTheTracksWhoseFilesExist)
{
    connect();
    const fs::path music = root / "pc";
    fs::create_directories(music);
    std::ofstream(music / "a.mp3") << "aaa";
    std::ofstream(music / "c.mp3") << "ccccc";
    CMusicDB& library = MusicLibrary();
    std::vector<CMusicTrack*> tracks;
    // The middle track is in the library but has no file on disk. It comes between two good ones
    // to show that the run goes on past it.
    for (const char* name : {"a.mp3", "missing.mp3", "c.mp3"}) {
        CMusicTrack track = song((music / name).u16string(), u"Album", u"Band");
        track.pYear = u"1999";
        tracks.push_back(library.AddTrack(track, nullptr));
    }
    view->FillCurrentList(MIT_HANDSET, nullptr);
    EXPECT_EQ(view->UploadToHS(tracks, u"all", true), IDOK);
    // Three tracks were passed and two 5s are sent: the missing file is skipped before the phone
    // hears of it, and the result is still IDOK.
    EXPECT_EQ(served(), (std::vector<int>{1, 5, 5, 2}));
    // Uploads open session 1, where the download test sees session 0.
    EXPECT_EQ(relay->Requests()[0].session, 1);
    EXPECT_EQ(phone->uploaded[u"a.mp3"], "aaa");
    EXPECT_EQ(phone->uploaded[u"c.mp3"], "ccccc");
    EXPECT_EQ(phone->allSongs->GetCount(CMediaDir::kFileList), 4);
}

TEST_F(HandsetTest, PhoneErrorsAreReportedAndChangeNothing)
{
    // For uploads the error code picks the message: 52, 72 and 96 have texts of their own, and 1
    // gets the general one. Code 72 also puts the file's name into the text. Each of the other
    // commands is tried with code 60 and has its own wording.
    const struct
    {
        int command, error;
        std::u16string message;
    } cases[] = {
        {CMD_AUDIO_GETDATA, 60, u"Failed to download from handset!"},
        {CMD_AUDIO_ADDDATA, 52, u"The remaining memory size is insufficient."},
        {CMD_AUDIO_ADDDATA, 72, u"The file to be uploaded: \nsong.mp3 is not a handset-supported format."},
        {CMD_AUDIO_ADDDATA, 96, u"No memory card is available!"},
        {CMD_AUDIO_ADDDATA, 1, u"Failed to upload data to handset."},
        {CMD_AUDIO_REMOVE, 60, u"Failed to remove item(s) from handset."},
        {CMD_AUDIO_SETRINGTONE, 60, u"Failed to set as ringtone."},
    };
    connect();
    view->FillCurrentList(MIT_HANDSET, nullptr);
    const fs::path file = root / "song.mp3";
    std::ofstream(file) << "x";
    CMusicTrack* track = MusicLibrary().AddTrack(song(file.u16string(), u"A", u"B"), nullptr);
    for (const auto& c : cases) {
        // The failure is armed for one case and disarmed at its end, so that one case's error
        // cannot answer for the next.
        phone->FailOn(c.command, 0, c.error);
        FakeMessageBox boxes({IDOK});
        auto* onPhone = reinterpret_cast<CAudioFile*>(view->m_listHandset.GetItemData(0));
        switch (c.command) {
        case CMD_AUDIO_GETDATA:
            view->DownloadHSFiles({onPhone}, true);
            break;
        case CMD_AUDIO_ADDDATA:
            view->UploadToHS({track}, u"all", true);
            break;
        case CMD_AUDIO_REMOVE:
            view->m_bListActive = true;
            view->RemoveHSItems({onPhone});
            break;
        default:
            view->SetHSRingtone(static_cast<const char16_t*>(onPhone->m_szID));
            break;
        }
        ASSERT_EQ(boxes.shown.size(), 1u) << c.command << " " << c.error;
        // Only the beginning is compared, so a box may say more after the expected text.
        EXPECT_EQ(boxes.shown[0].text.substr(0, c.message.size()), c.message);
        phone->FailOn(c.command, 0, 0);
        phone->absent = false;
        // The phone's two songs and the one library track made above: no failed download, upload
        // or removal has added or dropped a row.
        EXPECT_EQ(view->m_listHandset.GetItemCount(), 2);
        EXPECT_EQ(MusicLibrary().GetTrackCount(), 1);
    }
}

TEST_F(HandsetTest, AVanishedPhoneEndsTheRequestWithoutAMessage)
{
    connect();
    view->FillCurrentList(MIT_HANDSET, nullptr);
    // The phone goes away after the list was filled, so there are still rows to select and
    // download.
    phone->absent = true;
    FakeMessageBox boxes;
    selectRows(view->m_listHandset, {0, 1});
    EXPECT_EQ(view->DownloadHSFiles(view->SelectedHandsetSongs(), true), IDCANCEL);
    // The opening fails, so no 4 is sent for either song, but the closing 2 still goes out to end
    // the session.
    EXPECT_EQ(served(), (std::vector<int>{1, 2})) << "nothing after the failed opening";
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(MusicLibrary().GetTrackCount(), 0);
    EXPECT_EQ(view->m_listHandset.GetItemCount(), 2);
}

// A request the full queue refuses fails like one the phone refused: the
// failure is shown and the run goes on or ends, never waiting for an answer
// that cannot come.
TEST_F(HandsetTest, ARequestTheFullQueueRefusesFailsAndTheDownloadDoesNotWait)
{
    // The refusals differ in effect. Without BEGIN both songs are still fetched and END is sent,
    // with no box. A refused song costs one box and one track, and the other song is still
    // fetched. Without END both songs have already arrived, so nothing is shown.
    const struct
    {
        const char* name;
        int refused; // the insert: 1 BEGIN, 2 and 3 the songs, 4 END
        std::vector<int> served;
        int boxes;
        int tracks; // added to the library
    } cases[] = {
        {"BEGIN", 1, {4, 4, 2}, 0, 2},
        {"the first song", 2, {1, 4, 2}, 1, 1},
        {"END", 4, {1, 4, 4}, 0, 2},
    };
    connect();
    view->FillCurrentList(MIT_HANDSET, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        relay->ClearLog();
        // The same songs are downloaded again in each case and the library keeps growing, so the
        // gain is counted and not the total.
        const int before = MusicLibrary().GetTrackCount();
        // As many OK answers as boxes expected, which may be none.
        std::deque<int> answers(static_cast<std::size_t>(c.boxes), IDOK);
        FakeMessageBox boxes(answers);
        // Its count of inserts starts here, so it is set up after all earlier requests have been
        // served. It ends with the loop's turn, and the next case begins with a queue that refuses
        // nothing.
        verdigo::test::RefusingQueue queue({c.refused});
        selectRows(view->m_listHandset, {0, 1});
        view->DownloadHSFiles(view->SelectedHandsetSongs(), true);
        EXPECT_EQ(served(), c.served);
        ASSERT_EQ(boxes.shown.size(), static_cast<std::size_t>(c.boxes));
        // The expected message is exactly 32 characters long, so the whole of it is compared and
        // anything after it is ignored.
        if (c.boxes)
            EXPECT_EQ(boxes.shown[0].text.substr(0, 32), u"Failed to download from handset!");
        EXPECT_EQ(MusicLibrary().GetTrackCount() - before, c.tracks);
    }
}

TEST_F(HandsetTest, CancelWaitsForTheAnswerInFlight)
{
    connect();
    view->FillCurrentList(MIT_HANDSET, nullptr);
    std::vector<CAudioFile*> songs;
    for (int row = 0; row < 2; ++row)
        songs.push_back(reinterpret_cast<CAudioFile*>(view->m_listHandset.GetItemData(row)));
    // Holds back the answer to the first song, which gives the test a moment when a request is
    // certainly in flight.
    relay->HoldAt(CMD_AUDIO_GETDATA, 1);
    // The dialog is made here rather than through DownloadHSFiles, so that the test can reach it
    // while it is open.
    CAudioTransferDlg dialog(view.get(), view.get(), 0, true);
    AudioRecordList records;
    for (CAudioFile* songOnPhone : songs) {
        auto record = MakeAudioRecord(CMD_AUDIO_GETDATA);
        record->m_file = *songOnPhone;
        records.push_back(std::move(record));
    }
    dialog.SetRecords(std::move(records));
    // The callback runs while the dialog is shown, and runModal returns after the dialog has
    // closed. An assertion that fails inside leaves the callback, not the test.
    const int result = verdigo::test::runModal(dialog, [&](CDialog& shown) {
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay->Holding(); }));
        verdigo::test::grab(&shown, "transfer");
        // Cancelling now only marks the dialog as pending and disables its button, so it cannot be
        // cancelled twice. The dialog closes after the held answer has been released.
        shown.OnCancel();
        EXPECT_TRUE(dialog.cancelPending());
        EXPECT_FALSE(verdigo::test::control(shown.widget(), CAudioRequestDlg::kCancel)->isEnabled());
        // The shared block may not exist in a test run, and then the check passes by its default
        // of 1.
        EXPECT_EQ(g_pCommunicationInfo ? g_pCommunicationInfo->load().bCancel : 1, 1);
        relay->Release();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(served(), (std::vector<int>{1, 4, 2})) << "the second song is never asked for";
    EXPECT_EQ(MusicLibrary().GetTrackCount(), 1) << "the answer in flight still reaches the view";
    // The shared block outlives this dialog, so the cancel mark is taken back before another
    // transfer can see it.
    if (g_pCommunicationInfo)
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& p) { p.bCancel = 0; });
}

TEST_F(HandsetTest, RemovingASongFromAllSongsMarksEveryPlaylistUnread)
{
    connect();
    view->FillCurrentList(MIT_HANDSET, nullptr);
    view->m_bListActive = true;
    auto* onPhone = reinterpret_cast<CAudioFile*>(view->m_listHandset.GetItemData(0));
    EXPECT_EQ(view->RemoveHSItems({onPhone}), IDOK);
    EXPECT_EQ(view->m_listHandset.GetItemCount(), 1);
    EXPECT_EQ(view->m_listHandset.GetItemText(0, 1), u"Two");
    CAudioFolder* rockFolder = static_cast<CAudioFolder*>(descriptor->m_HSRoot.FindItemByName(u"Rock", 1)->m_pData);
    // Rock listed the removed song, so what is remembered of it may no longer hold. The mark in
    // place of its identifier makes it count as not read yet.
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(rockFolder->m_szUid)), u"UNREAD");
}

// The Delete key in a phone playlist reached from the sidebar by the
// keyboard (no click in the list): the answer removes the song, never the
// playlist that still holds the others.
TEST_F(HandsetTest, ASongDeletedFromAPlaylistLeavesThePlaylistInTheSidebar)
{
    // With a second song in Rock the playlist is not empty after the deletion, so its node has
    // every reason to stay.
    phone->AddSong(u"Three.mp3", "third song bytes", rock);
    connect();
    CFunItemInfo* rockNode = descriptor->m_HSRoot.FindItemByName(u"Rock", 1);
    ASSERT_NE(rockNode, nullptr);
    descriptor->SetCurItemInfo(rockNode);
    view->SendMessage(modmsg::WM_UPDATE_OP, PLATFORM_OP_SELECT, reinterpret_cast<LPARAM>(rockNode));
    ASSERT_TRUE(relay->Settle());
    ASSERT_EQ(view->m_listHandsetFolder.GetItemCount(), 2);
    // This is the condition under test: the list has the selected row but was never marked active,
    // as no click went into it. The key must still be taken as meant for the song.
    ASSERT_FALSE(view->m_bListActive);
    selectRows(view->m_listHandsetFolder, {0});
    FakeMessageBox boxes({IDYES});
    view->OnListDeleteKey(view->m_listHandsetFolder.widget());
    ASSERT_TRUE(relay->Settle());
    ASSERT_EQ(boxes.shown.size(), 1u);
    ASSERT_EQ(childNames(descriptor->m_HSRoot), (std::vector<std::u16string>{u"Rock", u"Empty"}));
    // The folder is looked up by its address, which shows that the node still leads to a folder
    // the view knows, not just that its name is still there.
    ASSERT_NE(view->FindHSFolder(reinterpret_cast<std::intptr_t>(rockNode->m_pData)), nullptr);
    ASSERT_EQ(view->m_listHandsetFolder.GetItemCount(), 1);
    EXPECT_EQ(view->m_listHandsetFolder.GetItemText(0, 1), u"Three");
}

// A phone playlist the phone keeps (the removal refused, by the sidebar's
// Remove or the host's delete) leaves no sidebar command waiting: the list's
// Delete key still works. Once the phone is gone nothing reads its nodes.
TEST_F(HandsetTest, APlaylistThePhoneKeepsLeavesNoSidebarCommandWaiting)
{
    connect();
    CFunItemInfo* rockNode = descriptor->m_HSRoot.FindItemByName(u"Rock", 1);
    ASSERT_NE(rockNode, nullptr);
    descriptor->SetCurItemInfo(rockNode);
    view->SendMessage(modmsg::WM_UPDATE_OP, PLATFORM_OP_SELECT, reinterpret_cast<LPARAM>(rockNode));
    ASSERT_TRUE(relay->Settle());
    // The sidebar's Remove asks first and then reports the failure, which takes two answers. The
    // host's delete message shows only the failure, so one answer is enough.
    const struct
    {
        bool sidebarMenu;
        std::deque<int> answers;
    } refusals[] = {{true, {IDYES, IDOK}}, {false, {IDOK}}};
    int nth = 0;
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.sidebarMenu);
        // The number says which removal is to fail. It grows with each round: the first round
        // fails the first removal and the second round the second. The later Delete key sends the
        // third, which succeeds.
        phone->FailOn(CMD_AUDIO_REMOVE, ++nth, 60);
        FakeMessageBox boxes(r.answers);
        if (r.sidebarMenu) {
            view->m_pPopupItem = rockNode;
            view->SendMessage(WM_COMMAND, tunewick::ids::kCmdSidebarRemoveHS, 0);
        } else {
            EXPECT_EQ(
                view->SendMessage(modmsg::WM_UPDATE_OP, PLATFORM_OP_DELETE, reinterpret_cast<LPARAM>(rockNode)), 0);
        }
        ASSERT_TRUE(relay->Settle());
        ASSERT_EQ(boxes.shown.size(), r.answers.size());
        // The failure is the last box on both ways, whether or not a question came before it.
        EXPECT_EQ(boxes.shown.back().text, u"Failed to remove item(s) from handset.");
        ASSERT_EQ(childNames(descriptor->m_HSRoot), (std::vector<std::u16string>{u"Rock", u"Empty"}));
    }

    selectRows(view->m_listHandsetFolder, {0});
    {
        FakeMessageBox boxes({IDYES});
        view->OnListDeleteKey(view->m_listHandsetFolder.widget());
        ASSERT_TRUE(relay->Settle());
        ASSERT_EQ(boxes.shown.size(), 1u) << "the Delete key in the list asks";
        // Rock held only One, so deleting that row empties the list.
        EXPECT_EQ(view->m_listHandsetFolder.GetItemCount(), 0);
    }

    // The sidebar's menu opened on the playlist and closed unused; the phone
    // goes while the library is shown: an import then looks at the library's
    // node only, not at the playlist's node that went with the phone.
    view->m_pPopupItem = rockNode;
    descriptor->SetCurItemInfo(&descriptor->m_PCRoot);
    // A first parameter of 0 reports that the link is gone, where 1 reported it as made. The
    // phone's nodes leave the sidebar with it.
    view->SendMessage(modmsg::WM_ENGINE_CONNECT, 0, 0);
    ASSERT_TRUE(childNames(descriptor->m_HSRoot).empty());
    verdigo::test::FakeFileDialog files({(root / "none.mp3").u16string() + u'\0'});
    view->SendMessage(WM_COMMAND, tunewick::ids::kCmdImport, 0);
    // The file dialog was opened once, so the import ran as a library command in spite of the
    // popup item set before.
    EXPECT_EQ(files.asked.size(), 1u);
}

TEST_F(HandsetTest, NewPlaylistTakesTheWaitingTracksAndRingtoneFollowsTheSelection)
{
    connect();
    const fs::path file = root / "b.mp3";
    std::ofstream(file) << "bbb";
    CMusicTrack* track = MusicLibrary().AddTrack(song(file.u16string(), u"A", u"B"), nullptr);
    // Tracks put here wait for the playlist about to be created and are uploaded into it once the
    // phone has confirmed it.
    view->m_lstNewPlaylistTracks = {track};
    EXPECT_EQ(view->CreateHSPlaylist(u"Fresh"), IDOK);
    // The 6 creates the playlist. While its answer is handled, the waiting track goes out in a
    // session of its own, 1, 5, 2, and the outer 2 comes last.
    EXPECT_EQ(served(), (std::vector<int>{1, 6, 1, 5, 2, 2}));
    EXPECT_EQ(relay->Requests()[1].name, u"Fresh");
    EXPECT_EQ(childNames(descriptor->m_HSRoot), (std::vector<std::u16string>{u"Rock", u"Empty", u"Fresh"}));
    // The list is emptied, so the next new playlist does not receive the same track again.
    EXPECT_TRUE(view->m_lstNewPlaylistTracks.empty());

    view->ReloadLibrary();
    view->FillCurrentList(MIT_LIBRARY, nullptr);
    selectRows(view->m_listLibrary, {0});
    // Two separate effects: the phone is told to ring with the song of this handle, and the
    // library marks its selected row as a ring tone. The two songs need not be the same, and here
    // they are not.
    EXPECT_EQ(view->SetHSRingtone(first), IDOK);
    EXPECT_EQ(phone->ringtones, (std::vector<std::u16string>{first}));
    CMusicDB::TrackList tones;
    MusicLibrary().GetRingTones(tones);
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_EQ(tones[0], track);
}

// The phone list's menu commands and the PC list's phone commands: which
// question a removal asks, and where uploads and the ringtone go.
TEST_F(HandsetTest, ListCommandsAskAndSendWhatTheSelectionHolds)
{
    connect();
    CFunItemInfo* rockNode = descriptor->m_HSRoot.FindItemByName(u"Rock", 1);
    ASSERT_NE(rockNode, nullptr);
    // No is tried before Yes on the same row, so the first round must leave both songs and the
    // second takes one.
    const struct
    {
        CFunItemInfo* node;
        int answer;
        std::u16string question;
        int songsLeft;
    } removals[] = {
        {&descriptor->m_HSRoot, IDNO, u"Are you sure you want to delete selected item(s) from Library?", 2},
        {&descriptor->m_HSRoot, IDYES, u"Are you sure you want to delete selected item(s) from Library?", 1},
    };
    for (const auto& r : removals) {
        descriptor->SetCurItemInfo(r.node);
        view->FillCurrentList(MIT_HANDSET, r.node);
        selectRows(view->m_listHandset, {0});
        relay->ClearLog();
        FakeMessageBox boxes({r.answer});
        view->SendMessage(WM_COMMAND, tunewick::ids::kCmdHsRemove, 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, r.question);
        // Something is sent exactly when the answer was Yes.
        EXPECT_EQ(served().empty(), r.answer != IDYES);
        EXPECT_EQ(phone->allSongs->GetCount(CMediaDir::kFileList), r.songsLeft);
    }
    {
        // In a playlist the question names the playlist.
        descriptor->SetCurItemInfo(rockNode);
        view->FillCurrentList(MIT_HANDSET_FOLDER, rockNode);
        FakeMessageBox boxes({IDNO});
        selectRows(view->m_listHandsetFolder, {0});
        view->SendMessage(WM_COMMAND, tunewick::ids::kCmdHsRemove, 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Are you sure you want to delete selected item(s) from playlist?");
    }

    // The phone list's menu: refreshing waits while the phone restarts.
    view->FillCurrentList(MIT_HANDSET, &descriptor->m_HSRoot);
    ASSERT_TRUE(relay->Settle());
    selectRows(view->m_listHandset, {0});
    for (const bool restarting : {false, true}) {
        g_bRestartPhone = restarting;
        CMenu menu;
        ASSERT_TRUE(view->BuildListMenu(menu));
        // The menu is built anew in both states. Item 34054 is gray only while the phone restarts,
        // and item 34042 in neither state.
        EXPECT_EQ((menu.GetSubMenu(0)->GetMenuState(34054, MF_BYCOMMAND) & MF_GRAYED) != 0, restarting);
        EXPECT_EQ(menu.GetSubMenu(0)->GetMenuState(34042, MF_BYCOMMAND) & MF_GRAYED, 0u);
    }
    g_bRestartPhone = false;

    // Three songs selected: only the first becomes the ringtone.
    const fs::path music = root / "pc";
    fs::create_directories(music);
    CMusicDB& library = MusicLibrary();
    for (const char* name : {"r1.mp3", "r2.mp3", "r3.mp3"}) {
        std::ofstream(music / name) << name;
        library.AddTrack(song((music / name).u16string(), u"A", u"B"), nullptr);
    }
    view->ReloadLibrary();
    view->FillCurrentList(MIT_LIBRARY, nullptr);
    // The command would have three files to send if it took the whole selection. One upload and
    // one ringtone show that it stops at the first.
    selectRows(view->m_listLibrary, {0, 1, 2});
    relay->ClearLog();
    view->SendMessage(WM_COMMAND, tunewick::ids::kCmdSetRingtone, 0);
    ASSERT_TRUE(relay->Settle());
    EXPECT_EQ(phone->uploaded.size(), 1u);
    EXPECT_EQ(phone->uploaded.count(u"r1.mp3"), 1u);
    ASSERT_EQ(phone->ringtones.size(), 1u);
    CMusicDB::TrackList tones;
    library.GetRingTones(tones);
    ASSERT_EQ(tones.size(), 1u) << "the PC's ring tones name the one song the phone rings with";
    EXPECT_EQ(tones[0]->pName, (music / "r1.mp3").u16string());

    // Uploading the selection goes to the playlist shown last, and the
    // phone's song list is read again with the new songs.
    view->SendMessage(modmsg::WM_UPDATE_OP, PLATFORM_OP_SELECT, reinterpret_cast<LPARAM>(rockNode));
    ASSERT_TRUE(relay->Settle());
    view->FillCurrentList(MIT_LIBRARY, nullptr);
    // Rows 1 and 2 are r2 and r3. As r1 went to the phone with the ringtone, these two names can
    // only come from this upload.
    selectRows(view->m_listLibrary, {1, 2});
    relay->ClearLog();
    view->SendMessage(WM_COMMAND, tunewick::ids::kCmdUploadSelected, 0);
    ASSERT_TRUE(relay->Settle());
    const auto requests = relay->Requests();
    ASSERT_FALSE(requests.empty());
    // Request 0 opens the session, so the first song is request 1. Its handle names the folder it
    // goes into.
    EXPECT_EQ(requests[1].command, CMD_AUDIO_ADDDATA);
    EXPECT_EQ(requests[1].handle, rock) << "into the playlist shown last";
    EXPECT_EQ(phone->uploaded.count(u"r2.mp3"), 1u);
    EXPECT_EQ(phone->uploaded.count(u"r3.mp3"), 1u);
    view->FillCurrentList(MIT_HANDSET, nullptr);
    ASSERT_TRUE(relay->Settle());
    // Compared with the phone's own count, so the check holds however many songs the steps above
    // have added or removed.
    EXPECT_EQ(view->m_listHandset.GetItemCount(), phone->allSongs->GetCount(CMediaDir::kFileList));
}

TEST(TransferTexts, SizesAndBarScale)
{
    // Below 1024 the plain number of bytes is shown, and from there on two decimals of the largest
    // unit that fits: 1536 / 1024 gives 1.50 KB. The last row needs more than 32 bits.
    const struct
    {
        std::uint64_t bytes;
        std::u16string text;
    } sizes[] = {
        {0, u"0 Bytes"},
        {1023, u"1023 Bytes"},
        {1536, u"1.50 KB"},
        {0x100000, u"1.00 MB"},
        {0x40000000, u"1.00 GB"},
        {5ULL << 30, u"5.00 GB"},
    };
    for (const auto& c : sizes)
        EXPECT_EQ(compat::ui::formatByteSize(c.bytes), c.text) << c.bytes;

    // The expected scales follow total / 2147483647 + 1 in whole numbers: 6000000000 gives 2 + 1 =
    // 3, and 2^40 gives 512 + 1 = 513. An empty batch still gets 1, so dividing by the scale is
    // possible.
    const struct
    {
        std::uint64_t total;
        std::int64_t scale;
    } scales[] = {{0, 1}, {2147483646ULL, 1}, {2147483647ULL, 2}, {6000000000ULL, 3}, {1ULL << 40, 513}};
    for (const auto& c : scales) {
        EXPECT_EQ(CAudioTransferDlg::ScaleFor(c.total), c.scale) << c.total;
        // The largest bar position, the total divided by the scale, must fit a signed 32-bit int.
        EXPECT_LE(static_cast<std::int64_t>(c.total) / c.scale, 2147483647LL);
    }
}

TEST_F(HandsetTest, BatchesOverFourGigabytesDrawAMonotoneBar)
{
    // Three songs the phone says are 2,000,000,000 bytes each.
    std::vector<CAudioFile> big(3, CAudioFile(7));
    for (int i = 0; i < 3; ++i) {
        const std::u16string handle = phone->AddSong(u"Big" + std::u16string(1, char16_t(u'0' + i)) + u".mp3", "b");
        // Each song really holds one byte, and only the size it reports is large. The size is set
        // in the copy that goes into the request and in the phone's own entry, so that both sides
        // agree on 2000000000.
        big[static_cast<std::size_t>(i)]
            = *static_cast<CAudioFile*>(phone->allSongs->FindEntry(handle.c_str(), nullptr, 0));
        big[static_cast<std::size_t>(i)].m_nSize = 2000000000;
        static_cast<CAudioFile*>(phone->allSongs->FindEntry(handle.c_str(), nullptr, 0))->m_nSize = 2000000000;
    }
    CAudioTransferDlg dialog(view.get(), view.get(), 0, true);
    AudioRecordList records;
    for (auto& file : big) {
        auto record = MakeAudioRecord(CMD_AUDIO_GETDATA);
        record->m_file = file;
        records.push_back(std::move(record));
    }
    dialog.SetRecords(std::move(records));
    std::vector<int> positions;
    int maximum = 0;
    QTimer sampler;
    // The timer fires inside the dialog's own event loop, so the bar is read while the transfer
    // runs. Before the bar has a widget there is nothing to read and the tick is skipped.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (dialog.m_bar.widget()) {
            auto* bar = qobject_cast<QProgressBar*>(dialog.m_bar.widget());
            if (bar) {
                positions.push_back(bar->value());
                maximum = bar->maximum();
            }
        }
    });
    sampler.start(1);
    EXPECT_EQ(verdigo::test::runModal(dialog), IDOK);
    sampler.stop();
    // The last step may fall between two ticks, so the final position is added after the dialog
    // has closed.
    positions.push_back(dialog.m_bar.GetPos());
    // Three times 2000000000 is 6000000000, beyond 32 bits. Divided by the scale of 3, it gives
    // the bar a maximum of 2000000000, which fits an int, while transferred() still counts the
    // real bytes.
    EXPECT_EQ(dialog.scale(), 3);
    EXPECT_EQ(dialog.transferred(), 6000000000ULL);
    EXPECT_EQ(maximum, 2000000000);
    ASSERT_FALSE(positions.empty());
    // A sum that overflowed would show as a position lower than the one before it.
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(positions.back(), maximum);
}

} // namespace
} // namespace tunewick::test
