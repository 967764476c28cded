// The video view's synchronization against the fake relay when something
// gets in its way: a file of a camera video's name on the PC (there before
// the run or made while it goes) is the user's and stays; a phone that goes
// in the middle ends the run as a failure, not as the user's abort; a
// request while a run goes is refused; a name no file can have is logged.
// No question or box shows, and the next run asks only for what is missing.
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/ui/CDialog.h"
#include "compat/win/TextCodec.h"
#include "media/Framelens/tests/ClipMaker.h"
#include "modules/MediaShelf/CTransferProgressDlg.h"
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/tests/support/MediaViewSteps.h"
#include "modules/Reelhouse/tests/ReelhouseTestCaps.h"
#include "modules/Reelhouse/tests/VideoTestState.h"
#include "modules/Reelhouse/tests/support/FakeRelay.h"
#include "modules/Reelhouse/view/CVideoMgrViewBase.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <typeinfo>

namespace fs = std::filesystem;
using namespace reelhouse;
using mediashelf::ToPath;
using reelhouse::test::FakeRelay;
using reelhouse::test::TestVideoState;
using reelhouse::test::video;
using verdigo::test::FakeMessageBox;

namespace {

std::optional<std::string> syncedBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> syncTextBytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// What the tests compare of a file: the phone's clip by that word (its
// bytes tell a reader nothing), the rest as they are.
std::optional<std::string> shownAs(const std::optional<std::string>& bytes, const std::string& clip)
{
    if (bytes && *bytes == clip)
        return "clip";
    return bytes;
}

void writeSyncFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Ends every modal window but the transfer dialog and names it: a question
// would hold an unattended run for good.
class ModalCloser
{
public:
    ModalCloser()
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || dynamic_cast<mediashelf::CTransferProgressDlg*>(modal))
                return;
            shown.push_back(typeid(*modal).name());
            if (auto* dialog = dynamic_cast<CDialog*>(modal))
                dialog->EndDialog(IDCANCEL);
            else
                modal->close();
        });
        m_poll.start();
    }

    std::vector<std::string> shown;

private:
    QTimer m_poll;
};

class VideoSyncTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        g_bRestartPhone = 0;
        SetCacheModify(false);
        test::PublishVideoKinds({{1, 0x8 | 0x1000 | 0x4000}});
        descriptor = test::OpenTestVideoStore();
        ASSERT_NE(descriptor, nullptr);
        const fs::path root = std::getenv("VERDIGO_ROOT");
        framelens::test::makeClip(root / "clip.mp4", {});
        clip = syncTextBytes(syncedBytes(root / "clip.mp4").value_or(""));
        ASSERT_FALSE(clip.empty());
        clipText = {clip.begin(), clip.end()};
        // Camera videos are flagged; the one of another origin sits between
        // them.
        auto& camera = relay.AddFolder(u"/sdcard/DCIM/Camera", u"Camera", 0x10);
        relay.AddVideo(camera, u"VID_0001.mp4", clip).flags = kCameraVideo;
        relay.AddVideo(camera, u"from_the_web.mp4", clip);
        relay.AddVideo(camera, u"VID_0002.MP4", clip).flags = kCameraVideo;
        relay.AddFolder(u"/sdcard/Movies", u"Movies", 0x11);
        view = verdigo::test::ShowMediaView<CVideoMgrViewBase>(720, 480, TestVideoState());
        verdigo::test::ConnectPhone(*view, *descriptor, 2);
    }

    void TearDown() override
    {
        view.reset();
        relay.Stop();
        descriptor.reset();
    }

    LRESULT sync(VideoSyncRequest& request)
    {
        return view->SendMessage(
            CVideoMgrViewBase::kVideoSync, CVideoMgrViewBase::kSyncAsked, reinterpret_cast<LPARAM>(&request));
    }

    static fs::path cameraDir() { return ToPath(video().videoDir) / "sdcard_DCIM_Camera"; }

    // The playlist's folder of the camera's videos, none before its first
    // download.
    std::optional<fs::path> playlistDir() const
    {
        CFunItemInfo* node = descriptor->GetPCItemInfo()->FindItemByHSUniqueID(u"sdcard_DCIM_Camera");
        if (!node)
            return std::nullopt;
        return ToPath(mediashelf::GetNodeDataPath(video().layout, node));
    }

    std::size_t gets(std::size_t from) const
    {
        std::size_t count = 0;
        const auto requests = relay.Requests();
        for (std::size_t i = from; i < requests.size(); ++i)
            count += requests[i].operation == 5 ? 1 : 0;
        return count;
    }

    FakeRelay relay;
    std::vector<std::uint8_t> clip;
    std::string clipText;
    std::unique_ptr<CVideoFunDLLInfo> descriptor;
    std::unique_ptr<CVideoMgrViewBase> view;
};

} // namespace

// What a run does when something happens before it or while the phone holds
// the first video's request; then what the next run fetches.
TEST_F(VideoSyncTest, AnInterruptedOrClashingRunLosesNoFileAndAsksNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(VideoSyncTest&)> before;
        std::function<void(VideoSyncTest&)> whileHeld; // null: nothing held
        std::int32_t result;
        std::map<std::string, std::optional<std::string>> camera; // file -> contents (clip: the phone's), none: absent
        std::vector<verdigo::test::LogLine> log;
        std::size_t nextGets; // the downloads of the run after it
    };
    const std::u16string started = u"Started video synchronization.";
    const std::u16string kept = u"File kept, the phone's video of that name was not copied: VID_0001.mp4";
    const auto mine = [](const std::string& text) {
        return [text](VideoSyncTest&) { writeSyncFile(cameraDir() / "VID_0001.mp4", text); };
    };
    const std::vector<Case> cases{
        {"the user's file of that name, in no playlist", mine("my own video"), nullptr, 0,
            {{"VID_0001.mp4", "my own video"}, {"VID_0002.mp4", "clip"}},
            {{started, 0}, {kept, 0}, {u"Video file(s) synchronized - Added: 1, Modified: 0, Time: ", 0}}, 0},
        {"the user's file of that name in the playlist, another size",
            [](VideoSyncTest& t) {
                VideoSyncRequest earlier;
                EXPECT_EQ(t.sync(earlier), 0);
                writeSyncFile(cameraDir() / "VID_0001.mp4", "my own edit of it");
            },
            nullptr, 0, {{"VID_0001.mp4", "my own edit of it"}, {"VID_0002.mp4", "clip"}},
            {{started, 0}, {kept, 0}, {u"Video file(s) synchronized - Added: 0, Modified: 0, Time: 0 sec.", 0}}, 0},
        {"the user's file appears during the run", nullptr, mine("made meanwhile"), 0,
            {{"VID_0001.mp4", "made meanwhile"}, {"VID_0002.mp4", "clip"}},
            {{started, 0}, {kept, 0}, {u"Video file(s) synchronized - Added: 1, Modified: 0, Time: ", 0}}, 0},
        {"the phone goes", nullptr,
            [](VideoSyncTest& t) {
                t.relay.absent = true;
                t.view->PostMessage(modmsg::WM_ENGINE_CONNECT, 0, 0);
            },
            0, {{"VID_0001.mp4", std::nullopt}, {"VID_0002.mp4", std::nullopt}},
            {{started, 0},
                {u"Synchronization stopped: the handset is no longer connected - Added: 0, Modified: 0, Time: ", 1}},
            2},
        {"a second request while the run goes", nullptr,
            [](VideoSyncTest& t) {
                // Let go of the phone first: a nested run would wait for it
                // for good.
                t.relay.Release();
                VideoSyncRequest inner;
                EXPECT_EQ(t.sync(inner), 1);
                EXPECT_TRUE(inner.log.empty());
            },
            0, {{"VID_0001.mp4", "clip"}, {"VID_0002.mp4", "clip"}},
            {{started, 0}, {u"Video file(s) synchronized - Added: 2, Modified: 0, Time: ", 0}}, 0},
        {"a name no file can have",
            [](VideoSyncTest& t) {
                t.relay.AddVideo(t.relay.folders[0], u"..", syncTextBytes("nameless")).flags = kCameraVideo;
            },
            nullptr, 0, {{"VID_0001.mp4", "clip"}, {"VID_0002.mp4", "clip"}},
            {{started, 0}, {u"Failed to save the file. ..", 1},
                {u"Video file(s) synchronized - Added: 2, Modified: 0, Time: ", 0}},
            1},
        {"the user cancels", nullptr,
            [](VideoSyncTest&) {
                if (auto* dialog = dynamic_cast<mediashelf::CTransferProgressDlg*>(QApplication::activeModalWidget()))
                    verdigo::test::click(verdigo::test::control(dialog, IDCANCEL));
            },
            1, {{"VID_0001.mp4", std::nullopt}, {"VID_0002.mp4", std::nullopt}},
            {{started, 0}, {u"User aborted synchronization - Added: 0, Modified: 0, Time: ", 1}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(cameraDir());
        if (const auto playlist = playlistDir())
            fs::remove_all(*playlist);
        relay.folders[0].videos.resize(3);
        writeSyncFile(cameraDir() / "unrelated.mp4", "kept");
        relay.absent = false;
        if (view->videos().kinds()[0]->m_FolderDirs.empty())
            verdigo::test::ConnectPhone(*view, *descriptor, 2);
        ModalCloser questions;
        FakeMessageBox boxes;
        if (c.before)
            c.before(*this);
        std::optional<verdigo::test::ActWhenHeld> held;
        if (c.whileHeld) {
            relay.HoldAt(5, 1);
            held.emplace(relay, [&] { c.whileHeld(*this); });
        }
        VideoSyncRequest request;
        request.result = 7;
        EXPECT_EQ(sync(request), 0);
        if (held) {
            EXPECT_TRUE(held->acted());
            held.reset();
            relay.Release();
        }
        EXPECT_EQ(request.result, c.result);
        for (const auto& [file, contents] : c.camera)
            EXPECT_EQ(shownAs(syncedBytes(cameraDir() / file), clipText), contents) << file;
        EXPECT_EQ(syncedBytes(cameraDir() / "unrelated.mp4"), "kept");
        EXPECT_FALSE(fs::exists(cameraDir() / "from_the_web.mp4")) << "not recorded by the camera";
        verdigo::test::ExpectLogLines(request.log, c.log);

        // The next run, with the phone there, fetches only what is missing
        // and leaves the user's files as they are.
        relay.absent = false;
        if (view->videos().kinds()[0]->m_FolderDirs.empty())
            verdigo::test::ConnectPhone(*view, *descriptor, 2);
        const std::size_t asked = relay.Requests().size();
        VideoSyncRequest next;
        EXPECT_EQ(sync(next), 0);
        EXPECT_EQ(next.result, 0);
        EXPECT_EQ(gets(asked), c.nextGets);
        for (const auto& [file, contents] : c.camera) {
            if (contents && *contents != "clip") {
                EXPECT_EQ(shownAs(syncedBytes(cameraDir() / file), clipText), contents) << file;
            }
        }
        EXPECT_TRUE(boxes.shown.empty()) << "a synchronization shows no box";
        EXPECT_TRUE(questions.shown.empty()) << questions.shown.front();
    }
}

// A phone whose changed store cannot be read again when the run starts: the
// failure goes into the log, and no box waits for someone to close it.
TEST_F(VideoSyncTest, AStoreThatCannotBeReadAgainIsLoggedNotShown)
{
    SetCacheModify(true);
    relay.FailOn(101, 0, 50);
    ModalCloser questions;
    FakeMessageBox boxes;
    VideoSyncRequest request;
    request.result = 7;
    EXPECT_EQ(sync(request), 0);
    SetCacheModify(false);
    EXPECT_EQ(request.result, 0);
    bool logged = false;
    for (const auto& entry : request.log)
        logged = logged || (entry.text == u"Failed to download video from handset!" && entry.level == 1);
    EXPECT_TRUE(logged);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(questions.shown.empty()) << questions.shown.front();
}
