// The handset layer of the video view against the fake relay: the phone's
// folders come with the engine link, a folder's videos are listed with
// thumbnails, downloaded into the video store (the video file and a link
// entry in the folder's playlist, replacing an older file whole) and
// deleted; hostile names never become paths; uploads keep their rows; the
// link going away empties the handset side. Grabs under artifacts.
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/TextCodec.h"
#include "datamodel/ui/CReplaceConfirmDlg.h"
#include "media/Framelens/tests/ClipMaker.h"
#include "mediashelf_ids.h"
#include "modules/MediaShelf/CFileCopyDlg.h"
#include "modules/MediaShelf/CTransferProgressDlg.h"
#include "modules/MediaShelf/dialogs/NameDialogs.h"
#include "modules/MediaShelf/dialogs/SlotDialogs.h"
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/tests/support/MediaViewSteps.h"
#include "modules/MediaShelf/tests/support/ReplaceAnswer.h"
#include "modules/MediaShelf/view/MediaViewMessages.h"
#include "modules/Reelhouse/store/VideoThumbnail.h"
#include "modules/Reelhouse/tests/ReelhouseTestCaps.h"
#include "modules/Reelhouse/tests/VideoTestState.h"
#include "modules/Reelhouse/tests/support/FakeRelay.h"
#include "modules/Reelhouse/tests/support/PreviewFakes.h"
#include "modules/Reelhouse/view/CVideoMgrViewBase.h"
#include "reelhouse_ids.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using namespace reelhouse;
using mediashelf::ToPath;
using reelhouse::test::FakeRelay;
using reelhouse::test::TestVideoState;
using reelhouse::test::video;
using verdigo::test::FakeMessageBox;

namespace {

std::vector<std::uint8_t> fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> textBytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

using verdigo::test::ReplaceAnswer;

class HandsetVideoViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_bRestartPhone = 0;
        SetCacheModify(false);
        test::PublishVideoKinds({{1, 0x8 | 0x1000 | 0x4000}});
        descriptor = test::OpenTestVideoStore();
        ASSERT_NE(descriptor, nullptr);

        const fs::path root = std::getenv("VERDIGO_ROOT");
        framelens::test::makeClip(root / "clip.mp4", {});
        clip = fileBytes(root / "clip.mp4");
        ASSERT_FALSE(clip.empty());
        auto& camera = relay.AddFolder(u"/sdcard/DCIM/Camera", u"Camera", 0x10);
        relay.AddVideo(camera, u"VID_0001.mp4", clip);
        relay.AddVideo(camera, u"VID_0002.MP4", textBytes("not a video at all"));
        relay.AddVideo(camera, u"../zz-escape.mp4", textBytes("hostile"));
        relay.AddFolder(u"/sdcard/Movies", u"Movies", 0x11);

        view = verdigo::test::ShowMediaView<CVideoMgrViewBase>(720, 480, TestVideoState());
    }

    void TearDown() override
    {
        view.reset();
        relay.Stop();
        descriptor.reset();
    }

    void connect() { verdigo::test::ConnectPhone(*view, *descriptor, 2); }

    CFunItemInfo* folderNode(int i) { return verdigo::test::HandsetFolderNode(*descriptor, i); }

    void openCamera() { verdigo::test::OpenPhoneFolder(*view, folderNode(0), 3); }

    void select(const std::vector<int>& rows) { verdigo::test::SelectRows(view->handsetList(), rows); }

    // The thumbnails are made on a worker; a broken video costs it a grab's
    // whole bound.
    bool thumbnailsArrive()
    {
        return verdigo::test::pumpUntil([&] { return !view->thumbnailsPending(); }, std::chrono::seconds(60));
    }

    const VideoRow& cameraRow(std::size_t i) { return view->videos().kinds()[0]->m_Folders[0]->m_Rows[i]; }

    bool rowHasIcon(int row) { return !view->handsetList().control()->topLevelItem(row)->icon(0).isNull(); }

    fs::path cameraFolder() const { return ToPath(video().videoDir) / "sdcard_DCIM_Camera"; }

    FakeRelay relay;
    std::vector<std::uint8_t> clip;
    std::unique_ptr<CVideoFunDLLInfo> descriptor;
    std::unique_ptr<CVideoMgrViewBase> view;
};

} // namespace

TEST_F(HandsetVideoViewTest, TheLinkBringsTheFoldersAndLosingItEmptiesTheHandsetSide)
{
    connect();
    EXPECT_EQ(std::u16string(folderNode(0)->m_strName), u"Camera");
    EXPECT_EQ(std::u16string(folderNode(0)->m_strDir), u"sdcard_DCIM_Camera");
    EXPECT_EQ(folderNode(1)->m_nKind, 4);
    EXPECT_EQ(view->handsetList().GetItemCount(), 2);

    // A second link does not add the folders twice: a folder of the same key
    // is updated.
    view->SendMessage(modmsg::WM_RELOAD_HANDSET, 0, 0);
    EXPECT_EQ(descriptor->GetHSItemInfo()->m_Children.GetCount(), 2);
    EXPECT_EQ(view->videos().kinds()[0]->m_Folders.size(), 2u);

    view->SendMessage(modmsg::WM_ENGINE_CONNECT, 0, 0);
    EXPECT_EQ(descriptor->GetHSItemInfo()->m_Children.GetCount(), 0);
    EXPECT_TRUE(view->videos().kinds()[0]->m_Folders.empty());
    EXPECT_EQ(view->handsetList().GetItemCount(), 0);
}

// A link that comes while another module reads the phone lists the folders
// once that module is done.
TEST_F(HandsetVideoViewTest, TheFoldersComeOnceAnotherModuleLetsGoOfThePhone)
{
    verdigo::test::ConnectWhileThePhoneIsHeldElsewhere(*view, *descriptor, 2);
    EXPECT_EQ(view->handsetList().GetItemCount(), 2);
}

// The view made before the phone's kinds are known (Videos opened while
// the phone still links) takes them at the link.
TEST_F(HandsetVideoViewTest, AViewMadeBeforeThePhonesKindsListsItsFoldersAtTheLink)
{
    view.reset();
    test::PublishVideoKinds({});
    view = verdigo::test::ShowMediaView<CVideoMgrViewBase>(720, 480, TestVideoState());
    test::PublishVideoKinds({{1, 0x8 | 0x1000 | 0x4000}});
    connect();
    EXPECT_EQ(view->handsetList().GetItemCount(), 2);
    openCamera();
    EXPECT_EQ(view->handsetList().GetItemText(0, 0), u"VID_0001.mp4");
}

TEST_F(HandsetVideoViewTest, AFolderShowsItsVideosAndAnUnknownKeyShowsTheLastFolder)
{
    connect();
    openCamera();
    EXPECT_EQ(view->viewMode(), CVideoMgrViewBase::kModeHandset);
    EXPECT_FALSE(view->showsFolders());
    EXPECT_EQ(view->handsetList().GetItemText(0, 0), u"VID_0001.mp4");
    // The path the phone gave is cut to its last name.
    EXPECT_EQ(view->handsetList().GetItemText(2, 0), u"zz-escape.mp4");
    EXPECT_EQ(view->handsetList().GetItemText(1, 1), u"  0.0 KB");

    view->SelectHandsetFolder(u"no_such_folder");
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return view->handsetList().GetItemCount() == 0; }));
    EXPECT_EQ(view->videos().kinds()[0]->CurrentFolder()->m_strDir, u"sdcard_Movies");
}

TEST_F(HandsetVideoViewTest, DownloadedVideosLandBesideTheUsersVideosWithALinkInTheirPlaylist)
{
    connect();
    openCamera();
    select({0, 1, 2});
    FakeMessageBox boxes({IDOK});
    view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDownloadSelected, 0);
    relay.Stop();

    EXPECT_EQ(fileBytes(cameraFolder() / "VID_0001.mp4"), clip);
    // The entry's extension is lowered; the bytes are the phone's.
    EXPECT_EQ(fileBytes(cameraFolder() / "VID_0002.mp4"), textBytes("not a video at all"));
    // The hostile name is cut to one name and lands inside the folder.
    EXPECT_EQ(fileBytes(cameraFolder() / "zz-escape.mp4"), textBytes("hostile"));
    EXPECT_FALSE(fs::exists(ToPath(video().videoDir) / "zz-escape.mp4"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Downloaded from handset successfully.");

    CFunItemInfo* playlist = descriptor->GetPCItemInfo()->FindItemByHSUniqueID(u"sdcard_DCIM_Camera");
    ASSERT_NE(playlist, nullptr);
    EXPECT_EQ(std::u16string(playlist->m_strName), u"Camera");
    std::u16string folder = mediashelf::GetNodeDataPath(video().layout, playlist);
    std::u16string name = u"VID_0001.mp4";
    ASSERT_TRUE(mediashelf::GetTargetFileInfo(folder, name, nullptr));
    EXPECT_EQ(ToPath(folder), cameraFolder());
    ASSERT_TRUE(thumbnailsArrive());
    // The clip gave a thumbnail, kept for the handset list; the broken
    // video none.
    EXPECT_FALSE(view->videos().kinds()[0]->CurrentFolder()->m_Rows[0].thumb.isNull());
    EXPECT_TRUE(view->videos().kinds()[0]->CurrentFolder()->m_Rows[1].thumb.isNull());
    // The entry's cell is in the video store's own cache, none in the
    // photo album's.
    const fs::path playlistFolder = ToPath(mediashelf::GetNodeDataPath(video().layout, playlist));
    EXPECT_TRUE(fs::exists(ThumbnailCacheFile(playlistFolder, 138, 138, u"VID_0001.mp4")));
    EXPECT_FALSE(fs::exists(playlistFolder / "ALBUM.DB"));
    EXPECT_EQ(video().latest.Latest(10).size(), 3u);
    // The row tells the picture's size; a phone that gives no taken time
    // shows the modified one there.
    const QImage& thumb = view->videos().kinds()[0]->CurrentFolder()->m_Rows[0].thumb;
    EXPECT_EQ(view->handsetList().GetItemText(0, 5),
        QStringLiteral("%1x%2").arg(thumb.width()).arg(thumb.height()).toStdU16String());
    EXPECT_EQ(view->handsetList().GetItemText(1, 5), u"");
    EXPECT_FALSE(view->handsetList().GetItemText(0, 3).empty());
    EXPECT_EQ(view->handsetList().GetItemText(0, 4), view->handsetList().GetItemText(0, 3));
    select({});
    verdigo::test::grab(view.get(), "phone-videos");
}

// A grab may take its whole bound per video: the downloads finish and the
// window goes on while the worker waits its turn at the media lock (held
// here by another grab), and the pictures come after, into their rows.
TEST_F(HandsetVideoViewTest, DownloadThumbnailsAreMadeOffTheWindowsThreadAndComeAfter)
{
    relay.AddVideo(relay.folders[0], u"VID_0003.mp4", clip);
    relay.AddVideo(relay.folders[0], u"VID_0004.mp4", clip);
    connect();
    verdigo::test::OpenPhoneFolder(*view, folderNode(0), 5);
    select({0, 1, 2, 3, 4});
    {
        reelhouse::test::HeldMediaLock grabInProgress;
        FakeMessageBox boxes({IDOK});
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDownloadSelected, 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Downloaded from handset successfully.");
        EXPECT_EQ(fileBytes(cameraFolder() / "VID_0004.mp4"), clip);
        // Several ticks of the window's own timer: its thread is free.
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(0);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return ticks >= 3; }));
        EXPECT_TRUE(view->thumbnailsPending());
        for (int row = 0; row < 5; ++row) {
            EXPECT_TRUE(cameraRow(static_cast<std::size_t>(row)).thumb.isNull()) << row;
            EXPECT_FALSE(rowHasIcon(row)) << row;
        }
    }
    ASSERT_TRUE(thumbnailsArrive());
    const fs::path cache = ToPath(video().handsetCacheDir) / "sdcard_DCIM_Camera";
    // The rows go by name; each keeps its video's place in the table.
    const struct
    {
        int row;
        std::size_t index;
        std::u16string name;
        bool picture;
    } rows[] = {
        {0, 0, u"VID_0001.mp4", true},
        {1, 1, u"VID_0002.MP4", false},
        {2, 3, u"VID_0003.mp4", true},
        {3, 4, u"VID_0004.mp4", true},
        {4, 2, u"zz-escape.mp4", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(compat::utf16ToUtf8(r.name));
        ASSERT_EQ(view->handsetList().GetItemText(r.row, 0), r.name);
        EXPECT_EQ(view->handsetList().GetItemData(r.row), r.index);
        EXPECT_EQ(!cameraRow(r.index).thumb.isNull(), r.picture);
        EXPECT_EQ(rowHasIcon(r.row), r.picture);
        EXPECT_EQ(fs::exists(ThumbnailCacheFile(cache, 138, 138, r.name)), r.picture);
    }
    select({});
    verdigo::test::grab(view.get(), "phone-videos-thumbnails-after");
}

// The list may show another folder when a picture comes: it lands in its
// own folder's row, never on the row of that number in the list shown.
TEST_F(HandsetVideoViewTest, APictureThatComesAfterTheListMovedOnKeepsToItsOwnRow)
{
    relay.AddVideo(relay.folders[1], u"holiday.mp4", textBytes("one take"));
    connect();
    openCamera();
    select({0});
    {
        reelhouse::test::HeldMediaLock grabInProgress;
        FakeMessageBox boxes({IDOK});
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDownloadSelected, 0);
        verdigo::test::OpenPhoneFolder(*view, folderNode(1), 1);
        ASSERT_EQ(view->handsetList().GetItemText(0, 0), u"holiday.mp4");
    }
    ASSERT_TRUE(thumbnailsArrive());
    EXPECT_FALSE(rowHasIcon(0)) << "the other folder's row of that number";
    EXPECT_TRUE(view->videos().kinds()[0]->m_Folders[1]->m_Rows[0].thumb.isNull());
    EXPECT_FALSE(cameraRow(0).thumb.isNull());

    view->SendMessage(mediashelf::WM_SELECT_HANDSET_FOLDER, reinterpret_cast<WPARAM>(folderNode(0)), 0);
    verdigo::test::pumpUntilIdle();
    ASSERT_EQ(view->handsetList().GetItemText(0, 0), u"VID_0001.mp4");
    EXPECT_TRUE(rowHasIcon(0));
}

TEST_F(HandsetVideoViewTest, DownloadingAVideoAlreadyOnThePcAsksAndReplacesItWhole)
{
    connect();
    openCamera();
    select({1});
    {
        FakeMessageBox boxes({IDOK});
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDownloadSelected, 0);
    }
    relay.folders[0].videos[1].bytes = textBytes("the phone's newer take");
    // A reader holding the old file (the preview) keeps its bytes; the
    // library gets the new file whole.
    std::ifstream held(cameraFolder() / "VID_0002.mp4", std::ios::binary);
    ASSERT_TRUE(held.is_open());

    const struct
    {
        const char* name;
        int answer;
        std::string expected;
        bool saved;
    } cases[] = {
        {"skip", CReplaceConfirmDlg::kSkip, "not a video at all", false},
        {"cancel", CReplaceConfirmDlg::kCancel, "not a video at all", false},
        {"replace", CReplaceConfirmDlg::kReplace, "the phone's newer take", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMessageBox boxes(c.saved ? std::deque<int>{IDOK} : std::deque<int>{});
        ReplaceAnswer answer(c.answer);
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDownloadSelected, 0);
        EXPECT_EQ(answer.asked, 1);
        EXPECT_EQ(fileBytes(cameraFolder() / "VID_0002.mp4"), textBytes(c.expected));
        EXPECT_EQ(boxes.shown.size(), c.saved ? 1u : 0u);
    }
    const std::string old(std::istreambuf_iterator<char>(held), {});
    EXPECT_EQ(old, "not a video at all");
    // Nothing half-written is left beside it.
    for (const auto& entry : fs::directory_iterator(cameraFolder()))
        EXPECT_EQ(entry.path().filename().string().rfind(".part-", 0), std::string::npos);
}

TEST_F(HandsetVideoViewTest, AFileWhoseEntryIsGoneIsAskedAboutAndAPlantedLinkIsNotFollowed)
{
    connect();
    openCamera();
    // The user's own file where a download would land, with no entry for it
    // in the playlist; and a link planted under the old copy's working name.
    fs::create_directories(cameraFolder());
    std::ofstream(cameraFolder() / "VID_0002.mp4", std::ios::binary) << "the user's own";
    const fs::path outside = fs::path(std::getenv("VERDIGO_ROOT")) / "outside.mp4";
    std::ofstream(outside, std::ios::binary) << "outside";
    fs::create_symlink(outside, cameraFolder() / ".part-VID_0001.mp4");
    std::ofstream(cameraFolder() / "VID_0003.mp4", std::ios::binary) << "another of the user's";
    fs::create_symlink(outside, cameraFolder() / "zz-escape.mp4");

    select({0, 1});
    {
        FakeMessageBox boxes;
        ReplaceAnswer answer(CReplaceConfirmDlg::kSkip);
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDownloadSelected, 0);
        EXPECT_EQ(answer.asked, 1);
    }
    EXPECT_EQ(fileBytes(cameraFolder() / "VID_0002.mp4"), textBytes("the user's own"));
    EXPECT_EQ(fileBytes(cameraFolder() / "VID_0001.mp4"), clip);
    EXPECT_FALSE(fs::is_symlink(cameraFolder() / "VID_0001.mp4"));
    EXPECT_EQ(fileBytes(outside), textBytes("outside"));

    // Replaced when the user says so; a link at the target itself is never
    // written through.
    select({2});
    {
        FakeMessageBox boxes({IDOK});
        ReplaceAnswer answer(CReplaceConfirmDlg::kReplace);
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDownloadSelected, 0);
        EXPECT_EQ(answer.asked, 1);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Failed to save the file.");
    }
    EXPECT_EQ(fileBytes(outside), textBytes("outside"));
    EXPECT_TRUE(fs::is_symlink(cameraFolder() / "zz-escape.mp4"));
}

// Saved under a name the user types, a video never lands on another file of
// the user's: a typed name that comes to one once its extension is lowered
// saves nothing over it; a free name takes the video.
TEST_F(HandsetVideoViewTest, AVideoSavedUnderAnotherNameNeverReplacesAnotherFileOfTheUser)
{
    connect();
    openCamera();
    fs::create_directories(cameraFolder());
    std::ofstream(cameraFolder() / "VID_0001.mp4", std::ios::binary) << "the user's own";
    std::ofstream(cameraFolder() / "Holiday.mp4", std::ios::binary) << "the user's holiday";
    const struct
    {
        const char* name;
        std::u16string typed;
        std::u16string note;
    } cases[] = {
        {"a name another file takes", u"Holiday.MP4", u"Failed to save the file."},
        {"a free name", u"Renamed.mp4", u"Downloaded from handset successfully."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        select({0});
        ReplaceAnswer saveAs(CReplaceConfirmDlg::kSave, "", c.typed);
        FakeMessageBox boxes({IDOK});
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDownloadSelected, 0);
        EXPECT_EQ(saveAs.asked, 1);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.note);
        ASSERT_TRUE(thumbnailsArrive());
    }
    EXPECT_EQ(fileBytes(cameraFolder() / "Holiday.mp4"), textBytes("the user's holiday"));
    EXPECT_EQ(fileBytes(cameraFolder() / "VID_0001.mp4"), textBytes("the user's own"));
    EXPECT_EQ(fileBytes(cameraFolder() / "Renamed.mp4"), clip);
}

// A phone folder named like a folder of the video store or a caption folder
// beside the user's videos gets a playlist and a video folder of its own;
// what the store holds there stays as it was.
TEST_F(HandsetVideoViewTest, APhoneFolderNamedLikeTheStoresOwnWritesOnlyIntoItsOwnFolders)
{
    const fs::path store = ToPath(video().layout.root);
    const fs::path videos = ToPath(video().videoDir);
    const struct
    {
        std::u16string uid;
        fs::path planted;
    } cases[] = {
        {u"/[FFF010].[V]", store / "[FFF010].[V]" / "VID_0009.mp4"},
        {u"/[My Videos]", videos / "[My Videos]" / "VID_0009.mp4"},
        {u"/VIDEO.DB", store / "VIDEO.DB" / "VID_0009.mp4"},
    };
    for (const auto& c : cases) {
        auto& folder = relay.AddFolder(c.uid, u"odd", 0x20 + static_cast<std::uint32_t>(&c - cases));
        relay.AddVideo(folder, u"VID_0009.mp4", textBytes("from the phone"));
        fs::create_directories(c.planted.parent_path());
        std::ofstream(c.planted, std::ios::binary) << "the store's own";
    }
    verdigo::test::ConnectPhone(*view, *descriptor, static_cast<int>(2 + std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::string(c.uid.begin(), c.uid.end()));
        verdigo::test::OpenPhoneFolder(*view, folderNode(static_cast<int>(2 + i)), 1);
        select({0});
        FakeMessageBox boxes({IDOK});
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDownloadSelected, 0);
        EXPECT_EQ(fileBytes(c.planted), textBytes("the store's own"));
        const std::u16string key = mediashelf::FolderKeyFromUid(c.uid);
        EXPECT_NE(key, c.uid.substr(1));
        EXPECT_EQ(fileBytes(videos / ToPath(key) / "VID_0009.mp4"), textBytes("from the phone"));
        CFunItemInfo* playlist = descriptor->GetPCItemInfo()->FindItemByHSUniqueID(key.c_str());
        ASSERT_NE(playlist, nullptr);
        EXPECT_EQ(ToPath(mediashelf::GetNodeDataPath(video().layout, playlist)), store / ToPath(key));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Downloaded from handset successfully.");
    }
    ASSERT_TRUE(thumbnailsArrive());
}

TEST_F(HandsetVideoViewTest, DeletedVideosLeaveThePhoneAndTheOthersKeepTheirIndexes)
{
    connect();
    openCamera();
    select({0, 1});
    FakeMessageBox boxes({IDYES, IDOK});
    view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDelete, 0);
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return view->handsetList().GetItemCount() == 1; }));
    EXPECT_EQ(relay.folders[0].videos.size(), 1u);
    EXPECT_EQ(view->handsetList().GetItemText(0, 0), u"zz-escape.mp4");
    EXPECT_EQ(view->handsetList().GetItemData(0), 2u);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, u"Are you sure you want to delete the selected file(s)?");
    // Two videos, one note, after the second reply.
    EXPECT_EQ(boxes.shown[1].text, u"Command executed successfully!");

    select({0});
    FakeMessageBox refused({IDNO});
    view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDelete, 0);
    EXPECT_EQ(relay.folders[0].videos.size(), 1u);
}

// A phone that restarts after a change says so after the delete question,
// before anything goes, until the note's box is ticked; a phone that does
// not restart never shows it (the test above).
TEST_F(HandsetVideoViewTest, APhoneThatRestartsSaysSoBeforeADeleteUntilTheNoteIsTickedOff)
{
    const std::u16string note = u"Please note that the handset will be restarted automatically when update "
                                u"finishes.\n\nIf the handset fails to restart automatically, especially when the "
                                u"handset is being recharged, you need to power on the handset manually.";
    test::PublishVideoKinds({{1, 0x8 | 0x1000 | 0x4000 | 0x20000000}});
    video().noRestartNote = false;
    relay.AddVideo(relay.folders[0], u"VID_0003.mp4", clip);
    connect();
    verdigo::test::OpenPhoneFolder(*view, folderNode(0), 4);
    const struct
    {
        const char* name;
        bool tick;
        bool noteShown;
        bool silencedAfter;
    } rounds[] = {
        {"shown, box left clear", false, true, false},
        {"shown again, box ticked", true, true, true},
        {"silenced", false, false, true},
    };
    std::size_t left = relay.folders[0].videos.size();
    ASSERT_EQ(left, 4u);
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.name);
        select({0});
        FakeMessageBox boxes({IDYES});
        if (round.noteShown)
            round.tick ? boxes.expectChecked(IDOK) : boxes.expect(IDOK);
        boxes.expect(IDOK);
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDelete, 0);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.folders[0].videos.size() == left - 1; }));
        --left;
        std::vector<std::u16string> texts;
        for (const auto& shown : boxes.shown)
            texts.push_back(shown.text);
        std::vector<std::u16string> expected{u"Are you sure you want to delete the selected file(s)?"};
        if (round.noteShown)
            expected.push_back(note);
        expected.push_back(u"File deleted successfully.");
        EXPECT_EQ(texts, expected);
        if (round.noteShown) {
            EXPECT_EQ(boxes.shown[1].checkText, u"Don't show this message again.");
        }
        EXPECT_EQ(video().noRestartNote, round.silencedAfter);
    }
    // A No to the question shows no note and deletes nothing.
    video().noRestartNote = false;
    select({0});
    FakeMessageBox refused({IDNO});
    view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDelete, 0);
    EXPECT_EQ(refused.shown.size(), 1u);
    EXPECT_EQ(relay.folders[0].videos.size(), left);
    video().noRestartNote = false;
}

TEST_F(HandsetVideoViewTest, AnUploadReplacesTheRowOfItsNameOrGoesInAtTheEnd)
{
    connect();
    openCamera();
    const fs::path root = std::getenv("VERDIGO_ROOT");
    std::ofstream(root / "vid_0001.MP4") << "edited on the PC";
    std::ofstream(root / "new.mp4") << "made on the PC";
    const struct
    {
        const char* name;
        fs::path file;
        int index;
        bool replaces;
    } cases[] = {
        {"same name, case ignored", root / "vid_0001.MP4", 0, true},
        {"new name", root / "new.mp4", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = view->BuildUploadRequest(1, c.file.u16string());
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->m_nIndex, c.index);
        EXPECT_EQ(ReplaceFlag(*request), c.replaces);
        view->PendingUploads() = 1;
        FakeMessageBox boxes({IDOK});
        mediashelf::JobList jobs;
        jobs.push_back(mediashelf::ownRecord(request.release()));
        mediashelf::CTransferProgressDlg dialog(videoRecords(), view.get(), 3, false, false, nullptr);
        dialog.m_pOwnerWnd = view.get();
        dialog.m_pJobList = &jobs;
        dialog.DoModal();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Upload to handset successfully!");
        EXPECT_EQ(view->PendingUploads(), 0);
    }
    const auto& rows = view->videos().kinds()[0]->CurrentFolder()->m_Rows;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, u"vid_0001.MP4");
    EXPECT_EQ(rows[3].name, u"new.mp4");
    EXPECT_EQ(relay.folders[0].videos.size(), 4u);
}

TEST_F(HandsetVideoViewTest, APhoneThatVanishesLeavesTheStoreUntouched)
{
    connect();
    openCamera();
    relay.absent = true;
    select({0});
    FakeMessageBox boxes;
    view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDownloadSelected, 0);
    EXPECT_FALSE(fs::exists(cameraFolder() / "VID_0001.mp4"));
    EXPECT_EQ(descriptor->GetPCItemInfo()->FindItemByHSUniqueID(u"sdcard_DCIM_Camera"), nullptr);
    EXPECT_TRUE(boxes.shown.empty());
}

// The phone going while a command waits (for the phone, a question or the
// copy of a video it sent) takes its folders and their rows off the page;
// the command ends with what it already held: a video it received is saved
// whole, nothing more is deleted on the phone, and no row of the gone
// folder comes back.
TEST_F(HandsetVideoViewTest, APhoneThatGoesWhileACommandWaitsLeavesThePageEmptyAndTheCommandWhole)
{
    const auto phoneGoes = [this] {
        relay.absent = true;
        view->SendMessage(modmsg::WM_ENGINE_CONNECT, 0, 0);
    };
    const HWND window = view->GetSafeHwnd();
    const struct
    {
        const char* name;
        std::function<void()> command;
        std::size_t onPhone;
        std::vector<std::uint8_t> first; // VID_0001.mp4 beside the user's videos after the command
    } cases[] = {
        {"a delete on its way to the phone",
            [&] {
                select({0});
                relay.HoldAt(mediashelf::kOpRemove, 1);
                verdigo::test::ActWhenHeld held(relay, phoneGoes);
                FakeMessageBox boxes({IDYES});
                view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDelete, 0);
                EXPECT_TRUE(held.acted());
            },
            3, textBytes("the user's own")},
        {"a download whose replace question stands",
            [&] {
                select({0});
                ReplaceAnswer replace(CReplaceConfirmDlg::kReplace);
                replace.whileAsked = phoneGoes;
                FakeMessageBox boxes({IDOK});
                view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDownloadSelected, 0);
                EXPECT_EQ(replace.asked, 1);
                ASSERT_EQ(boxes.shown.size(), 1u);
                EXPECT_EQ(boxes.shown[0].text, u"Downloaded from handset successfully.");
            },
            3, clip},
        {"a download whose copy is under way",
            [&] {
                fs::remove(cameraFolder() / "VID_0001.mp4");
                select({0});
                // As the relay tells of a link it found gone.
                mediashelf::CFileCopyDlg::setBeforeCopy([window](std::size_t) {
                    ::PostMessage(window, modmsg::WM_ENGINE_CONNECT, 0, 0);
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                });
                FakeMessageBox boxes({IDOK});
                view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDownloadSelected, 0);
                mediashelf::CFileCopyDlg::setBeforeCopy(nullptr);
                ASSERT_EQ(boxes.shown.size(), 1u);
                EXPECT_EQ(boxes.shown[0].text, u"Downloaded from handset successfully.");
            },
            3, clip},
    };
    const auto phone = relay.folders[0].videos;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        relay.absent = false;
        relay.folders[0].videos = phone;
        fs::create_directories(cameraFolder());
        std::ofstream(cameraFolder() / "VID_0001.mp4", std::ios::binary) << "the user's own";
        view->SendMessage(modmsg::WM_ENGINE_CONNECT, 0, 0);
        connect();
        openCamera();
        c.command();
        relay.Release();
        ASSERT_TRUE(thumbnailsArrive());
        EXPECT_EQ(relay.folders[0].videos.size(), c.onPhone);
        EXPECT_EQ(fileBytes(cameraFolder() / "VID_0001.mp4"), c.first);
        for (const auto& kind : view->videos().kinds())
            EXPECT_TRUE(kind->m_Folders.empty()) << "a folder of the phone that went";
        EXPECT_EQ(view->handsetList().GetItemCount(), 0);
        EXPECT_EQ(descriptor->GetHSItemInfo()->m_Children.GetCount(), 0);
    }
}

TEST_F(HandsetVideoViewTest, SynchronizationFetchesTheCameraVideosOnceAndLogsWhatItDid)
{
    relay.folders[0].videos[0].flags = kCameraVideo;
    relay.folders[0].videos[1].flags = kCameraVideo;
    connect();
    auto logTexts = [](const VideoSyncRequest& request) {
        std::vector<std::u16string> texts;
        for (const auto& entry : request.log)
            texts.push_back(entry.text);
        return texts;
    };
    VideoSyncRequest refused;
    EXPECT_EQ(view->SendMessage(CVideoMgrViewBase::kVideoSync, 199, reinterpret_cast<LPARAM>(&refused)), 1);

    FakeMessageBox boxes;
    VideoSyncRequest first;
    EXPECT_EQ(view->SendMessage(CVideoMgrViewBase::kVideoSync, 200, reinterpret_cast<LPARAM>(&first)), 0);
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(fileBytes(cameraFolder() / "VID_0001.mp4"), clip);
    EXPECT_EQ(fileBytes(cameraFolder() / "VID_0002.mp4"), textBytes("not a video at all"));
    EXPECT_FALSE(fs::exists(cameraFolder() / "zz-escape.mp4")) << "not recorded by the camera";
    const auto texts = logTexts(first);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], u"Started video synchronization.");
    EXPECT_EQ(texts[1].rfind(u"Video file(s) synchronized - Added: 2, Modified: 0, Time: ", 0), 0u)
        << compat::utf16ToUtf8(texts[1]);

    // Everything is on the PC with the phone's size: nothing is asked for.
    const std::size_t asked = relay.Requests().size();
    VideoSyncRequest second;
    view->SendMessage(CVideoMgrViewBase::kVideoSync, 200, reinterpret_cast<LPARAM>(&second));
    EXPECT_EQ(logTexts(second),
        (std::vector<std::u16string>{
            u"Started video synchronization.", u"Video file(s) synchronized - Added: 0, Modified: 0, Time: 0 sec."}));
    for (std::size_t i = asked; i < relay.Requests().size(); ++i)
        EXPECT_NE(relay.Requests()[i].operation, 5);
    EXPECT_TRUE(boxes.shown.empty()) << "a synchronization shows no box";
}

TEST_F(HandsetVideoViewTest, TheToolbarDownloadTakesTheVideoPickedByNameOrTheFirst)
{
    connect();
    openCamera();
    const struct
    {
        const char* name;
        std::uint32_t functions;
        int pick; // -1: no chooser; 3: its "Select All"
        std::vector<int> fetched;
    } cases[] = {
        {"a kind that offers no choice", 0x8 | 0x1000 | 0x4000, -1, {0}},
        {"the second name", 0x8 | 0x1 | 0x2000 | 0x4000, 1, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PublishVideoKinds({{1, c.functions}});
        const std::size_t before = relay.Requests().size();
        bool chose = false;
        std::unique_ptr<verdigo::test::ModalWatch> watch;
        if (c.pick >= 0)
            watch = verdigo::test::whenModalShows([&](QWidget* widget) {
                auto* dialog = dynamic_cast<mediashelf::CComboSelectDlg*>(widget);
                if (!dialog)
                    return;
                chose = true;
                auto* combo = verdigo::test::control<QComboBox>(dialog, CVideoMgrViewBase::kPositionCombo);
                ASSERT_NE(combo, nullptr);
                // The names in the folder's order, then "Select All".
                ASSERT_EQ(combo->count(), 4);
                EXPECT_EQ(combo->itemText(1).toStdU16String(), u"VID_0002.MP4");
                EXPECT_EQ(combo->itemText(3).toStdU16String(), u"Select All");
                combo->setCurrentIndex(c.pick);
                verdigo::test::click(verdigo::test::control(dialog, IDOK));
            });
        FakeMessageBox boxes({IDOK});
        view->SendMessage(WM_COMMAND, CVideoMgrViewBase::kCmdDownloadByPosition, 0);
        watch.reset();
        EXPECT_EQ(chose, c.pick >= 0);
        std::vector<int> fetched;
        const auto requests = relay.Requests();
        for (std::size_t i = before; i < requests.size(); ++i)
            if (requests[i].operation == mediashelf::kOpGet)
                fetched.push_back(requests[i].index);
        EXPECT_EQ(fetched, c.fetched);
    }
}

TEST_F(HandsetVideoViewTest, AnEmptyItemGoesToItemZeroOnlyWhenTheKindCanTakeIt)
{
    connect();
    view->PendingUploads() = -1;
    const struct
    {
        const char* name;
        std::uint32_t functions;
        std::uint32_t width;
        bool sent;
    } cases[] = {
        {"a kind without the size rule", 0x8 | 0x1000 | 0x4000, 0, true},
        {"a size rule and a size", 0x8 | 0x10 | 0x1000 | 0x4000, 176, true},
        {"a size rule and no size", 0x8 | 0x10 | 0x1000 | 0x4000, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PublishVideoKinds({{1, c.functions, c.width}});
        const std::size_t before = relay.Requests().size();
        // Only a counted write ends with the upload note.
        FakeMessageBox boxes(c.sent && c.width ? std::deque<int>{IDOK} : std::deque<int>{});
        view->SendMessage(WM_COMMAND, CVideoMgrViewBase::kCmdEmptyItem, 0);
        const auto requests = relay.Requests();
        std::vector<int> written;
        for (std::size_t i = before; i < requests.size(); ++i)
            if (requests[i].operation == mediashelf::kOpModify)
                written.push_back(requests[i].index);
        EXPECT_EQ(written, c.sent ? std::vector<int>{0} : std::vector<int>{});
        EXPECT_EQ(view->PendingUploads(), -1);
    }
}

TEST_F(HandsetVideoViewTest, AnUploadedVideoIsReadBackAndNeverSavedAsADownload)
{
    const fs::path root = std::getenv("VERDIGO_ROOT");
    framelens::test::makeClip(root / "pc.mp4", {});
    const struct
    {
        const char* name;
        std::uint32_t functions;
        bool askedThePhone;
    } cases[] = {
        {"read back from the PC file", 0x8 | 0x1000 | 0x4000 | 0x2000000, false},
        {"read back through the engine", 0x8 | 0x1000 | 0x4000 | 0x1000000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PublishVideoKinds({{1, c.functions}});
        connect();
        openCamera();
        const std::size_t before = relay.Requests().size();
        auto request = view->BuildUploadRequest(1, (root / "pc.mp4").u16string());
        ASSERT_NE(request, nullptr);
        view->PendingUploads() = 1;
        FakeMessageBox boxes({IDOK});
        mediashelf::JobList jobs;
        jobs.push_back(mediashelf::ownRecord(request.release()));
        mediashelf::CTransferProgressDlg dialog(videoRecords(), view.get(), 2, false, false, nullptr);
        dialog.m_pOwnerWnd = view.get();
        dialog.m_pJobList = &jobs;
        dialog.DoModal();
        verdigo::test::pumpUntilIdle();
        ASSERT_TRUE(thumbnailsArrive());
        CVideoFolder* folder = view->videos().kinds()[0]->CurrentFolder();
        ASSERT_NE(folder, nullptr);
        const auto uploaded = std::find_if(
            folder->m_Rows.begin(), folder->m_Rows.end(), [](const VideoRow& row) { return row.name == u"pc.mp4"; });
        ASSERT_NE(uploaded, folder->m_Rows.end());
        EXPECT_FALSE(uploaded->thumb.isNull());
        bool fetched = false;
        const auto requests = relay.Requests();
        for (std::size_t i = before; i < requests.size(); ++i)
            fetched = fetched || requests[i].operation == mediashelf::kOpGet;
        EXPECT_EQ(fetched, c.askedThePhone);
        // Its handset thumbnail is kept; nothing went into the PC library.
        EXPECT_TRUE(fs::exists(
            ThumbnailCacheFile(ToPath(video().handsetCacheDir) / ToPath(folder->m_strDir), 138, 138, u"pc.mp4")));
        EXPECT_FALSE(fs::exists(ToPath(video().videoDir) / ToPath(folder->m_strDir) / "pc.mp4"));
        relay.folders[0].videos.pop_back();
    }
}

// The read-back of an upload posted to the view is freed with the view when
// it goes before taking it (the leak check of the run sees one that is not).
TEST_F(HandsetVideoViewTest, AReadBackStillQueuedWhenTheViewGoesIsFreedWithIt)
{
    const fs::path root = std::getenv("VERDIGO_ROOT");
    framelens::test::makeClip(root / "pc.mp4", {});
    test::PublishVideoKinds({{1, 0x8 | 0x1000 | 0x4000 | 0x2000000}});
    connect();
    openCamera();
    // The phone's answer to an upload, as the relay hands it over: the new
    // video goes in at the end of the folder.
    auto reply = view->BuildUploadRequest(1, (root / "pc.mp4").u16string());
    ASSERT_NE(reply, nullptr);
    reply->m_nResult = 1;
    reply->m_nIndex = static_cast<int>(view->videos().kinds()[0]->CurrentFolder()->m_Rows.size());
    view->PendingUploads() = 1;
    FakeMessageBox boxes({IDOK});
    view->SendMessage(WM_VIDEO_REPLY, 1, reinterpret_cast<LPARAM>(reply.release()));
    MSG queued{};
    ASSERT_TRUE(PeekMessage(&queued, view->GetSafeHwnd(), WM_VIDEO_REPLY, WM_VIDEO_REPLY, PM_NOREMOVE))
        << "the read-back waits for the view";
    view.reset();
    verdigo::test::pumpUntilIdle();
}

namespace {

// What the handset context menu offered: each item's id and whether it
// could be chosen; a pop-up shows as -1.
struct OfferedItem
{
    UINT id;
    bool enabled;
    bool operator==(const OfferedItem&) const = default;
};

class HandsetMenuCatcher
{
public:
    HandsetMenuCatcher()
    {
        CMenu::setPopupCapture([this](CMenu& menu, CWnd*) {
            ++shown;
            if (!grabName.empty()) {
                menu.menu()->adjustSize();
                verdigo::test::grab(menu.menu(), grabName);
            }
            offered.clear();
            for (QAction* action : menu.menu()->actions()) {
                if (action->isSeparator())
                    continue;
                offered.push_back(
                    {action->menu() ? static_cast<UINT>(-1) : CMenu::commandOf(action), action->isEnabled()});
            }
        });
    }
    ~HandsetMenuCatcher() { CMenu::setPopupCapture({}); }
    HandsetMenuCatcher(const HandsetMenuCatcher&) = delete;
    HandsetMenuCatcher& operator=(const HandsetMenuCatcher&) = delete;

    int shown = 0;
    std::vector<OfferedItem> offered;
    std::string grabName;
};

constexpr UINT kDl = reelhouse::ids::kCmdDownloadSelected, kAll = reelhouse::ids::kCmdDownloadAll,
               kDel = reelhouse::ids::kCmdDelete, kRefresh = reelhouse::ids::kCmdRefresh;

} // namespace

// The context menu never offers Rename or "Set as...", offers Delete only
// for a first selected video the phone lets go, drops Download All for a
// kind that has none, and greys what cannot run now.
TEST_F(HandsetVideoViewTest, TheContextMenuOffersWhatTheListAndThePhoneAllow)
{
    connect();
    const struct
    {
        const char* what;
        bool videos; // a folder's videos, else the folder list
        std::vector<int> selected;
        bool restarting;
        std::uint32_t firstPermission;
        std::vector<OfferedItem> offered;
    } cases[] = {
        {"the folder list", false, {0}, false, 0x7, {{kDl, false}, {kAll, false}, {kRefresh, true}}},
        {"one deletable video", true, {0}, false, 0x7, {{kDl, true}, {kAll, true}, {kDel, true}, {kRefresh, true}}},
        {"the first selected may not be deleted", true, {0, 1}, false, 0x3,
            {{kDl, true}, {kAll, true}, {kRefresh, true}}},
        {"nothing selected", true, {}, false, 0x7, {{kDl, false}, {kAll, true}, {kRefresh, true}}},
        {"the phone restarts", true, {1}, true, 0x7, {{kDl, false}, {kAll, false}, {kDel, false}, {kRefresh, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.videos) {
            if (view->showsFolders())
                openCamera();
            view->videos().kinds()[0]->CurrentFolder()->m_Rows[0].permission = c.firstPermission;
        } else {
            view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(descriptor->GetHSItemInfo()));
        }
        select(c.selected);
        g_bRestartPhone = c.restarting ? 1 : 0;
        HandsetMenuCatcher menu;
        if (c.restarting)
            menu.grabName = "handset-menu-restarting";
        else if (c.videos && c.selected.size() == 1)
            menu.grabName = "handset-menu";
        view->SendMessage(WM_CXLIST_RCLICK, reelhouse::ids::kHandsetList, c.selected.empty() ? -1 : c.selected[0]);
        g_bRestartPhone = 0;
        EXPECT_EQ(menu.shown, 1);
        EXPECT_EQ(menu.offered, c.offered);
    }
}

TEST_F(HandsetVideoViewTest, TheContextMenuBelongsToTheHandsetListAndItsKind)
{
    connect();
    openCamera();
    select({0});
    {
        // Another list's click, or the view showing another page: no menu.
        HandsetMenuCatcher menu;
        view->SendMessage(WM_CXLIST_RCLICK, 9203, 0);
        view->SendMessage(modmsg::WM_UPDATE_OP, 8, CVideoMgrViewBase::kModeLibrary);
        view->SendMessage(WM_CXLIST_RCLICK, reelhouse::ids::kHandsetList, 0);
        EXPECT_EQ(menu.shown, 0);
        view->SendMessage(modmsg::WM_UPDATE_OP, 8, CVideoMgrViewBase::kModeHandset);
    }
    // A kind whose phone takes no "download all" never offers it; one that
    // cannot download greys the rest.
    for (const auto& [functions, offered] : std::vector<std::pair<std::uint32_t, std::vector<OfferedItem>>>{
             {0x8 | 0x1000 | 0x200000, {{kDl, true}, {kDel, true}, {kRefresh, true}}},
             {0x8, {{kDl, false}, {kAll, false}, {kDel, true}, {kRefresh, false}}},
         }) {
        test::PublishVideoKinds({{1, functions}});
        HandsetMenuCatcher menu;
        view->SendMessage(WM_CXLIST_RCLICK, reelhouse::ids::kHandsetList, 0);
        EXPECT_EQ(menu.offered, offered) << std::hex << functions;
    }
}

namespace {

std::vector<int> fetchedSince(const FakeRelay& relay, std::size_t before)
{
    std::vector<int> fetched;
    const auto requests = relay.Requests();
    for (std::size_t i = before; i < requests.size(); ++i)
        if (requests[i].operation == mediashelf::kOpGet)
            fetched.push_back(requests[i].index);
    return fetched;
}

enum class Chooser { Group, Names, Positions };

// Whether the view counts a download as a batch while its transfer runs.
class BatchWhileRunning
{
public:
    explicit BatchWhileRunning(const CVideoMgrViewBase& view)
    {
        m_poll.setInterval(0);
        QObject::connect(&m_poll, &QTimer::timeout, [this, &view] {
            if (!seen && dynamic_cast<mediashelf::CTransferProgressDlg*>(QApplication::activeModalWidget()))
                seen = view.batchDownload();
        });
        m_poll.start();
    }

    std::optional<bool> seen;

private:
    QTimer m_poll;
};

// The run's closing note, and whether the run was a batch when it came (a
// run of one video may end before a timer gets its turn).
class BatchAtTheNote : public FakeMessageBox
{
public:
    BatchAtTheNote(const CVideoMgrViewBase& view, std::deque<int> answers)
        : FakeMessageBox(std::move(answers))
        , m_view(view)
    { }

    int show(const compat::ui::MessageBoxRequest& request) override
    {
        seen = m_view.batchDownload();
        return FakeMessageBox::show(request);
    }

    std::optional<bool> seen;

private:
    const CVideoMgrViewBase& m_view;
};

} // namespace

// The download by position offers the chooser the kind asks for: the group
// list with "Select All", the names (empty ones left out, repeats told apart
// by blanks, marked W or R, with the entry for all unless the kind forbids
// it) or the positions. The answer is the chosen video, or all of them.
TEST_F(HandsetVideoViewTest, TheDownloadByPositionOffersTheKindsChooserAndFetchesTheAnswer)
{
    auto& camera = relay.folders[0];
    // Rows: 0 VID_0001 (W), 1 VID_0002 (emptied below, as a deleted video
    // leaves it), 2 escape (R), 3 and 4 repeat VID_0001, 5 repeats escape.
    camera.videos[2].permission = 0x5;
    relay.AddVideo(camera, u"VID_0001.mp4", textBytes("again")).permission = 0x1;
    relay.AddVideo(camera, u"VID_0001.mp4", textBytes("and again")).permission = 0x7;
    relay.AddVideo(camera, u"zz-escape.mp4", textBytes("twice"));
    connect();
    verdigo::test::OpenPhoneFolder(*view, folderNode(0), 6);
    view->videos().kinds()[0]->CurrentFolder()->m_Rows[1].Empty();

    constexpr std::uint32_t base = 0x8 | 0x1000 | 0x2000 | 0x4000;
    const std::vector<std::u16string> group
        = {u"VID_0001.mp4", u"", u"zz-escape.mp4", u"VID_0001.mp4", u"VID_0001.mp4", u"zz-escape.mp4", u"Select All"};
    const std::vector<std::u16string> names = {u"VID_0001.mp4|W", u"zz-escape.mp4|R", u"VID_0001.mp4 |R",
        u"VID_0001.mp4  |W", u"zz-escape.mp4   |W", u"Select All|"};
    const std::vector<std::u16string> positions
        = {u"1|VID_0001.mp4", u"2|", u"3|zz-escape.mp4", u"4|VID_0001.mp4", u"5|VID_0001.mp4", u"6|zz-escape.mp4"};
    const std::vector<int> every = {0, 2, 3, 4, 5};
    const struct
    {
        const char* name;
        std::uint32_t functions;
        Chooser chooser;
        std::vector<std::u16string> offered;
        int pick; // -1: Cancel
        std::vector<int> fetched;
    } cases[] = {
        {"group list, a name", base | 0x1, Chooser::Group, group, 3, {3}},
        {"group list, Select All", base | 0x2, Chooser::Group, group, 6, every},
        {"group list, cancelled", base | 0x1, Chooser::Group, group, -1, {}},
        {"names, one after the emptied row", base | 0x4, Chooser::Names, names, 2, {3}},
        {"names, the repeated escape", base | 0x4, Chooser::Names, names, 4, {5}},
        {"names, the entry for all", base | 0x4, Chooser::Names, names, 5, every},
        {"names, no entry for all", base | 0x4 | 0x100000, Chooser::Names,
            std::vector<std::u16string>(names.begin(), names.end() - 1), 1, {2}},
        {"names, cancelled", base | 0x4, Chooser::Names, names, -1, {}},
        {"positions", base, Chooser::Positions, positions, 4, {4}},
        {"positions, cancelled", base, Chooser::Positions, positions, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PublishVideoKinds({{1, c.functions}});
        const std::size_t before = relay.Requests().size();
        std::vector<std::u16string> offered;
        BatchWhileRunning batch(*view);
        bool chose = false;
        auto watch = verdigo::test::whenModalShows([&](QWidget* widget) {
            if (dynamic_cast<mediashelf::CTransferProgressDlg*>(widget) || dynamic_cast<CReplaceConfirmDlg*>(widget))
                return;
            const bool right = c.chooser == Chooser::Group
                ? dynamic_cast<mediashelf::CComboSelectDlg*>(widget) != nullptr
                : c.chooser == Chooser::Names ? dynamic_cast<mediashelf::CNameSelectDlg*>(widget) != nullptr
                                              : dynamic_cast<mediashelf::CPosSelectDlg*>(widget) != nullptr;
            auto* dialog = dynamic_cast<CDialog*>(widget);
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(right);
            chose = true;
            offered = verdigo::test::OfferedEntries(widget);
            if (c.pick < 0) {
                verdigo::test::click(verdigo::test::control(widget, IDCANCEL));
                return;
            }
            verdigo::test::ChooseEntry(widget, c.pick);
            if (c.chooser != Chooser::Group && c.pick == 4)
                verdigo::test::grab(widget, c.chooser == Chooser::Names ? "name-chooser" : "position-chooser");
            verdigo::test::click(verdigo::test::control(widget, IDOK));
        });
        // Repeated names come down over each other.
        ReplaceAnswer replace(CReplaceConfirmDlg::kReplaceAll);
        // One note at the end, single or batch.
        FakeMessageBox boxes(c.fetched.empty() ? std::deque<int>{} : std::deque<int>{IDOK});
        view->SendMessage(WM_COMMAND, CVideoMgrViewBase::kCmdDownloadByPosition, 0);
        watch.reset();
        EXPECT_TRUE(chose);
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(fetchedSince(relay, before), c.fetched);
        // The answer for all is a batch from its first reply.
        if (c.fetched.size() > 1) {
            ASSERT_TRUE(batch.seen.has_value());
            EXPECT_TRUE(*batch.seen);
        }
    }
}

// "Download All" and the chooser's entry for all are batches even of one
// video: the run knows it from its first reply on.
TEST_F(HandsetVideoViewTest, ADownloadOfAllIsABatchEvenOfOneVideo)
{
    relay.AddVideo(relay.folders[1], u"holiday.mp4", textBytes("one take"));
    const struct
    {
        const char* name;
        std::uint32_t functions;
        UINT command;
    } cases[] = {
        {"Download All", 0x8 | 0x1000 | 0x4000, reelhouse::ids::kCmdDownloadAll},
        {"the chooser's Select All", 0x8 | 0x1 | 0x2000 | 0x4000, CVideoMgrViewBase::kCmdDownloadByPosition},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PublishVideoKinds({{1, c.functions}});
        connect();
        verdigo::test::OpenPhoneFolder(*view, folderNode(1), 1);
        std::unique_ptr<verdigo::test::ModalWatch> watch;
        if (c.command == CVideoMgrViewBase::kCmdDownloadByPosition)
            watch = verdigo::test::whenModalShows([](QWidget* widget) {
                if (!dynamic_cast<mediashelf::CComboSelectDlg*>(widget))
                    return;
                verdigo::test::ChooseEntry(widget, 1);
                verdigo::test::click(verdigo::test::control(widget, IDOK));
            });
        ReplaceAnswer replace(CReplaceConfirmDlg::kReplace);
        BatchAtTheNote boxes(*view, {IDOK});
        const std::size_t before = relay.Requests().size();
        view->SendMessage(WM_COMMAND, c.command, 0);
        watch.reset();
        EXPECT_EQ(fetchedSince(relay, before), std::vector<int>{0});
        ASSERT_TRUE(boxes.seen.has_value());
        EXPECT_TRUE(*boxes.seen);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Downloaded from handset successfully.");
    }
}

// Going from one folder to another and back shows each folder's own
// videos; the table of a folder listed before is kept, and the folder shown
// already asks nothing of the phone.
TEST_F(HandsetVideoViewTest, SwitchingFoldersShowsEachFoldersOwnVideos)
{
    relay.AddVideo(relay.folders[1], u"holiday.mp4", textBytes("one take"));
    connect();
    openCamera();
    verdigo::test::OpenPhoneFolder(*view, folderNode(1), 1);
    EXPECT_EQ(view->handsetList().GetItemText(0, 0), u"holiday.mp4");

    // What reached the phone since a point; the END a finished run posts
    // behind itself may come in late and asks nothing.
    const auto askedSince = [&](std::size_t before) {
        std::vector<int> operations;
        const auto requests = relay.Requests();
        for (std::size_t i = before; i < requests.size(); ++i)
            if (requests[i].operation != mediashelf::kOpEnd)
                operations.push_back(requests[i].operation);
        return operations;
    };
    verdigo::test::pumpUntilIdle();
    std::size_t before = relay.Requests().size();
    view->SendMessage(mediashelf::WM_SELECT_HANDSET_FOLDER, reinterpret_cast<WPARAM>(folderNode(1)), 0);
    EXPECT_EQ(askedSince(before), std::vector<int>{}) << "the folder shown already";

    before = relay.Requests().size();
    view->SendMessage(mediashelf::WM_SELECT_HANDSET_FOLDER, reinterpret_cast<WPARAM>(folderNode(0)), 0);
    verdigo::test::pumpUntilIdle();
    ASSERT_EQ(view->handsetList().GetItemCount(), 3);
    EXPECT_EQ(view->handsetList().GetItemText(0, 0), u"VID_0001.mp4");
    for (int operation : askedSince(before))
        EXPECT_NE(operation, mediashelf::kOpGetFirst) << "listed again";
}

// The toolbar's refresh waits while the phone restarts or a refresh has not
// been followed by its reload yet.
TEST_F(HandsetVideoViewTest, TheToolbarRefreshWaitsForTheRestartAndARunningRefresh)
{
    connect();
    const auto refreshes = [&] {
        int count = 0;
        for (const auto& request : relay.Requests())
            count += request.operation == 100 + 1 ? 1 : 0;
        return count;
    };
    const struct
    {
        const char* name;
        UINT command;
        bool restarting;
        bool pending; // a refresh ran and its reload has not come
        bool asks;
    } cases[] = {
        {"toolbar", CVideoMgrViewBase::kCmdRefreshToolbar, false, false, true},
        {"toolbar, the phone restarts", CVideoMgrViewBase::kCmdRefreshToolbar, true, false, false},
        {"toolbar, a refresh outstanding", CVideoMgrViewBase::kCmdRefreshToolbar, false, true, false},
        {"menu", reelhouse::ids::kCmdRefresh, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pending) {
            view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdRefreshSidebar, 0);
            ASSERT_TRUE(view->RefreshPending());
        }
        g_bRestartPhone = c.restarting ? 1 : 0;
        const int before = refreshes();
        view->SendMessage(WM_COMMAND, c.command, 0);
        g_bRestartPhone = 0;
        EXPECT_EQ(refreshes() - before, c.asks ? 1 : 0);
        // The engine comes back after a refresh: the reload ends it.
        view->SendMessage(modmsg::WM_RELOAD_HANDSET, 0, 0);
        EXPECT_FALSE(view->RefreshPending());
    }
}

// A whole listing of a folder drops the cached thumbnails of videos it no
// longer has and keeps the others.
TEST_F(HandsetVideoViewTest, AListedFolderDropsTheThumbnailsOfVideosItNoLongerHas)
{
    const fs::path cache = ToPath(video().handsetCacheDir) / "sdcard_DCIM_Camera";
    const fs::path kept = ThumbnailCacheFile(cache, 138, 138, u"VID_0001.mp4");
    const fs::path gone = ThumbnailCacheFile(cache, 138, 138, u"deleted on the phone.mp4");
    const fs::path otherSize = ThumbnailCacheFile(cache, 64, 64, u"deleted on the phone.mp4");
    for (const fs::path& file : {kept, gone, otherSize}) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "thumbnail";
    }
    connect();
    openCamera();
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(otherSize)) << "only the list's cell size is this list's";
}

// The handset list starts with the cell spacing and widens it to its first
// row once, when it first shows rows on the handset page.
TEST_F(HandsetVideoViewTest, TheIconSpacingFitsTheFirstRowOnce)
{
    EXPECT_EQ(view->handsetList().GetIconSpacing(),
        QSize(CVideoMgrViewBase::kIconSpacingX, CVideoMgrViewBase::kIconSpacingY));
    connect();
    openCamera();
    ASSERT_TRUE(view->spacingFitted());
    QTreeWidget* tree = view->handsetList().control();
    const QRect first = tree->visualRect(tree->model()->index(0, 0));
    const QSize fitted(first.width() + 48, first.height() + 28);
    EXPECT_EQ(view->handsetList().GetIconSpacing(), fitted);

    // Later lists keep it.
    view->handsetList().control()->setColumnWidth(0, 400);
    verdigo::test::OpenPhoneFolder(*view, folderNode(1), 0);
    openCamera();
    EXPECT_EQ(view->handsetList().GetIconSpacing(), fitted);
}

// On the handset page "A" selects every video and Delete deletes the
// selection, asking first and only when the phone lets every one go.
TEST_F(HandsetVideoViewTest, TheKeysSelectEveryVideoAndDeleteWhatThePhoneLetsGo)
{
    connect();
    openCamera();
    view->SendMessage(WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(view->handsetList().GetSelectedCount(), 3u);

    const struct
    {
        const char* name;
        std::uint32_t permission; // of the second video
        bool asked;
    } cases[] = {
        {"one of them may not be deleted", 0x3, false},
        {"all may be deleted", 0x7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->videos().kinds()[0]->CurrentFolder()->m_Rows[1].permission = c.permission;
        select({0, 1});
        FakeMessageBox boxes(c.asked ? std::deque<int>{IDNO} : std::deque<int>{});
        view->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
        EXPECT_EQ(boxes.shown.size(), c.asked ? 1u : 0u);
    }
    // Another page: the keys leave the phone's list alone.
    view->SendMessage(modmsg::WM_UPDATE_OP, 8, CVideoMgrViewBase::kModeLibrary);
    select({});
    view->SendMessage(WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(view->handsetList().GetSelectedCount(), 0u);
}

// A phone name no file can have is asked for again; Cancel saves nothing
// and says so.
TEST_F(HandsetVideoViewTest, AVideoNamedBeyondAFileNameIsSavedUnderTheNameTheUserGives)
{
    relay.AddVideo(relay.folders[0], u"..", textBytes("nameless take"));
    connect();
    verdigo::test::OpenPhoneFolder(*view, folderNode(0), 4);
    const struct
    {
        const char* name;
        QString typed; // empty: Cancel
        const char* savedAs;
        std::u16string box;
    } cases[] = {
        {"cancelled", QString(), nullptr, u"Failed to save the file."},
        {"a name given", QStringLiteral(" renamed.MP4 "), "renamed.mp4", u"Downloaded from handset successfully."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows go by name: the nameless video's is the first.
        ASSERT_EQ(view->handsetList().GetItemText(0, 0), u"..");
        select({0});
        // The question comes inside the transfer dialog's run.
        std::u16string proposed;
        QTimer answer;
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = dynamic_cast<mediashelf::CNameSelectDlg*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || !proposed.empty())
                return;
            auto* edit = verdigo::test::control<QLineEdit>(dialog, mediashelf::ids::kNameEdit);
            proposed = edit->text().toStdU16String();
            if (c.typed.isEmpty()) {
                verdigo::test::click(verdigo::test::control(dialog, IDCANCEL));
                return;
            }
            verdigo::test::typeText(edit, c.typed);
            verdigo::test::click(verdigo::test::control(dialog, IDOK));
        });
        answer.start();
        FakeMessageBox boxes({IDOK});
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDownloadSelected, 0);
        answer.stop();
        EXPECT_EQ(proposed, u"..");
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.box);
        if (c.savedAs) {
            EXPECT_EQ(fileBytes(cameraFolder() / c.savedAs), textBytes("nameless take"));
        }
    }
    // Nothing landed outside the folder.
    EXPECT_FALSE(fs::exists(ToPath(video().videoDir) / "nameless take"));
}

// The playlist's folder is made without a word; when that fails the user is
// asked before it is tried again (the caption is the suite's), a
// synchronization only logs it, and a file in the folder's place or a store
// path without its root fails the save with a box. Nothing is saved then.
TEST_F(HandsetVideoViewTest, ASaveFolderThatCannotBeMadeIsAskedForOrFailsTheSave)
{
    relay.folders[0].videos[0].flags = kCameraVideo;
    connect();
    openCamera();
    const fs::path blocked = fs::path(std::getenv("VERDIGO_ROOT")) / "blocked-store";
    std::ofstream(blocked) << "a file where the store should be";
    const std::u16string storeRoot = video().layout.root;
    const std::u16string missing = compat::ui::loadString(3125);
    const std::u16string failed = u"Failed to create the new folder.";
    const auto texts = [](const FakeMessageBox& boxes) {
        std::vector<std::u16string> out;
        for (const auto& box : boxes.shown)
            out.push_back(box.text);
        return out;
    };
    const struct
    {
        const char* name;
        std::u16string root;
        std::deque<int> answers;
        std::vector<std::u16string> shown;
    } cases[] = {
        {"declined", mediashelf::FromPath(blocked), {IDCANCEL}, {missing}},
        {"agreed but it cannot be made", mediashelf::FromPath(blocked), {IDOK, IDOK}, {missing, failed}},
        {"a store path without its root", u"relative-store", {IDOK},
            {u"The disc drive ' ' you have entered is not found."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        video().layout.root = c.root;
        select({0});
        FakeMessageBox boxes(c.answers);
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDownloadSelected, 0);
        EXPECT_EQ(texts(boxes), c.shown);
        if (c.answers.front() == IDOK && c.shown.front() == missing) {
            EXPECT_EQ(boxes.shown[0].caption, u"Verdigo");
        }
        EXPECT_FALSE(fs::exists(cameraFolder() / "VID_0001.mp4"));
        EXPECT_FALSE(fs::exists("relative-store"));
    }

    // A synchronization asks nothing: the missing folder is logged.
    {
        video().layout.root = mediashelf::FromPath(blocked);
        FakeMessageBox boxes;
        VideoSyncRequest sync;
        view->SendMessage(CVideoMgrViewBase::kVideoSync, 200, reinterpret_cast<LPARAM>(&sync));
        EXPECT_TRUE(boxes.shown.empty());
        bool logged = false;
        for (const auto& entry : sync.log)
            logged = logged || entry.text == missing;
        EXPECT_TRUE(logged);
        EXPECT_FALSE(fs::exists(cameraFolder() / "VID_0001.mp4"));
    }

    // With the store back the video saves; a file put in the playlist
    // folder's place then fails the next save.
    video().layout.root = storeRoot;
    openCamera();
    select({0});
    {
        FakeMessageBox boxes({IDOK});
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDownloadSelected, 0);
        EXPECT_EQ(texts(boxes), std::vector<std::u16string>{u"Downloaded from handset successfully."});
    }
    EXPECT_EQ(fileBytes(cameraFolder() / "VID_0001.mp4"), clip);
    CFunItemInfo* playlist = descriptor->GetPCItemInfo()->FindItemByHSUniqueID(u"sdcard_DCIM_Camera");
    ASSERT_NE(playlist, nullptr);
    const fs::path data = ToPath(mediashelf::GetNodeDataPath(video().layout, playlist));
    fs::remove_all(data);
    std::ofstream(data) << "in the way";
    {
        FakeMessageBox boxes({IDOK});
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDownloadSelected, 0);
        EXPECT_EQ(texts(boxes), std::vector<std::u16string>{failed});
    }
    EXPECT_TRUE(fs::is_regular_file(data));
}

// The phone's videos show by name, whatever order the phone lists them
// in, in the suite's list font; a row names its video alone.
TEST_F(HandsetVideoViewTest, VideoRowsSortByNameInTheListFont)
{
    relay.AddVideo(relay.folders[0], u"aardvark.mp4", textBytes("first by name"));
    relay.AddVideo(relay.folders[0], u"Middle.mp4", textBytes("between"));
    connect();
    verdigo::test::OpenPhoneFolder(*view, folderNode(0), 5);
    CxFileListCtrl& list = view->handsetList();
    std::vector<std::u16string> names;
    for (int row = 0; row < list.GetItemCount(); ++row)
        names.push_back(list.GetItemText(row, 0));
    EXPECT_EQ(names,
        (std::vector<std::u16string>{
            u"aardvark.mp4", u"Middle.mp4", u"VID_0001.mp4", u"VID_0002.MP4", u"zz-escape.mp4"}));
    // Each row still reaches its own video of the folder's table.
    for (int row = 0; row < list.GetItemCount(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cameraRow(list.GetItemData(row)).name, names[static_cast<std::size_t>(row)]);
        EXPECT_EQ(list.GetItemFileName(row), names[static_cast<std::size_t>(row)]);
    }
    EXPECT_TRUE(list.SetCurSelFile(u"middle.mp4", TRUE));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    ASSERT_NE(list.widget(), nullptr);
    EXPECT_EQ(list.widget()->font(), view->listFont().font());
    EXPECT_EQ(list.widget()->font().pixelSize(), 12);
    select({});
    verdigo::test::grab(view.get(), "phone-videos-by-name");
}
