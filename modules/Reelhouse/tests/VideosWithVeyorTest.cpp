// The video module end to end with real processes: verdigo-agent with its
// sample phone on 127.0.0.1 and a clip recorded into its camera folder,
// Veyor started as the panel starts it, the host's relay thread, and the
// video view. The phone's folders are listed through the engine, the clip is
// downloaded into the video store and a PC video is uploaded; both sides are
// compared byte for byte.
#include "agent/PhoneImage.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/win/TextCodec.h"
#include "media/Framelens/tests/ClipMaker.h"
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/Reelhouse/CVideoFunDLLInfo.h"
#include "modules/Reelhouse/tests/VideoTestState.h"
#include "modules/Reelhouse/view/CVideoMgrViewVideo.h"
#include "reelhouse_ids.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/engine/RelayedEngine.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace reelhouse;
using mediashelf::FromPath;
using mediashelf::ToPath;
using reelhouse::test::TestVideoState;
using reelhouse::test::video;
using verdigo::test::FakeMessageBox;

namespace {

std::string wholeVideo(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lists each direct child as name and m_strDir, for the failure message when the camera folder
// does not turn up.
std::string handsetNodes(CFunItemInfo& root)
{
    std::string names;
    for (int i = 0; i < root.m_Children.GetCount(); ++i) {
        auto* node = static_cast<CFunItemInfo*>(root.m_Children.GetItem(i));
        names += compat::utf16ToUtf8(static_cast<const char16_t*>(node->m_strName)) + " @ "
            + compat::utf16ToUtf8(static_cast<const char16_t*>(node->m_strDir)) + "; ";
    }
    return names;
}

// One session covers both directions, and the second half relies on the first: the download leaves
// a playlist in the PC tree, and the upload starts from that playlist.
TEST(ReelhouseWithVeyor, DownloadsTheCameraClipAndUploadsAPcVideo)
{
    const fs::path image = fs::path(std::getenv("VERDIGO_ROOT")) / "agent-image";
    verdigo::harness::RelayedEngine session(image, 5);
    const fs::path camera = image / "storage" / "DCIM" / "Camera";
    // The clip is put into the camera folder before the session starts, so the phone has it from
    // the beginning.
    framelens::test::makeClip(camera / "VID_20240601_101500.mp4", {});
    ASSERT_TRUE(session.start());
    SetCacheModify(false);

    // The video state is shared by the module and may hold values from an earlier test, so it is
    // cleared and initialised before the descriptor and view are built on it.
    video() = VideoState{};
    InitVideoState(video());
    auto descriptor = std::make_unique<CVideoFunDLLInfo>(nullptr, TestVideoState());
    // The state gets a plain pointer while the local unique_ptr keeps ownership, so the descriptor
    // has to outlive whatever reaches it through the state.
    video().descriptor = descriptor.get();
    descriptor->BuildPcTree();
    auto view = std::make_unique<CVideoMgrViewVideo>(TestVideoState());
    view->resize(820, 520);
    view->show();
    view->OnInitialUpdate();
    verdigo::test::pumpUntilIdle();
    ASSERT_FALSE(view->videos().kinds().empty()) << "the engine published no video kind";

    view->SendMessage(modmsg::WM_ENGINE_CONNECT, 1, 0);
    CFunItemInfo* folder = nullptr;
    CFunItemInfo& handsetRoot = *descriptor->GetHSItemInfo();
    // The folders arrive from the engine after the connect message returns, so the tree is
    // searched again and again while messages are pumped, for up to 30 seconds.
    ASSERT_TRUE(verdigo::test::pumpUntil(
        [&] {
            folder = handsetRoot.FindItemByName(u"Camera", 1);
            return folder != nullptr;
        },
        std::chrono::seconds(30)))
        << handsetNodes(handsetRoot);
    // Copied into a string of its own, because the key is needed after the download, both for the
    // saved path and to find the playlist.
    const std::u16string key = static_cast<const char16_t*>(folder->m_strDir);

    view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(folder));
    ASSERT_TRUE(
        verdigo::test::pumpUntil([&] { return view->handsetList().GetItemCount() == 1; }, std::chrono::seconds(30)));
    // The phone's listing tells when the clip was last changed.
    EXPECT_FALSE(std::u16string(view->handsetList().GetItemText(0, 3)).empty());
    view->handsetList().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    QApplication::processEvents();
    {
        // Each operation has its own fake box in its own scope, so the count of one covers that
        // operation alone. The box is checked right after SendMessage, which means the command
        // must carry the transfer through to its final message before it returns.
        FakeMessageBox boxes({IDOK});
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdDownloadSelected, 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Downloaded from handset successfully.");
    }
    verdigo::test::grab(view.get(), "camera");
    // The saved clip lies in a subfolder of the video directory named by the phone folder's key.
    const fs::path saved = ToPath(video().videoDir) / ToPath(key) / "VID_20240601_101500.mp4";
    EXPECT_EQ(wholeVideo(saved), wholeVideo(camera / "VID_20240601_101500.mp4"));
    // The same key finds the PC playlist that belongs to the phone folder.
    CFunItemInfo* playlist = descriptor->GetPCItemInfo()->FindItemByHSUniqueID(key.c_str());
    ASSERT_NE(playlist, nullptr);

    // A video made on the PC goes up into the same folder.
    const fs::path pcVideo = ToPath(video().videoDir) / "made-on-pc.mp4";
    framelens::test::makeClip(pcVideo, {.frames = 20});
    // The video itself stays in the video directory; the playlist gets only an entry that points
    // to it. This must happen before the playlist is opened below, as the row is looked up in the
    // list straight afterwards.
    mediashelf::SetTargetFileInfo(
        mediashelf::GetNodeDataPath(video().layout, playlist) + u"/made-on-pc.mp4", FromPath(pcVideo));
    view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(playlist));
    // The row is looked up by name because the playlist is not expected to hold this video alone;
    // -1 means it was not listed and stops the test before a selection is made.
    int row = -1;
    for (int i = 0; i < view->pcList().GetItemCount(); ++i)
        if (view->pcList().GetItemText(i, 0) == u"made-on-pc.mp4")
            row = i;
    ASSERT_GE(row, 0);
    view->pcList().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    {
        FakeMessageBox boxes({IDOK});
        view->SendMessage(WM_COMMAND, reelhouse::ids::kCmdUpload, 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Upload to handset successfully!");
    }
    verdigo::test::grab(view.get(), "playlist");
    bool found = false;
    // The whole storage is searched by file name, and `found` keeps the test from passing when no
    // copy exists and the comparison never runs.
    for (const auto& entry : fs::recursive_directory_iterator(image / "storage"))
        if (entry.path().filename() == "made-on-pc.mp4") {
            found = true;
            EXPECT_EQ(wholeVideo(entry.path()), wholeVideo(pcVideo));
        }
    EXPECT_TRUE(found) << "the upload is not on the phone";

    // Torn down in reverse order of creation: the view goes before the descriptor whose nodes it
    // was given, and the session stops last.
    view.reset();
    descriptor.reset();
    session.stop();
}

} // namespace
