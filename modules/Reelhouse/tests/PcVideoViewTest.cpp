// The PC layer of the video view: a playlist's videos with thumbnails (a
// video whose file is gone shows faded, a broken one plainly), the selected
// video in the preview picture and handed to the preview control, going on
// to the next row at the end of a video, and uploads of the selected videos
// into the phone folder shown last, compared on the phone. Grabs under
// artifacts.
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/ui/COleDataObject.h"
#include "media/Framelens/tests/ClipMaker.h"
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/Reelhouse/tests/ReelhouseTestCaps.h"
#include "modules/Reelhouse/tests/support/VideoRelay.h"
#include "modules/Reelhouse/view/CVideoMgrViewVideo.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace reelhouse;
using mediashelf::FromPath;
using mediashelf::ToPath;
using reelhouse::test::VideoRelay;
using verdigo::test::FakeMessageBox;

namespace {

std::vector<std::uint8_t> pcFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PcVideoViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        descriptor = test::OpenTestVideoStoreWithPhone();
        ASSERT_NE(descriptor, nullptr);
        relay.AddFolder(u"/sdcard/DCIM/Camera", u"Camera", 0x10);

        // A playlist: two clips kept beside the user's videos (links), one
        // whose file was deleted outside, and a broken video in the folder.
        CFunItemInfo& root = *descriptor->GetPCItemInfo();
        playlist = descriptor->NewFunItemInfo(&root, 1, u"Holiday", nullptr, nullptr, false);
        root.m_Children.AddTail(playlist);
        const fs::path folder = ToPath(mediashelf::GetNodeDataPath(video().layout, playlist));
        fs::create_directories(folder / "VIDEO.DB");
        const fs::path mine = ToPath(video().videoDir);
        framelens::test::makeClip(mine / "beach.mp4", {.width = 160, .height = 96});
        framelens::test::makeClip(mine / "city.avi", {.container = "avi"});
        framelens::test::makeClip(mine / "gone.mp4", {});
        for (const char* name : {"beach.mp4", "city.avi", "gone.mp4"})
            mediashelf::SetTargetFileInfo(FromPath(folder / name), FromPath(mine / name));
        fs::remove(mine / "gone.mp4");
        std::ofstream(folder / "broken.mp4") << "no video in here";

        view = std::make_unique<CVideoMgrViewVideo>();
        view->resize(820, 520);
        view->show();
        view->OnInitialUpdate();
        verdigo::test::pumpUntilIdle();
    }

    void TearDown() override
    {
        view.reset();
        relay.Stop();
        descriptor.reset();
    }

    void showPlaylist()
    {
        view->SendMessage(CVideoMgrViewBase::kUpdateOp, 1, reinterpret_cast<LPARAM>(playlist));
        ASSERT_EQ(view->viewMode(), CVideoMgrViewBase::kModeVideos);
        ASSERT_EQ(view->pcList().GetItemCount(), 4);
    }

    void selectPc(int row)
    {
        for (int i = 0; i < view->pcList().GetItemCount(); ++i)
            view->pcList().SetItemState(i, i == row ? LVIS_SELECTED : 0, LVIS_SELECTED);
        QApplication::processEvents();
        view->SendMessage(WM_CXLIST_SELCHANGED, CVideoMgrViewPhoto::kPcList, 0);
    }

    VideoRelay relay;
    std::unique_ptr<CVideoFunDLLInfo> descriptor;
    CFunItemInfo* playlist = nullptr;
    std::unique_ptr<CVideoMgrViewVideo> view;
};

} // namespace

TEST_F(PcVideoViewTest, APlaylistShowsItsVideosAndTheSelectedOneInThePreview)
{
    showPlaylist();
    EXPECT_EQ(view->pcList().GetItemText(0, 0), u"beach.mp4");
    EXPECT_EQ(view->pcList().GetItemText(1, 0), u"broken.mp4");
    EXPECT_EQ(view->pcList().GetItemText(3, 0), u"gone.mp4");
    // Every row has a tile; the thumbnails were cached once.
    for (int row = 0; row < 4; ++row)
        EXPECT_FALSE(view->pcList().control()->topLevelItem(row)->icon(0).isNull()) << row;
    EXPECT_EQ(view->RowSource(0), FromPath(ToPath(video().videoDir) / "beach.mp4"));

    selectPc(0);
    ASSERT_NE(view->previewPicture(), nullptr);
    EXPECT_FALSE(view->previewPicture()->pixmap().isNull());
    ASSERT_NE(view->previewControl()->Core(), nullptr);
    verdigo::test::grab(view.get(), "playlist");

    // A broken video shows no picture; the preview is cleared, not stale.
    selectPc(1);
    EXPECT_TRUE(view->previewPicture()->pixmap().isNull());
}

TEST_F(PcVideoViewTest, TheEndOfAVideoMovesToTheNextRowAndPreviousStopsAtTheFirst)
{
    showPlaylist();
    selectPc(0);
    const struct
    {
        const char* name;
        int previous;
        int expectedRow;
    } cases[] = {
        {"next", 0, 1},
        {"previous", 1, 0},
        {"previous on the first row", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewItem item{u"Holiday", u"", view->RowSource(view->pcList().GetNextItem(-1, LVNI_SELECTED))};
        view->SendMessage(WM_PREVIEW_NEXT, static_cast<WPARAM>(c.previous), reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(view->pcList().GetNextItem(-1, LVNI_SELECTED), c.expectedRow);
    }
    view->StopPreview();
}

TEST_F(PcVideoViewTest, SelectedVideosGoToThePhoneFolderShownLast)
{
    view->SendMessage(CVideoMgrViewBase::kEngineConnect, 1, 0);
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return descriptor->GetHSItemInfo()->m_Children.GetCount() == 1; }));
    view->SendMessage(
        CVideoMgrViewBase::kUpdateOp, 1, reinterpret_cast<LPARAM>(descriptor->GetHSItemInfo()->m_Children.GetItem(0)));
    ASSERT_EQ(view->viewMode(), CVideoMgrViewBase::kModeHandset);
    showPlaylist();
    for (int row : {0, 2})
        view->pcList().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    FakeMessageBox boxes({IDOK});
    view->SendMessage(WM_COMMAND, CVideoMgrViewPhoto::kCmdUpload, 0);
    relay.Stop();
    ASSERT_EQ(relay.folders[0].videos.size(), 2u);
    EXPECT_EQ(relay.folders[0].videos[0].name, u"beach.mp4");
    EXPECT_EQ(relay.folders[0].videos[0].bytes, pcFileBytes(ToPath(video().videoDir) / "beach.mp4"));
    EXPECT_EQ(relay.folders[0].videos[1].name, u"city.avi");
    EXPECT_EQ(relay.folders[0].videos[1].bytes, pcFileBytes(ToPath(video().videoDir) / "city.avi"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Upload to handset successfully!");
    EXPECT_EQ(CVideoMgrViewBase::PendingUploads(), -1);
}

TEST_F(PcVideoViewTest, TheLibraryGridShowsTheNodesChildrenAndOpensOne)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    view->SendMessage(CVideoMgrViewBase::kUpdateOp, 1, reinterpret_cast<LPARAM>(root));
    ASSERT_EQ(view->viewMode(), CVideoMgrViewBase::kModeLibrary);
    ASSERT_EQ(view->grid().GetItemCount(), 3);
    EXPECT_EQ(view->grid().GetItemText(0, 0), u"[My Videos]");
    EXPECT_EQ(view->grid().GetItemText(2, 0), u"Holiday");
    EXPECT_TRUE(view->grid().IsWindowVisible());
    EXPECT_FALSE(view->pcList().IsWindowVisible());
    verdigo::test::grab(view.get(), "library");

    view->grid().SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    view->SendMessage(WM_CXLIST_DBLCLK, 0, 0);
    EXPECT_EQ(view->viewMode(), CVideoMgrViewBase::kModeVideos);
    EXPECT_EQ(view->listNode(), playlist);
    EXPECT_EQ(view->pcList().GetItemCount(), 4);
    EXPECT_FALSE(view->grid().IsWindowVisible());
}

// The edit layer: nothing of picture editing ever shows, a scroll message
// changes nothing, the strip's file stays chosen when a playlist opens from
// the library, and files dropped on the strip go into its node.
TEST_F(PcVideoViewTest, TheEditControlsStayHiddenAndAScrollChangesNothing)
{
    const UINT editControls[]
        = {CVideoMgrViewEdit::kCropButton, CVideoMgrViewEdit::kDoneButton, CVideoMgrViewEdit::kCropWindow,
            CVideoMgrViewEdit::kZoomCaption, CVideoMgrViewEdit::kZoomValue, CVideoMgrViewEdit::kSizeSelector,
            CVideoMgrViewEdit::kResetButton, CVideoMgrViewEdit::kZoomSlider, CVideoMgrViewEdit::kEditStrip};
    const struct
    {
        const char* what;
        CFunItemInfo* node;
        int mode;
    } modes[] = {
        {"library", descriptor->GetPCItemInfo(), CVideoMgrViewBase::kModeLibrary},
        {"playlist", playlist, CVideoMgrViewBase::kModeVideos},
        {"phone", descriptor->GetHSItemInfo(), CVideoMgrViewBase::kModeHandset},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.what);
        view->SendMessage(CVideoMgrViewBase::kUpdateOp, 1, reinterpret_cast<LPARAM>(m.node));
        ASSERT_EQ(view->viewMode(), m.mode);
        if (m.mode == CVideoMgrViewBase::kModeVideos)
            selectPc(2);
        for (UINT id : editControls) {
            CWnd* control = view->GetDlgItem(static_cast<int>(id));
            ASSERT_NE(control, nullptr) << id;
            EXPECT_FALSE(control->IsWindowVisible()) << id;
        }
        const int selected = view->pcList().GetNextItem(-1, LVNI_SELECTED);
        EXPECT_EQ(view->SendMessage(WM_HSCROLL, 1, 0), 0);
        EXPECT_EQ(view->viewMode(), m.mode);
        EXPECT_EQ(view->pcList().GetNextItem(-1, LVNI_SELECTED), selected);
    }
}

TEST_F(PcVideoViewTest, APlaylistOpenedFromTheLibraryKeepsTheStripsFileChosen)
{
    showPlaylist();
    selectPc(0);
    view->SendMessage(CVideoMgrViewBase::kUpdateOp, 1, reinterpret_cast<LPARAM>(descriptor->GetPCItemInfo()));
    // The strip shows the playlist's entries; its third is chosen.
    const std::u16string folder = mediashelf::GetNodeDataPath(video().layout, playlist);
    ASSERT_EQ(view->editStrip().UpdateContent(folder.c_str(), video().videoFilter.c_str(), nullptr, nullptr, 0), 0);
    ASSERT_EQ(view->editStrip().GetItemCount(), 4);
    view->editStrip().SetCurSelFile(u"CITY.avi", FALSE);
    view->SendMessage(CVideoMgrViewBase::kUpdateOp, 1, reinterpret_cast<LPARAM>(playlist));
    ASSERT_EQ(view->viewMode(), CVideoMgrViewBase::kModeVideos);
    std::vector<std::u16string> chosen;
    for (int row = view->pcList().GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = view->pcList().GetNextItem(row, LVNI_SELECTED))
        chosen.push_back(view->pcList().GetItemText(row, 0));
    EXPECT_EQ(chosen, std::vector<std::u16string>{u"city.avi"});
    EXPECT_FALSE(view->previewPicture()->pixmap().isNull());
}

TEST_F(PcVideoViewTest, FilesDroppedOnTheStripGoIntoItsNodeAndWithoutOneAreRefused)
{
    const fs::path outside = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "dropped";
    fs::create_directories(outside);
    framelens::test::makeClip(outside / "extra.mp4", {});
    std::ofstream(outside / "notes.txt") << "not a video";
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString((outside / "extra.mp4").string())),
        QUrl::fromLocalFile(QString::fromStdString((outside / "notes.txt").string()))});
    COleDataObject drop(&mime, false);
    view->EnableStripDrop(true);
    const fs::path playlistFolder = ToPath(mediashelf::GetNodeDataPath(video().layout, playlist));

    // No node: each file is refused and nothing is made.
    EXPECT_EQ(view->OnStripFilesDropped(FromPath(outside / "extra.mp4"), 0, 1), 0);
    view->editStrip().TakeDrop(&drop);
    EXPECT_FALSE(fs::exists(playlistFolder / "extra.mp4"));

    showPlaylist();
    view->SetStripNode(playlist);
    view->editStrip().TakeDrop(&drop);
    // The video is in the playlist as an entry naming it; the text file is
    // not; the list shown refills.
    std::u16string folder = FromPath(playlistFolder);
    std::u16string name = u"extra.mp4";
    ASSERT_TRUE(mediashelf::GetTargetFileInfo(folder, name, nullptr));
    EXPECT_EQ(ToPath(folder) / ToPath(name), outside / "extra.mp4");
    EXPECT_FALSE(fs::exists(playlistFolder / "notes.txt"));
    EXPECT_EQ(view->pcList().GetItemCount(), 5);
    // Dropped again: nothing twice.
    view->editStrip().TakeDrop(&drop);
    EXPECT_EQ(view->pcList().GetItemCount(), 5);
}
