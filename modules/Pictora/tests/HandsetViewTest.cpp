// The handset layer of the album view against the fake relay: the folders
// of the phone come with the engine link, a folder's pictures are listed,
// downloaded into the album store (picture file and link entry) and deleted;
// the link going away empties the handset side. Grabs under artifacts.
#include "compat/commonry/AppDB.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/ui/CMenu.h"
#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/tests/support/MediaViewSteps.h"
#include "modules/Pictora/AlbumGlobals.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/store/SafeNames.h"
#include "modules/Pictora/tests/AlbumTestStore.h"
#include "modules/Pictora/tests/PictoraTestCaps.h"
#include "modules/Pictora/tests/support/PictureRelay.h"
#include "modules/Pictora/view/CAlbumViewBase.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace pictora;
using pictora::test::PictureRelay;
using verdigo::test::FakeMessageBox;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class HandsetViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_bRestartPhone = 0;
        SetCacheModify(false);
        test::PublishKinds({{1, 0x4 | 0x8 | 0x1000 | 0x4000}});
        descriptor = test::OpenTestAlbum();
        ASSERT_NE(descriptor, nullptr);

        auto& camera = relay.AddFolder(u"/sdcard/DCIM/Camera", u"Camera", 0x10);
        relay.AddPicture(camera, u"IMG_0001.jpg", bytesOf("first picture"));
        relay.AddPicture(camera, u"IMG_0002.jpg", bytesOf("second picture"));
        relay.AddPicture(camera, u"../escape.jpg", bytesOf("hostile"));
        relay.AddFolder(u"/sdcard/Pictures", u"Pictures", 0x11);

        view = verdigo::test::ShowMediaView<CAlbumViewBase>(720, 480);
    }

    void TearDown() override
    {
        view.reset();
        relay.Stop();
        descriptor.reset();
        GetAppDB()->Cleanup();
    }

    void connect() { verdigo::test::ConnectPhone(*view, *descriptor, 2); }

    CFunItemInfo* folderNode(int i) { return verdigo::test::HandsetFolderNode(*descriptor, i); }

    void openCamera() { verdigo::test::OpenPhoneFolder(*view, folderNode(0), 3); }

    void select(std::initializer_list<int> rows)
    {
        for (int row : rows)
            view->handsetList().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        QApplication::processEvents();
    }

    // The Camera folder's two pictures saved in the photo folder, the
    // hostile name refused and nothing written outside, and the run's boxes.
    void expectCameraDownloaded(const FakeMessageBox& boxes)
    {
        const fs::path photos = ToPath(album().photoDir) / "sdcard_DCIM_Camera";
        EXPECT_EQ(fileText(photos / "IMG_0001.jpg"), "first picture");
        EXPECT_EQ(fileText(photos / "IMG_0002.jpg"), "second picture");
        EXPECT_FALSE(fs::exists(ToPath(album().photoDir) / "escape.jpg"));
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[0].text, u"Failed to save the file.");
        EXPECT_EQ(boxes.shown[1].text, u"Downloaded from handset successfully.");
    }

    PictureRelay relay;
    std::unique_ptr<CAlbumFunDLLInfo> descriptor;
    std::unique_ptr<CAlbumViewBase> view;
};

} // namespace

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

    view->SendMessage(CAlbumViewBase::kEngineConnect, 0, 0);
    EXPECT_EQ(descriptor->GetHSItemInfo()->m_Children.GetCount(), 0);
    EXPECT_TRUE(view->pictures().kinds()[0]->m_Folders.empty());
}

// The host makes the view when it loads the module, before the phone has
// linked: the kinds come at the link, and with them the folders.
TEST_F(HandsetViewTest, AViewMadeBeforeThePhonesKindsListsItsFoldersAtTheLink)
{
    view.reset();
    test::PublishKinds({});
    view = verdigo::test::ShowMediaView<CAlbumViewBase>(720, 480);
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

    const std::size_t asked = relay.Requests().size();
    view->SendMessage(CAlbumViewBase::kUpdateOp, 1, reinterpret_cast<LPARAM>(descriptor->GetHSItemInfo()));
    EXPECT_TRUE(view->showsFolders());
    openCamera();
    // Only the folder is made current again; its table was kept. The list
    // shows before the last request is taken from the queue.
    verdigo::test::pumpUntil([&] { return relay.Requests().size() >= asked + 3; });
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
    FakeMessageBox boxes({IDOK, IDOK});
    view->SendMessage(WM_COMMAND, CAlbumViewBase::kCmdDownloadSelected, 0);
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
    EXPECT_EQ(album().latest.days()[0].files.size(), 2u);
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
    FakeMessageBox boxes({IDOK, IDOK});
    view->SendMessage(WM_COMMAND, CAlbumViewBase::kCmdDownloadAll, 0);
    relay.Stop();
    expectCameraDownloaded(boxes);
}

TEST_F(HandsetViewTest, DeletedPicturesLeaveThePhoneAndTheListIsReadAgain)
{
    connect();
    openCamera();
    select({1});
    FakeMessageBox boxes({IDYES});
    view->SendMessage(WM_COMMAND, CAlbumViewBase::kCmdDelete, 0);
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return view->handsetList().GetItemCount() == 2; }));
    EXPECT_EQ(relay.folders[0].pictures.size(), 2u);
    EXPECT_EQ(view->handsetList().GetItemText(1, 0), u"escape.jpg");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Are you sure you want to delete the selected file(s)?");

    // Asked "no", nothing goes.
    select({0});
    FakeMessageBox refused({IDNO});
    view->SendMessage(WM_COMMAND, CAlbumViewBase::kCmdDelete, 0);
    EXPECT_EQ(relay.folders[0].pictures.size(), 2u);
}

TEST_F(HandsetViewTest, APhoneThatRestartsAfterADeleteSaysSoBeforeItGoes)
{
    test::PublishKinds({{1, 0x4 | 0x8 | 0x1000 | 0x4000 | 0x10000000}});
    pictora::album().noRestartNote = false;
    connect();
    openCamera();
    select({1});
    {
        FakeMessageBox boxes({IDYES, IDOK});
        view->SendMessage(WM_COMMAND, CAlbumViewBase::kCmdDelete, 0);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return view->handsetList().GetItemCount() == 2; }));
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[1].text.rfind(u"Please note that the handset will be restarted automatically", 0), 0u)
            << "the restart note";
    }
    EXPECT_FALSE(pictora::album().noRestartNote);
    // A No leaves before the note.
    select({0});
    FakeMessageBox refused({IDNO});
    view->SendMessage(WM_COMMAND, CAlbumViewBase::kCmdDelete, 0);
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
    view->SendMessage(WM_CXLIST_RCLICK, CAlbumViewBase::kHandsetList, 0);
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

        auto view = verdigo::test::ShowMediaView<CAlbumViewBase>(720, 480);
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
