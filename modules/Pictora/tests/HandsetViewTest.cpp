// The handset layer of the album view against the fake relay: the folders
// of the phone come with the engine link, a folder's pictures are listed,
// downloaded into the album store (picture file and link entry) and deleted;
// the link going away empties the handset side. Grabs under artifacts.
#include "compat/commonry/AppDB.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/testing/FileSizeLimit.h"
#include "compat/ui/CMenu.h"
#include "compat/win/TextCodec.h"
#include "datamodel/ui/CReplaceConfirmDlg.h"
#include "modules/MediaShelf/CTransferProgressDlg.h"
#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/tests/support/MediaViewSteps.h"
#include "modules/MediaShelf/tests/support/ReplaceAnswer.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/store/SafeNames.h"
#include "modules/Pictora/tests/AlbumTestState.h"
#include "modules/Pictora/tests/HandsetViewFixture.h"
#include "modules/Pictora/tests/PictoraTestCaps.h"
#include "modules/Pictora/tests/support/FakeRelay.h"
#include "modules/Pictora/view/CAlbumViewAlbum.h"
#include "modules/Pictora/view/CAlbumViewBase.h"
#include "pictora_ids.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace pictora;
using pictora::test::album;
using pictora::test::bytesOf;
using pictora::test::FakeRelay;
using pictora::test::fileText;
using pictora::test::HandsetViewTest;
using pictora::test::TestAlbumState;
using verdigo::test::FakeMessageBox;

TEST_F(HandsetViewTest, TheLinkBringsTheFoldersAndTheirNodes)
{
    connect();
    EXPECT_EQ(std::u16string(folderNode(0)->m_strName), u"Camera");
    EXPECT_EQ(std::u16string(folderNode(0)->m_strDir), u"sdcard_DCIM_Camera");
    EXPECT_EQ(folderNode(1)->m_nKind, 4);
    EXPECT_EQ(view->handsetList().GetItemCount(), 2);
    // Folders listed with oper type 1, one request per entry, then the end.
    std::vector<int> listing;
    for (const auto& request : relay.Requests())
        if (request.operation == 3 || request.operation == 4)
            listing.push_back(request.operType);
    EXPECT_EQ(listing, (std::vector<int>{1, 1, 1}));

    view->SendMessage(modmsg::WM_ENGINE_CONNECT, 0, 0);
    EXPECT_EQ(descriptor->GetHSItemInfo()->m_Children.GetCount(), 0);
    EXPECT_TRUE(view->pictures().kinds()[0]->m_Folders.empty());
}

// The host makes the view when it loads the module, before the phone has
// linked: the kinds come at the link, and with them the folders.
TEST_F(HandsetViewTest, AViewMadeBeforeThePhonesKindsListsItsFoldersAtTheLink)
{
    view.reset();
    test::PublishKinds({});
    view = verdigo::test::ShowMediaView<CAlbumViewBase>(720, 480, TestAlbumState());
    ASSERT_TRUE(view->pictures().kinds().empty());
    test::PublishKinds({{1, 0x4 | 0x8 | 0x1000 | 0x4000}});
    connect();
    EXPECT_EQ(view->handsetList().GetItemCount(), 2);
    openCamera();
    EXPECT_EQ(view->handsetList().GetItemText(0, 0), u"IMG_0001.jpg");
}

// A link that comes while another module reads the phone lists the folders
// once that module is done.
TEST_F(HandsetViewTest, TheFoldersComeOnceAnotherModuleLetsGoOfThePhone)
{
    verdigo::test::ConnectWhileThePhoneIsHeldElsewhere(*view, *descriptor, 2);
    EXPECT_EQ(view->handsetList().GetItemCount(), 2);
}

TEST_F(HandsetViewTest, AFolderShowsItsPicturesAndAVisitAgainAsksNothing)
{
    connect();
    openCamera();
    EXPECT_EQ(view->viewMode(), CAlbumViewBase::kModeHandset);
    EXPECT_FALSE(view->showsFolders());
    EXPECT_EQ(view->handsetList().GetItemText(0, 0), u"IMG_0001.jpg");
    EXPECT_EQ(view->handsetList().GetItemText(1, 1), u"  0.0 KB");
    verdigo::test::grab(view.get(), "camera");

    // A listing's run posts its end behind itself, and the relay logs a
    // request only when its thread takes it: both counts wait for that.
    ASSERT_TRUE(verdigo::test::pumpUntilSettled(relay));
    const std::size_t asked = relay.Requests().size();
    view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(descriptor->GetHSItemInfo()));
    EXPECT_TRUE(view->showsFolders());
    openCamera();
    // Only the folder is made current again; its table was kept.
    ASSERT_TRUE(verdigo::test::pumpUntilSettled(relay));
    std::vector<int> again;
    for (std::size_t i = asked; i < relay.Requests().size(); ++i)
        again.push_back(relay.Requests()[i].operation);
    EXPECT_EQ(again, (std::vector<int>{1, 20, 2}));
}

TEST_F(HandsetViewTest, DownloadedPicturesLandInThePhotoFolderAndTheAlbum)
{
    connect();
    openCamera();
    select({0, 1, 2});
    FakeMessageBox boxes({IDOK});
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdDownloadSelected, 0);
    relay.Stop();
    expectCameraDownloaded(boxes);

    CFunItemInfo* albumNode = album().downloadsNode->FindItemByHSUniqueID(u"sdcard_DCIM_Camera");
    ASSERT_NE(albumNode, nullptr);
    EXPECT_EQ(std::u16string(albumNode->m_strName), u"Camera");
    std::u16string folder = mediashelf::GetNodeDataPath(album().layout, albumNode);
    std::u16string name = u"IMG_0002.jpg";
    EXPECT_TRUE(mediashelf::GetTargetFileInfo(folder, name, nullptr));
    EXPECT_EQ(ToPath(folder), ToPath(album().photoDir) / "sdcard_DCIM_Camera");
    ASSERT_FALSE(album().latest.days().empty());
    EXPECT_EQ(album().latest.days()[0].files.size(), 3u);
    // Each picture has its record, and the search finds it by its own name.
    std::vector<std::u16string> found;
    ASSERT_TRUE(mediashelf::SearchPhotoRecords(album().layout, *descriptor->GetPCItemInfo(), u"img_000", u"", found));
    const std::u16string albumFolder = mediashelf::GetNodeDataPath(album().layout, albumNode);
    EXPECT_EQ(found, (std::vector<std::u16string>{albumFolder + u"/IMG_0001.jpg", albumFolder + u"/IMG_0002.jpg"}));
}

// Download All takes every row of the list, whatever is selected.
TEST_F(HandsetViewTest, DownloadAllTakesEveryPictureOfTheFolder)
{
    connect();
    openCamera();
    select({1});
    FakeMessageBox boxes({IDOK});
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdDownloadAll, 0);
    relay.Stop();
    expectCameraDownloaded(boxes);
}

// A picture of the same name already beside the user's pictures is asked
// about, whether or not an album lists it, and is replaced only on Yes.
TEST_F(HandsetViewTest, AUsersPictureOfTheSameNameIsReplacedOnlyWhenTheUserSaysSo)
{
    connect();
    openCamera();
    const struct
    {
        const char* name;
        int answer;
        int asked;
        bool replaced;
        std::deque<int> boxes; // the note at the end
        std::vector<int> fetched;
    } cases[] = {
        {"No to each picture", CReplaceConfirmDlg::kSkip, 2, false, {}, {0, 1}},
        {"Cancel", CReplaceConfirmDlg::kCancel, 1, false, {}, {0}},
        {"Yes", CReplaceConfirmDlg::kReplace, 2, true, {IDOK}, {0, 1}},
        {"Yes to All", CReplaceConfirmDlg::kReplaceAll, 1, true, {IDOK}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(cameraPhotos());
        std::ofstream(cameraPhotos() / "IMG_0001.jpg", std::ios::binary) << "the user's own first";
        std::ofstream(cameraPhotos() / "IMG_0002.jpg", std::ios::binary) << "the user's own second";
        const std::size_t before = relay.Requests().size();
        select({0, 1});
        FakeMessageBox boxes(c.boxes);
        verdigo::test::ReplaceAnswer replace(c.answer, &c == cases ? "replace-question" : "");
        view->SendMessage(WM_COMMAND, pictora::ids::kCmdDownloadSelected, 0);
        const int asked = replace.asked;
        const auto& allButtons = replace.allButtons;
        for (const auto& target : replace.targets)
            EXPECT_EQ(ToPath(target).parent_path(), cameraPhotos());
        ASSERT_EQ(asked, c.asked);
        EXPECT_EQ(allButtons.front(), true) << "more pictures follow the first";
        if (c.asked == 2) {
            EXPECT_EQ(allButtons.back(), false) << "none follows the last";
        }
        std::vector<int> fetched;
        for (std::size_t i = before; i < relay.Requests().size(); ++i)
            if (relay.Requests()[i].operation == mediashelf::kOpGet)
                fetched.push_back(relay.Requests()[i].index);
        EXPECT_EQ(fetched, c.fetched);
        EXPECT_EQ(fileText(cameraPhotos() / "IMG_0001.jpg"), c.replaced ? "first picture" : "the user's own first");
        EXPECT_EQ(fileText(cameraPhotos() / "IMG_0002.jpg"), c.replaced ? "second picture" : "the user's own second");
        EXPECT_EQ(boxes.shown.size(), c.boxes.size());
        for (const auto& row : cameraRows())
            EXPECT_EQ(row.raw.capacity(), 0u);
    }
}

// Saved under a name the user types, the picture keeps its type and the
// user's own file stays; a typed name that, with the type, is another file's
// saves nothing over it.
TEST_F(HandsetViewTest, APictureSavedUnderAnotherNameLeavesBothFilesOfTheUser)
{
    connect();
    openCamera();
    fs::create_directories(cameraPhotos());
    std::ofstream(cameraPhotos() / "IMG_0001.jpg", std::ios::binary) << "the user's own first";
    select({0});
    {
        verdigo::test::ReplaceAnswer saveAs(CReplaceConfirmDlg::kSave, "", u"renamed");
        FakeMessageBox boxes({IDOK});
        view->SendMessage(WM_COMMAND, pictora::ids::kCmdDownloadSelected, 0);
        EXPECT_EQ(saveAs.asked, 1);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Downloaded from handset successfully.");
    }
    EXPECT_EQ(fileText(cameraPhotos() / "IMG_0001.jpg"), "the user's own first");
    EXPECT_EQ(fileText(cameraPhotos() / "renamed.jpg"), "first picture");

    std::ofstream(cameraPhotos() / "renamed.jpg", std::ios::binary) << "the user's renamed";
    {
        verdigo::test::ReplaceAnswer saveAs(CReplaceConfirmDlg::kSave, "", u"renamed");
        FakeMessageBox boxes({IDOK});
        view->SendMessage(WM_COMMAND, pictora::ids::kCmdDownloadSelected, 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Failed to save the file.");
    }
    EXPECT_EQ(fileText(cameraPhotos() / "renamed.jpg"), "the user's renamed");
    EXPECT_EQ(fileText(cameraPhotos() / "IMG_0001.jpg"), "the user's own first");
}

// Two phones with the same camera folder share its album: the second
// phone's picture of a name the first one's has is asked about.
TEST_F(HandsetViewTest, ASecondPhonesPictureOfTheSameNameLeavesTheFirstOnesUnlessReplaced)
{
    connect();
    openCamera();
    select({0});
    {
        FakeMessageBox boxes({IDOK});
        view->SendMessage(WM_COMMAND, pictora::ids::kCmdDownloadSelected, 0);
    }
    ASSERT_EQ(fileText(cameraPhotos() / "IMG_0001.jpg"), "first picture");

    // The first phone goes; another with the same folder and name comes.
    view->SendMessage(modmsg::WM_ENGINE_CONNECT, 0, 0);
    relay.folders[0].pictures[0].bytes = bytesOf("the other phone's picture");
    for (const auto& [replyWith, expected] : {std::pair{CReplaceConfirmDlg::kSkip, "first picture"},
             std::pair{CReplaceConfirmDlg::kReplace, "the other phone's picture"}}) {
        const int answer = replyWith;
        SCOPED_TRACE(expected);
        connect();
        openCamera();
        select({0});
        verdigo::test::ReplaceAnswer replace(answer);
        FakeMessageBox boxes(answer == CReplaceConfirmDlg::kReplace ? std::deque<int>{IDOK} : std::deque<int>{});
        view->SendMessage(WM_COMMAND, pictora::ids::kCmdDownloadSelected, 0);
        const int asked = replace.asked;
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(fileText(cameraPhotos() / "IMG_0001.jpg"), expected);
        view->SendMessage(modmsg::WM_ENGINE_CONNECT, 0, 0);
    }
}

// A phone folder named like a folder or file of the store gets an album
// and a photo folder of its own: the store's own pictures and files stay
// as they were, and the new album's folder is no other node's.
TEST_F(HandsetViewTest, APhoneFolderNamedLikeTheStoresOwnWritesOnlyIntoItsOwnFolders)
{
    const fs::path store = ToPath(album().layout.root);
    const fs::path photos = ToPath(album().photoDir);
    const struct
    {
        std::u16string uid;
        fs::path planted; // a file of that name the store holds
    } cases[] = {
        {u"/[FFF010].[A]", store / "[FFF010].[A]" / "IMG_0001.jpg"},
        {u"/[My Favorite]", photos / "[My Favorite]" / "IMG_0001.jpg"},
        {u"/[FFF000].[A]", store / "[FFF000].[A]" / "IMG_0001.jpg"},
        {u"/[FF0000].[F]", store / "[FF0000].[F]" / "IMG_0001.jpg"},
        {u"/[000000].[C]", store / "[000000].[C]" / "IMG_0001.jpg"},
        {u"/ALBUM.DB", store / "ALBUM.DB" / "IMG_0001.jpg"},
        {u"/[Wallpaper]", photos / "[Wallpaper]" / "IMG_0001.jpg"},
    };
    for (const auto& c : cases) {
        auto& folder = relay.AddFolder(c.uid, u"odd", 0x20 + static_cast<std::uint32_t>(&c - cases));
        relay.AddPicture(folder, u"IMG_0001.jpg", bytesOf("from the phone"));
        fs::create_directories(c.planted.parent_path());
        std::ofstream(c.planted, std::ios::binary) << "the store's own";
    }
    verdigo::test::ConnectPhone(*view, *descriptor, static_cast<int>(2 + std::size(cases)));
    const fs::path favourites = test::NodeData(mediashelf::ChildNodeByDir(*descriptor->GetPCItemInfo(), kFavoriteDir));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::string(c.uid.begin(), c.uid.end()));
        verdigo::test::OpenPhoneFolder(*view, folderNode(static_cast<int>(2 + i)), 1);
        select({0});
        FakeMessageBox boxes({IDOK});
        view->SendMessage(WM_COMMAND, pictora::ids::kCmdDownloadSelected, 0);
        EXPECT_EQ(fileText(c.planted), "the store's own");
        const std::u16string key = FolderKeyFromUid(c.uid);
        EXPECT_TRUE(mediashelf::IsReservedStoreName(c.uid.substr(1)));
        EXPECT_EQ(fileText(photos / ToPath(key) / "IMG_0001.jpg"), "from the phone");
        CFunItemInfo* albumNode = album().downloadsNode->FindItemByHSUniqueID(key.c_str());
        ASSERT_NE(albumNode, nullptr);
        const fs::path data = test::NodeData(albumNode);
        EXPECT_EQ(data, store / ToPath(key));
        EXPECT_NE(data, favourites);
        EXPECT_EQ(mediashelf::FindNodeByDir(*descriptor->GetPCItemInfo(), key), albumNode) << "one node per folder";
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Downloaded from handset successfully.");
    }
}

// A full disk fails some pictures of a batch: each is told, the end says
// which were not saved instead of success, and nothing half-written stays.
TEST_F(HandsetViewTest, ABatchThatCouldNotSaveEveryPictureSaysWhichFailed)
{
    const std::vector<std::uint8_t> large(256 * 1024, 0x5A);
    relay.folders[0].pictures.clear();
    relay.AddPicture(relay.folders[0], u"BIG_1.jpg", large);
    relay.AddPicture(relay.folders[0], u"small.jpg", bytesOf("fits"));
    relay.AddPicture(relay.folders[0], u"BIG_2.jpg", large);
    connect();
    openCamera();
    select({0, 1, 2});
    FakeMessageBox boxes({IDOK, IDOK, IDOK});
    {
        verdigo::test::FileSizeLimit disk(64 * 1024);
        ASSERT_TRUE(disk.active());
        view->SendMessage(WM_COMMAND, pictora::ids::kCmdDownloadSelected, 0);
    }
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[0].text, u"Failed to save the file.");
    EXPECT_EQ(boxes.shown[1].text, u"Failed to save the file.");
    EXPECT_EQ(boxes.shown[2].text, u"2 picture(s) could not be saved:\nBIG_1.jpg\nBIG_2.jpg");
    EXPECT_EQ(fileText(cameraPhotos() / "small.jpg"), "fits");
    for (const auto& entry : fs::directory_iterator(cameraPhotos()))
        EXPECT_EQ(entry.path().filename(), "small.jpg");
    for (const auto& row : cameraRows())
        EXPECT_EQ(row.raw.capacity(), 0u) << "a failed picture's bytes stay in memory";

    // A run the user ends with No on its last picture still says what
    // failed before.
    {
        verdigo::test::SelectRows(view->handsetList(), {rowOf(u"BIG_1.jpg"), rowOf(u"small.jpg")});
        verdigo::test::ReplaceAnswer no(CReplaceConfirmDlg::kSkip);
        FakeMessageBox ended({IDOK, IDOK});
        verdigo::test::FileSizeLimit disk(64 * 1024);
        ASSERT_TRUE(disk.active());
        view->SendMessage(WM_COMMAND, pictora::ids::kCmdDownloadSelected, 0);
        EXPECT_EQ(no.asked, 1);
        ASSERT_EQ(ended.shown.size(), 2u);
        EXPECT_EQ(ended.shown[1].text, u"1 picture(s) could not be saved:\nBIG_1.jpg");
        EXPECT_EQ(fileText(cameraPhotos() / "small.jpg"), "fits");
    }

    // Another run starts without the last one's failures.
    verdigo::test::SelectRows(view->handsetList(), {rowOf(u"BIG_1.jpg"), rowOf(u"small.jpg")});
    verdigo::test::ReplaceAnswer replace(CReplaceConfirmDlg::kReplace);
    FakeMessageBox again({IDOK});
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdDownloadSelected, 0);
    ASSERT_EQ(again.shown.size(), 1u);
    EXPECT_EQ(again.shown[0].text, u"Downloaded from handset successfully.");
}

// Each deleted picture leaves its list row and empties its row of the
// table, which keeps its place: the phone is not asked for the folder again.
// One picture says so by itself, several once at the end.
TEST_F(HandsetViewTest, DeletedPicturesLeaveTheirRowsAndTheEndIsToldOnce)
{
    const auto phone = relay.folders[0].pictures;
    const struct
    {
        const char* name;
        std::vector<std::u16string> deleted;
        std::u16string note;
    } cases[] = {
        {"one picture", {u"IMG_0002.jpg"}, u"File deleted successfully."},
        {"three pictures", {u"IMG_0001.jpg", u"IMG_0002.jpg", u"zz-escape.jpg"}, u"Command executed successfully!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        relay.folders[0].pictures = phone;
        reconnect();
        openCamera();
        for (const auto& name : c.deleted)
            select({rowOf(name)});
        const std::size_t asked = relay.Requests().size();
        FakeMessageBox boxes({IDYES, IDOK});
        view->SendMessage(WM_COMMAND, pictora::ids::kCmdDelete, 0);
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[0].text, u"Are you sure you want to delete the selected file(s)?");
        EXPECT_EQ(boxes.shown[1].text, c.note);
        EXPECT_EQ(relay.folders[0].pictures.size(), 3 - c.deleted.size());
        EXPECT_EQ(view->handsetList().GetItemCount(), static_cast<int>(3 - c.deleted.size()));
        for (int row = 0; row < view->handsetList().GetItemCount(); ++row)
            EXPECT_EQ(std::find(c.deleted.begin(), c.deleted.end(), view->handsetList().GetItemText(row, 0)),
                c.deleted.end());
        ASSERT_EQ(cameraRows().size(), 3u);
        std::size_t emptied = 0;
        for (const auto& row : cameraRows())
            if (row.removed) {
                ++emptied;
                EXPECT_TRUE(row.name.empty());
                EXPECT_EQ(row.handle, 0u);
            }
        EXPECT_EQ(emptied, c.deleted.size());
        for (std::size_t i = asked; i < relay.Requests().size(); ++i) {
            const int operation = relay.Requests()[i].operation;
            EXPECT_TRUE(operation == 8 || operation == 1 || operation == 2) << "nothing but the deletes";
        }
        // Shown again, the folder keeps the places of the deleted rows.
        view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(descriptor->GetHSItemInfo()));
        verdigo::test::OpenPhoneFolder(*view, folderNode(0), static_cast<int>(3 - c.deleted.size()));
    }

    // Asked "no", nothing goes.
    relay.folders[0].pictures = phone;
    reconnect();
    openCamera();
    select({0});
    FakeMessageBox refused({IDNO});
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdDelete, 0);
    EXPECT_EQ(relay.folders[0].pictures.size(), 3u);
    EXPECT_EQ(view->handsetList().GetItemCount(), 3);
}

// Keys pressed in the handset list itself, as a person presses them: Delete
// asks and deletes the chosen picture, "A" chooses every row.
TEST_F(HandsetViewTest, TheDeleteKeyInTheListDeletesTheChosenPictures)
{
    view = verdigo::test::ShowMediaView<CAlbumViewAlbum>(720, 480, TestAlbumState());
    connect();
    openCamera();
    QWidget* rows = view->handsetList().itemView();
    ASSERT_NE(rows, nullptr);
    QTest::keyClick(rows, Qt::Key_A);
    EXPECT_EQ(view->handsetList().GetSelectedCount(), 3u);
    view->handsetList().SetItemState(-1, 0, LVIS_SELECTED);
    select({rowOf(u"IMG_0002.jpg")});
    FakeMessageBox boxes({IDYES, IDOK});
    QTest::keyClick(rows, Qt::Key_Delete);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, u"Are you sure you want to delete the selected file(s)?");
    EXPECT_EQ(boxes.shown[1].text, u"File deleted successfully.");
    EXPECT_EQ(relay.folders[0].pictures.size(), 2u);
    EXPECT_EQ(view->handsetList().GetItemCount(), 2);
}

// A picture sent from the PC lands in the folder the list last showed: that
// folder, chosen again, shows it at once from its kept table.
TEST_F(HandsetViewTest, AnUploadShowsInItsFolderWhenTheFolderIsChosenAgain)
{
    test::PublishKinds({{1, 0x4 | 0x8 | 0x1000 | 0x4000, 320, 480, 7, 0x10000003}});
    auto shown = verdigo::test::ShowMediaView<CAlbumViewAlbum>(720, 480, TestAlbumState());
    CAlbumViewAlbum* albumView = shown.get();
    view = std::move(shown);
    connect();
    openCamera();
    const fs::path source = ToPath(album().layout.root).parent_path() / "upload-source" / "shot.png";
    fs::create_directories(source.parent_path());
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    ASSERT_TRUE(picture.save(QString::fromStdString(source.string()), "PNG"));
    {
        FakeMessageBox boxes({IDOK});
        albumView->UploadFilesToHandset({FromPath(source)});
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Upload to handset successfully!");
    }
    ASSERT_EQ(relay.folders[0].pictures.size(), 4u);
    const std::size_t asked = relay.Requests().size();
    view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(folderNode(0)));
    verdigo::test::pumpUntilIdle();
    EXPECT_EQ(view->handsetList().GetItemCount(), 4);
    EXPECT_GE(rowOf(u"shot.png"), 0);
    for (std::size_t i = asked; i < relay.Requests().size(); ++i)
        EXPECT_NE(relay.Requests()[i].operation, 3) << "the folder is not listed again";
}

// A delete run the user stops reads the folder again: what went and what
// stayed both show.
TEST_F(HandsetViewTest, AStoppedDeleteReadsTheFolderAgain)
{
    connect();
    openCamera();
    select({0, 1, 2});
    relay.HoldAt(8, 1);
    bool stopped = false;
    auto watch = verdigo::test::whenModalShows([&](QWidget* widget) {
        auto* dialog = dynamic_cast<mediashelf::CTransferProgressDlg*>(widget);
        if (!dialog || stopped)
            return;
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
        verdigo::test::click(verdigo::test::control(dialog, IDCANCEL));
        stopped = true;
        relay.Release();
    });
    FakeMessageBox boxes({IDYES});
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdDelete, 0);
    watch.reset();
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->showsFolders() && cameraRows().size() == 2; }));
    EXPECT_EQ(relay.folders[0].pictures.size(), 2u);
    EXPECT_EQ(view->handsetList().GetItemCount(), 2);
    for (const auto& row : cameraRows())
        EXPECT_FALSE(row.removed);
}

TEST_F(HandsetViewTest, APhoneThatRestartsAfterADeleteSaysSoBeforeItGoes)
{
    test::PublishKinds({{1, 0x4 | 0x8 | 0x1000 | 0x4000 | 0x10000000}});
    album().noRestartNote = false;
    connect();
    openCamera();
    select({1});
    {
        FakeMessageBox boxes({IDYES, IDOK, IDOK});
        view->SendMessage(WM_COMMAND, pictora::ids::kCmdDelete, 0);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return view->handsetList().GetItemCount() == 2; }));
        ASSERT_EQ(boxes.shown.size(), 3u);
        EXPECT_EQ(boxes.shown[1].text.rfind(u"Please note that the handset will be restarted automatically", 0), 0u)
            << "the restart note";
    }
    EXPECT_FALSE(album().noRestartNote);
    // A No leaves before the note.
    select({0});
    FakeMessageBox refused({IDNO});
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdDelete, 0);
    EXPECT_EQ(refused.shown.size(), 1u);
    EXPECT_EQ(relay.folders[0].pictures.size(), 2u);
}

TEST_F(HandsetViewTest, SetAsNamesThePictureByItsOwnKindAndRow)
{
    // Wallpaper (0x10) and shutdown logo (0x40) are what this kind takes.
    test::PublishKinds({{1, 0x4 | 0x8 | 0x1000 | 0x4000, 320, 480, 7, 0, 0, 0x10 | 0x40}});
    connect();
    openCamera();
    select({1});
    const std::uint32_t handle = relay.folders[0].pictures[1].handle;
    const std::size_t asked = relay.Requests().size();
    {
        FakeMessageBox boxes({IDOK, IDOK});
        view->SendMessage(WM_COMMAND, 33024, 0);
        view->SendMessage(WM_COMMAND, 33028, 0);
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[0].text, u"Command executed successfully!");
        EXPECT_EQ(boxes.shown[1].text,
            u"Command executed successfully!\nDue to the limit of the handset, the settings may be effective after "
            u"the handset is turned off the second time.");
    }
    // Screen 2 wallpaper (0x20) is not offered by the kind: nothing is sent.
    view->SendMessage(WM_COMMAND, 33025, 0);
    std::vector<test::LoggedRequest> setAs;
    for (std::size_t i = asked; i < relay.Requests().size(); ++i)
        if (relay.Requests()[i].operation >= 11 && relay.Requests()[i].operation <= 18)
            setAs.push_back(relay.Requests()[i]);
    ASSERT_EQ(setAs.size(), 2u);
    for (const auto& [request, operation] : {std::pair{setAs[0], 11}, std::pair{setAs[1], 15}}) {
        EXPECT_EQ(request.operation, operation);
        // The picture's kind (1), never the set-as bit (0x10, 0x40).
        EXPECT_EQ(request.itemKind, 1u);
        EXPECT_EQ(request.index, 1);
        EXPECT_EQ(request.handle, handle);
        EXPECT_EQ(request.size, std::string("second picture").size());
    }
}

TEST_F(HandsetViewTest, ASetAsThePhoneRefusesIsToldByTheTransferDialogAlone)
{
    test::PublishKinds({{1, 0x4 | 0x8 | 0x1000 | 0x4000, 320, 480, 7, 0, 0, 0x10}});
    connect();
    openCamera();
    select({0});
    // As the engine answers a phone that has no wallpaper to set.
    relay.FailOn(11, 0, 50);
    FakeMessageBox boxes({IDOK});
    view->SendMessage(WM_COMMAND, 33024, 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Failed to execute the command!");
}

TEST_F(HandsetViewTest, APhoneThatVanishesInABatchDownloadSaysWhatWasLeft)
{
    connect();
    openCamera();
    select({0, 1});
    // The phone goes while the second picture is asked for.
    relay.FailOn(5, 2, 54);
    FakeMessageBox boxes({IDOK});
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdDownloadSelected, 0);
    relay.Stop();
    const fs::path photos = ToPath(album().photoDir) / "sdcard_DCIM_Camera";
    EXPECT_EQ(fileText(photos / "IMG_0001.jpg"), "first picture");
    EXPECT_FALSE(fs::exists(photos / "IMG_0002.jpg"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
        u"The handset was disconnected before all pictures were downloaded. Please connect it again and download the "
        u"rest.");
}

TEST_F(HandsetViewTest, TheContextMenuOffersSetAsOnlyForOnePictureOfAKindThatTakesIt)
{
    connect();
    openCamera();
    struct Case
    {
        const char* name;
        std::uint32_t options;
        std::vector<int> rows;
        bool shown, greyed;
        std::vector<UINT> enabledItems;
    };
    const std::vector<Case> cases = {
        {"no logo bits: no Set as", 0, {0}, false, false, {}},
        {"wallpaper only", 0x10, {0}, true, false, {33024}},
        {"startup logo and screen saver", 0x08 | 0x200, {1}, true, false, {33026, 33031}},
        {"two pictures: greyed", 0x10, {0, 1}, true, true, {}},
        {"nothing selected: greyed", 0x10, {}, true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PublishKinds({{1, 0x4 | 0x8 | 0x1000 | 0x4000, 320, 480, 7, 0, 0, c.options}});
        for (int row = 0; row < view->handsetList().GetItemCount(); ++row)
            view->handsetList().SetItemState(row, 0, LVIS_SELECTED);
        for (int row : c.rows)
            view->handsetList().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        QApplication::processEvents();
        const auto menu = view->HandsetMenu();
        ASSERT_NE(menu, nullptr);
        CMenu* popup = menu->GetSubMenu(0);
        CMenu* setAs = popup->GetSubMenu(CAlbumViewBase::kSetAsPosition);
        ASSERT_NE(setAs, nullptr);
        EXPECT_EQ(setAs->menu()->menuAction()->isVisible(), c.shown);
        if (!c.shown)
            continue;
        EXPECT_EQ((popup->GetMenuState(CAlbumViewBase::kSetAsPosition, MF_BYPOSITION) & MF_GRAYED) != 0, c.greyed);
        if (c.greyed)
            continue;
        std::vector<UINT> enabled;
        for (const auto& command : CAlbumViewBase::SetAsCommands())
            if (!(setAs->GetMenuState(command.id, MF_BYCOMMAND) & MF_GRAYED))
                enabled.push_back(command.id);
        EXPECT_EQ(enabled, c.enabledItems);
        // Rename is never offered.
        EXPECT_FALSE(popup->findAction(33019)->isVisible());
    }
}

TEST_F(HandsetViewTest, ARightClickOnThePicturesShowsTheHandsetMenu)
{
    test::PublishKinds({{1, 0x4 | 0x8 | 0x1000 | 0x4000, 320, 480, 7, 0, 0, 0x10}});
    connect();
    openCamera();
    select({0});
    std::vector<std::u16string> texts;
    CMenu::setPopupCapture([&](CMenu& menu, CWnd*) {
        for (QAction* action : menu.menu()->actions())
            if (action->isVisible() && !action->isSeparator())
                texts.push_back(action->text().toStdU16String());
    });
    view->SendMessage(WM_CXLIST_RCLICK, pictora::ids::kHandsetList, 0);
    CMenu::setPopupCapture({});
    EXPECT_EQ(texts,
        (std::vector<std::u16string>{u"Download to PC", u"Download All", u"Refresh List", u"Set as...", u"Delete"}));
}

// When the album goes, the store's node folders that no album of the PC
// tree keeps are removed; kept albums and the phone's cache stay, and
// nothing is removed for a tree that was never read.
TEST(AlbumStorePurge, TheViewCleansTheStoreOnlyForATreeItHasRead)
{
    const auto write = [](const fs::path& file, const char* text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    };
    const struct
    {
        const char* name;
        bool treeRead;
        bool descriptorFirst;
    } cases[] = {
        {"view goes first", true, false},
        // The host's order: the descriptors go, then the frame's widgets.
        {"descriptor goes first", true, true},
        {"tree never read", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto descriptor = test::OpenTestAlbum();
        ASSERT_NE(descriptor, nullptr);
        album().treeLoaded = c.treeRead;
        CFunItemInfo* kept = test::AddNode(*descriptor, descriptor->GetPCItemInfo(), mediashelf::kNodeAlbum, u"Trip");
        const fs::path keptFolder = test::NodeData(kept);
        const fs::path store = ToPath(album().layout.root);
        const fs::path cache = ToPath(album().handsetCacheDir);
        write(keptFolder / "ALBUM.DB" / "mark", "");
        write(cache / "sdcard_DCIM_Camera" / "ALBUM.DB" / "138x138" / "a.jpg", "thumb");
        write(store / "[DEAD].[A]" / "ALBUM.DB" / "mark", "");
        write(store / "[DEAD].[A]" / "old.jpg", "stale");

        auto view = verdigo::test::ShowMediaView<CAlbumViewBase>(720, 480, TestAlbumState());
        if (c.descriptorFirst)
            descriptor.reset();
        view.reset();
        EXPECT_EQ(fs::exists(store / "[DEAD].[A]"), !c.treeRead);
        EXPECT_TRUE(fs::exists(keptFolder / "ALBUM.DB" / "mark"));
        EXPECT_TRUE(fs::exists(cache / "sdcard_DCIM_Camera" / "ALBUM.DB" / "138x138" / "a.jpg"));
        descriptor.reset();
        fs::remove_all(store / "[DEAD].[A]");
        GetAppDB()->Cleanup();
    }
}
