// The fixture of the handset page's tests: a phone of two folders (the
// Camera folder with two pictures and one whose name climbs out of its
// folder) served by the fake relay, a fresh album store, and the view.
#pragma once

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
#include "modules/Pictora/tests/AlbumTestStore.h"
#include "modules/Pictora/tests/PictoraTestCaps.h"
#include "modules/Pictora/tests/support/FakeRelay.h"
#include "modules/Pictora/view/CAlbumViewBase.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>

namespace pictora::test {

namespace fs = std::filesystem;
using verdigo::test::FakeMessageBox;

inline std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

inline std::string fileText(const fs::path& path)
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
        PublishKinds({{1, 0x4 | 0x8 | 0x1000 | 0x4000}});
        // Each test starts from an empty store and photo folder.
        InitAlbumState(album());
        std::error_code ec;
        fs::remove_all(ToPath(album().photoDir), ec);
        fs::remove_all(ToPath(album().layout.root), ec);
        descriptor = OpenTestAlbum();
        ASSERT_NE(descriptor, nullptr);

        auto& camera = relay.AddFolder(u"/sdcard/DCIM/Camera", u"Camera", 0x10);
        relay.AddPicture(camera, u"IMG_0001.jpg", bytesOf("first picture"));
        relay.AddPicture(camera, u"IMG_0002.jpg", bytesOf("second picture"));
        relay.AddPicture(camera, u"../zz-escape.jpg", bytesOf("hostile"));
        relay.AddFolder(u"/sdcard/Pictures", u"Pictures", 0x11);

        view = verdigo::test::ShowMediaView<CAlbumViewBase>(720, 480, TestAlbumState());
    }

    void TearDown() override
    {
        view.reset();
        relay.Stop();
        descriptor.reset();
        GetAppDB()->Cleanup();
    }

    void connect() { verdigo::test::ConnectPhone(*view, *descriptor, 2); }

    // The link goes and comes again: the folders are read anew.
    void reconnect()
    {
        view->SendMessage(modmsg::WM_ENGINE_CONNECT, 0, 0);
        connect();
    }

    CFunItemInfo* folderNode(int i) { return verdigo::test::HandsetFolderNode(*descriptor, i); }

    void openCamera() { verdigo::test::OpenPhoneFolder(*view, folderNode(0), 3); }

    void select(std::initializer_list<int> rows)
    {
        for (int row : rows)
            view->handsetList().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        QApplication::processEvents();
    }

    // The Camera folder's pictures saved in the photo folder, the hostile
    // path by its last name inside it and nothing written outside, one note
    // for the run, and no picture's bytes kept in memory.
    void expectCameraDownloaded(const FakeMessageBox& boxes)
    {
        const fs::path photos = ToPath(album().photoDir) / "sdcard_DCIM_Camera";
        EXPECT_EQ(fileText(photos / "IMG_0001.jpg"), "first picture");
        EXPECT_EQ(fileText(photos / "IMG_0002.jpg"), "second picture");
        EXPECT_EQ(fileText(photos / "zz-escape.jpg"), "hostile");
        EXPECT_FALSE(fs::exists(ToPath(album().photoDir) / "zz-escape.jpg"));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Downloaded from handset successfully.");
        for (const auto& row : cameraRows())
            EXPECT_EQ(row.raw.capacity(), 0u) << "the saved bytes stay in memory";
    }

    // The list sorts its rows by name: a picture's row, found by its name.
    int rowOf(const std::u16string& name)
    {
        for (int row = 0; row < view->handsetList().GetItemCount(); ++row)
            if (view->handsetList().GetItemText(row, 0) == name)
                return row;
        ADD_FAILURE() << "no row " << compat::utf16ToUtf8(name);
        return -1;
    }

    const std::vector<PictureRow>& cameraRows() { return view->pictures().kinds()[0]->m_Folders[0]->m_Rows; }

    fs::path cameraPhotos() const { return ToPath(album().photoDir) / "sdcard_DCIM_Camera"; }

    pictora::test::FakeRelay relay;
    std::unique_ptr<CAlbumFunDLLInfo> descriptor;
    std::unique_ptr<CAlbumViewBase> view;
};

} // namespace pictora::test
