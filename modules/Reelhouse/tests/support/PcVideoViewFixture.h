// The video view's PC and library layers shown over a playlist of two clips
// kept beside the user's videos, one whose file is gone and a broken one,
// with the fake relay's phone behind it. Shared by the view's test files.
#pragma once

#include "compat/commonry/AppDB.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/COleDataObject.h"
#include "datamodel/ui/CReplaceConfirmDlg.h"
#include "media/Framelens/tests/ClipMaker.h"
#include "modules/MediaShelf/import/ImportWizard.h"
#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/tests/support/MediaViewSteps.h"
#include "modules/Reelhouse/store/VideoThumbnail.h"
#include "modules/Reelhouse/tests/ReelhouseTestCaps.h"
#include "modules/Reelhouse/tests/support/FakeRelay.h"
#include "modules/Reelhouse/view/CVideoMgrViewVideo.h"
#include "reelhouse_ids.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace reelhouse::test {

namespace fs = std::filesystem;
using mediashelf::FromPath;
using mediashelf::ToPath;

inline std::vector<std::uint8_t> pcFileBytes(const fs::path& path)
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
        // The search reads the videos' records.
        ASSERT_TRUE(GetAppDB()->Init((fs::path(std::getenv("VERDIGO_ROOT")) / "appdb-video").u16string().c_str()));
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

        view = verdigo::test::ShowMediaView<CVideoMgrViewVideo>(820, 520, TestVideoState());
    }

    void TearDown() override
    {
        view.reset();
        relay.Stop();
        descriptor.reset();
        GetAppDB()->Cleanup();
    }

    // Shows the grid of node and waits for its covers.
    void openGrid(CFunItemInfo* node)
    {
        view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(node));
        ASSERT_EQ(view->viewMode(), CVideoMgrViewBase::kModeLibrary);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->coversPending(); }));
        verdigo::test::pumpUntilIdle();
    }

    int tileOf(CFunItemInfo* node)
    {
        for (int row = 0; row < view->grid().GetItemCount(); ++row)
            if (view->TileNode(row) == node)
                return row;
        return -1;
    }

    void showPlaylist()
    {
        view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(playlist));
        ASSERT_EQ(view->viewMode(), CVideoMgrViewBase::kModeVideos);
        ASSERT_EQ(view->pcList().GetItemCount(), 4);
        thumbnailsArrive();
    }

    // The thumbnails the worker makes for the list have come.
    void thumbnailsArrive()
    {
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->pcThumbnailsPending(); }));
        verdigo::test::pumpUntilIdle();
    }

    // Whether the row shows the plain tile: no thumbnail (yet).
    bool plainTile(int row)
    {
        const QImage tile = view->pcList().control()->topLevelItem(row)->icon(0).pixmap(138, 138).toImage();
        for (int y = 0; y < tile.height(); ++y)
            for (int x = 0; x < tile.width(); ++x)
                if (tile.pixelColor(x, y) != QColor(Qt::white))
                    return false;
        return true;
    }

    void selectRows(const std::vector<int>& rows) { verdigo::test::SelectRows(view->pcList(), rows); }

    bool enabled(UINT id)
    {
        CCmdUI probe(id);
        view->SendMessage(modmsg::WM_QUERY_CMD_UI, id, reinterpret_cast<LPARAM>(&probe));
        return probe.enabled.value_or(false);
    }

    std::vector<std::u16string> rowNames()
    {
        std::vector<std::u16string> names;
        for (int row = 0; row < view->pcList().GetItemCount(); ++row)
            names.push_back(view->pcList().GetItemFileName(row));
        return names;
    }

    fs::path playlistFolder() { return ToPath(mediashelf::GetNodeDataPath(video().layout, playlist)); }

    void selectPc(int row)
    {
        selectRows({row});
        view->SendMessage(WM_CXLIST_SELCHANGED, reelhouse::ids::kPcList, 0);
    }

    // When the import wizard shows: the folder is chosen and the wizard goes
    // on with the files it lists (their count is answered in listed).
    static std::unique_ptr<verdigo::test::ModalWatch> importFolderWhenAsked(const fs::path& folder, int& listed)
    {
        listed = -1;
        return verdigo::test::whenModalShows([&listed, folder](QWidget* widget) {
            auto* wizard = dynamic_cast<mediashelf::ImportWizard*>(widget);
            if (!wizard)
                return;
            wizard->setChoosers({{}, [folder](const std::u16string&) { return FromPath(folder); }, {}});
            wizard->AddFolder();
            listed = wizard->fileList()->count();
            wizard->next();
        });
    }

    FakeRelay relay;
    std::unique_ptr<CVideoFunDLLInfo> descriptor;
    CFunItemInfo* playlist = nullptr;
    std::unique_ptr<CVideoMgrViewVideo> view;
};

} // namespace reelhouse::test
