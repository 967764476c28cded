// How the handset page of the video view looks with the skin: the delete
// and download buttons drawn from the skin's pictures over the header band
// at the skin's place, the list's text colour, its skinned scroll bars and
// the skin's row icons for folders and for videos away from or on the PC.
// Grabs under artifacts.
#include "compat/commonry/ResourceLoader.h"
#include "compat/trellis/ListDefs.h"
#include "compat/trellis/SkinScrollBar.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/MediaShelf/tests/support/MediaViewSteps.h"
#include "modules/Reelhouse/tests/ReelhouseTestCaps.h"
#include "modules/Reelhouse/tests/VideoTestState.h"
#include "modules/Reelhouse/tests/support/FakeRelay.h"
#include "modules/Reelhouse/view/CVideoMgrViewBase.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace reelhouse;
using mediashelf::ToPath;
using reelhouse::test::FakeRelay;
using reelhouse::test::TestVideoState;
using reelhouse::test::video;

namespace {

std::vector<std::uint8_t> bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

class HandsetVideoLookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_skinBefore = g_hSkinInstance;
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr);
        for (std::size_t i = 0; i < kPlaceNames.size(); ++i)
            ASSERT_TRUE(ReadSkinConst(g_hSkinInstance, kPlaceNames[i], place[i])) << kPlaceNames[i];
        g_bRestartPhone = 0;
        SetCacheModify(false);
        test::PublishVideoKinds({{1, 0x8 | 0x1000 | 0x4000}});
        descriptor = test::OpenTestVideoStore();
        ASSERT_NE(descriptor, nullptr);
        auto& camera = relay.AddFolder(u"/sdcard/DCIM/Camera", u"Camera", 0x10);
        relay.AddVideo(camera, u"VID_0001.mp4", bytes("first"));
        relay.AddVideo(camera, u"VID_0002.mp4", bytes("second"));
        relay.AddFolder(u"/sdcard/Movies", u"Movies", 0x11);
        view = verdigo::test::ShowMediaView<CVideoMgrViewBase>(720, 480, TestVideoState());
    }

    void TearDown() override
    {
        view.reset();
        relay.Stop();
        descriptor.reset();
        g_hSkinInstance = m_skinBefore;
    }

    // The phone's folders on the handset page.
    void connect()
    {
        verdigo::test::ConnectPhone(*view, *descriptor, 2);
        showMode(CVideoMgrViewBase::kModeHandset);
    }

    void openCamera() { verdigo::test::OpenPhoneFolder(*view, verdigo::test::HandsetFolderNode(*descriptor, 0), 2); }

    void showMode(int mode)
    {
        view->SendMessage(modmsg::WM_UPDATE_OP, 8, mode);
        verdigo::test::pumpUntilIdle();
    }

    // The widget that stands in the list's place in the view.
    QWidget* listPlace() const
    {
        QWidget* tree = view->handsetList().widget();
        return tree ? tree->parentWidget() : nullptr;
    }

    static constexpr std::array<const char*, 4> kPlaceNames
        = {"AppSkinFuncBtn_X", "AppSkinFuncBtn_Y", "AppSkinFuncBtn_W", "AppSkinFuncBtn_H"};
    std::array<std::int32_t, 4> place{};
    FakeRelay relay;
    std::unique_ptr<CVideoFunDLLInfo> descriptor;
    std::unique_ptr<CVideoMgrViewBase> view;
    HINSTANCE m_skinBefore = nullptr;
};

} // namespace

TEST_F(HandsetVideoLookTest, TheButtonsArePicturesAtTheSkinsPlaceWithTheirNamesAsTips)
{
    connect();
    const auto [x, y, w, h] = place;
    const struct
    {
        const char* name;
        CxSkinButton& button;
        const char16_t* tip;
        int left;
    } buttons[] = {
        {"delete", view->deleteButton(), u"Delete", x},
        {"download", view->downloadButton(), u"Download to PC", view->width() - w - x},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        ASSERT_NE(b.button.widget(), nullptr);
        EXPECT_TRUE(b.button.GetWindowText().empty());
        EXPECT_EQ(b.button.widget()->toolTip().toStdU16String(), b.tip);
        // The skin's own picture, not a plain button's face.
        EXPECT_EQ(b.button.GetBmpWidth(), 46);
        EXPECT_EQ(b.button.widget()->geometry(), QRect(b.left, y, w, h));
        EXPECT_TRUE(b.button.IsWindowVisible());
    }
    // The download button keeps to the right edge as the view grows.
    view->resize(900, 480);
    verdigo::test::pumpUntilIdle();
    EXPECT_EQ(view->downloadButton().widget()->geometry(), QRect(900 - w - x, y, w, h));
    verdigo::test::grab(view.get(), "phone-folders-skinned");

    // Away from the handset page the buttons and the list go.
    showMode(CVideoMgrViewBase::kModeLibrary);
    EXPECT_FALSE(view->deleteButton().IsWindowVisible());
    EXPECT_FALSE(view->downloadButton().IsWindowVisible());
    ASSERT_NE(listPlace(), nullptr);
    EXPECT_FALSE(listPlace()->isVisible());
}

TEST_F(HandsetVideoLookTest, TheListHasTheSkinsColourScrollBarsAndRowIcons)
{
    connect();
    CxFileListCtrl& list = view->handsetList();
    EXPECT_EQ(list.GetTextColor(), 0x804000u);
    // The skinned bars wrap the list, and the wrapper shows on the handset
    // page in the list's place.
    QWidget* wrapper = listPlace();
    ASSERT_NE(wrapper, nullptr);
    EXPECT_NE(wrapper, static_cast<QWidget*>(view.get()));
    EXPECT_TRUE(wrapper->isVisible());
    EXPECT_EQ(wrapper->geometry().top(), 56);
    ASSERT_NE(list.control(), nullptr);
    auto* bar = dynamic_cast<SkinScrollBar*>(list.control()->verticalScrollBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->skinned());

    // Folders: the folder icon, the small icon beside each name.
    ASSERT_TRUE(view->showsFolders());
    ASSERT_EQ(list.GetItemCount(), 2);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(list.GetItemImage(row), 0);
        EXPECT_EQ(list.rowIcon(row, false, false).size(), QSize(16, 16));
        EXPECT_EQ(
            list.rowIcon(row, true, false).size(), QSize(CVideoMgrViewBase::kCellSize, CVideoMgrViewBase::kCellSize));
    }
    const QImage folderIcon = list.rowIcon(0, true, false).toImage();

    // Videos without a thumbnail: one icon for a video away from the PC,
    // another for one already there.
    const fs::path onPc = ToPath(video().videoDir) / "sdcard_DCIM_Camera" / "VID_0002.mp4";
    fs::create_directories(onPc.parent_path());
    std::ofstream(onPc) << "second";
    openCamera();
    ASSERT_FALSE(view->showsFolders());
    const struct
    {
        int row;
        int image;
    } rows[] = {{0, 0}, {1, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(list.GetItemImage(r.row), r.image);
        EXPECT_EQ(list.rowIcon(r.row, false, false).size(), QSize(16, 16));
        EXPECT_FALSE(list.rowIcon(r.row, true, false).isNull());
    }
    const QImage away = list.rowIcon(0, true, false).toImage();
    const QImage there = list.rowIcon(1, true, false).toImage();
    EXPECT_NE(away, there);
    EXPECT_NE(away, folderIcon);
    verdigo::test::grab(view.get(), "phone-videos-skinned");

    // Videos sort by name; folders keep the phone's order.
    EXPECT_NE(list.GetStyle() & LVS_SORTASCENDING, 0u);

    // Back to the folders: their own icon again.
    view->ShowFolderList(descriptor->GetHSItemInfo());
    EXPECT_EQ(list.rowIcon(0, true, false).toImage(), folderIcon);
    EXPECT_EQ(list.GetStyle() & (LVS_SORTASCENDING | LVS_SORTDESCENDING), 0u);
}

// The handset page shows the skin's header band with white below it; the
// library page the plain ground with its line above the bottom strip.
TEST_F(HandsetVideoLookTest, TheBackgroundFollowsThePage)
{
    HBITMAP bitmap = LoadBitmap(g_hSkinInstance, u"PANEL_TOOLBAR_BMP");
    ASSERT_NE(bitmap, nullptr);
    const QImage band = BitmapImage(bitmap);
    DeleteObject(bitmap);
    ASSERT_GT(band.height(), 10);
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8
            && std::abs(qBlue(a) - qBlue(b)) <= 8;
    };

    connect();
    QImage page = view->grab().toImage();
    const int middle = page.width() / 2;
    EXPECT_TRUE(near(page.pixel(middle, 5), band.pixel(band.width() / 2, 5)));
    EXPECT_EQ(page.pixel(middle, 55), qRgb(255, 255, 255));

    showMode(CVideoMgrViewBase::kModeLibrary);
    page = view->grab().toImage();
    EXPECT_EQ(page.pixel(middle, page.height() - 132), qRgb(0xED, 0xED, 0xED));
    EXPECT_NE(page.pixel(middle, 60), qRgb(255, 255, 255));
}

// Filling the list and reloading the phone's folders show the wait cursor,
// and take it down again.
TEST_F(HandsetVideoLookTest, FillingAndReloadingShowTheWaitCursor)
{
    connect();
    openCamera();
    verdigo::test::FakeCursor cursor;
    ASSERT_TRUE(view->FillVideoList(view->currentKind()));
    EXPECT_EQ(cursor.waits, 1);
    EXPECT_EQ(cursor.depth, 0);

    view->SendMessage(modmsg::WM_RELOAD_HANDSET, 0, 0);
    EXPECT_EQ(cursor.waits, 2);
    EXPECT_EQ(cursor.depth, 0);
    EXPECT_TRUE(view->showsFolders());
}
