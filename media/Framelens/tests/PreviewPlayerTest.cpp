// The preview player's flat functions: the fixed answers without an instance
// or a player, the states and failures posted to the notify window (against
// the fake engine), the windows kept from the first open, the volume rules,
// and real plays of a clip through Qt Multimedia into a window, offscreen
// and on an X server.
#include "media/Framelens/tests/ClipMaker.h"

#include "media/Framelens/CVideoPreview.h"
#include "media/Framelens/Framelens.h"

#include "compat/commonry/Commonry.h"
#include "compat/testing/ChildProcess.h"
#include "compat/ui/CWnd.h"
#include "compat/win/Modules.h"
#include "compat/win/TextCodec.h"
#include "sdk/CxLogMsg.h"
#include "sdk/tests/support/CiRun.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace framelens;
using verdigo::test::pumpUntil;
using verdigo::test::pumpUntilIdle;

namespace {

struct Posted
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Posted&) const = default;
};

// The notify window: keeps every player message it gets.
class NotifyWindow : public CWnd
{
public:
    NotifyWindow() { CreateMessageOnly(u"PreviewNotify"); }
    ~NotifyWindow() override { DestroyWindow(); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message >= WM_PLAYER_STATE && message <= WM_PLAYER_VOLUME) {
            got.push_back({message, wParam, lParam});
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // Whether this message came with this word, whatever its other word.
    bool saw(UINT message, WPARAM wParam) const
    {
        return std::any_of(
            got.begin(), got.end(), [&](const Posted& p) { return p.message == message && p.wParam == wParam; });
    }
    std::vector<Posted> got;
};

class PreviewPlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setPlayerEngineFactory(FakePlayerEngine::fakeFactory());
        clip = test::workFolder() / "preview.mp4";
        test::makeClip(clip, {});
        name = compat::utf8ToUtf16(clip.string());
    }
    void TearDown() override { setPlayerEngineFactory({}); }

    std::vector<Posted> drain(NotifyWindow& window)
    {
        pumpUntilIdle();
        return std::exchange(window.got, {});
    }

    std::filesystem::path clip;
    std::u16string name;
};

constexpr Result kFail = static_cast<Result>(0x80004005);

TEST(FramelensLibrary, EveryFlatFunctionIsBoundByName)
{
    HINSTANCE library = LoadLibraryW(u"Framelens");
    ASSERT_NE(library, nullptr) << moduleLoadError();
    for (const char* name : {"CreateCVideoPreviewInstanceByClass", "DestroyCVideoPreviewInstance", "CVideoPreviewOpen",
             "CVideoPreviewCanSeek", "CVideoPreviewGetDuration", "CVideoPreviewGetCurrentPosition",
             "CVideoPreviewSetPos", "CVideoPreviewPlay", "CVideoPreviewPause", "CVideoPreviewStop",
             "CVideoPreviewGetThumbnail", "CVideoPreviewGetStatus", "CVideoPreviewSetVolume", "CVideoPreviewGetVolume",
             "CVideoPreviewSetMute", "CVideoPreviewGetMute", "CVideoPreviewUpdateVideo"})
        EXPECT_NE(GetProcAddress(library, name), nullptr) << name;
    auto status = reinterpret_cast<int (*)(CVideoPreview*)>(GetProcAddress(library, "CVideoPreviewGetStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status(nullptr), -1);
}

TEST_F(PreviewPlayer, NullAndFreshInstancesGiveTheirFixedAnswers)
{
    std::int64_t time = 7;
    int flag = 7;
    float level = 7;
    struct Row
    {
        const char* what;
        std::int32_t null;
        std::int32_t fresh;
    };
    CVideoPreview* fresh = CreateCVideoPreviewInstanceByClass();
    ASSERT_NE(fresh, nullptr);
    auto both = [&](auto call) { return std::pair{call(nullptr), call(fresh)}; };
    const std::pair<const char*, std::pair<std::int32_t, std::int32_t>> rows[] = {
        {"Open", both([&](CVideoPreview* p) { return CVideoPreviewOpen(p, nullptr, nullptr, nullptr); })},
        {"CanSeek", both([&](CVideoPreview* p) { return CVideoPreviewCanSeek(p, &flag); })},
        {"GetDuration", both([&](CVideoPreview* p) { return CVideoPreviewGetDuration(p, &time); })},
        {"GetCurrentPosition", both([&](CVideoPreview* p) { return CVideoPreviewGetCurrentPosition(p, &time); })},
        {"SetPos", both([&](CVideoPreview* p) { return CVideoPreviewSetPos(p, 10); })},
        {"Play", both([&](CVideoPreview* p) { return CVideoPreviewPlay(p); })},
        {"Pause", both([&](CVideoPreview* p) { return CVideoPreviewPause(p); })},
        {"GetStatus", both([&](CVideoPreview* p) { return CVideoPreviewGetStatus(p); })},
        {"SetVolume", both([&](CVideoPreview* p) { return CVideoPreviewSetVolume(p, 0.5f); })},
        {"GetVolume", both([&](CVideoPreview* p) { return CVideoPreviewGetVolume(p, &level); })},
        {"SetMute", both([&](CVideoPreview* p) { return CVideoPreviewSetMute(p, 1); })},
        {"GetMute", both([&](CVideoPreview* p) { return CVideoPreviewGetMute(p, &flag); })},
        {"UpdateVideo", both([&](CVideoPreview* p) { return CVideoPreviewUpdateVideo(p); })},
    };
    const Row expected[] = {
        {"Open", 1, kNullPointer},
        {"CanSeek", 1, 0},
        {"GetDuration", 1, kFail},
        {"GetCurrentPosition", 1, kFail},
        {"SetPos", 1, kFail},
        {"Play", 1, 0},
        {"Pause", 1, 0},
        {"GetStatus", -1, kPlayerEmpty},
        {"SetVolume", 0, kFail},
        {"GetVolume", 0, kFail},
        {"SetMute", 0, kFail},
        {"GetMute", 0, kFail},
        {"UpdateVideo", 0, 0},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].first);
        EXPECT_EQ(rows[i].second.first, expected[i].null);
        EXPECT_EQ(rows[i].second.second, expected[i].fresh);
    }
    EXPECT_EQ(flag, 0); // a fresh instance cannot seek
    CVideoPreviewStop(nullptr);
    CVideoPreviewStop(fresh);
    DestroyCVideoPreviewInstance(fresh);
    DestroyCVideoPreviewInstance(nullptr);
}

TEST_F(PreviewPlayer, StatesAndFailuresArePostedToTheNotifyWindow)
{
    NotifyWindow notify;
    CVideoPreview* preview = CreateCVideoPreviewInstanceByClass();
    ASSERT_EQ(CVideoPreviewOpen(preview, notify, nullptr, name.c_str()), kOk);
    FakePlayerEngine* engine = FakePlayerEngine::last();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->source(), clip.string());
    EXPECT_EQ(drain(notify), (std::vector<Posted>{{WM_PLAYER_STATE, kPlayerPlaying, 0}}));

    struct Step
    {
        const char* what;
        std::function<void()> act;
        int status;
    };
    const Step steps[] = {
        {"pause", [&] { CVideoPreviewPause(preview); }, kPlayerPaused},
        {"play", [&] { CVideoPreviewPlay(preview); }, kPlayerPlaying},
        {"stop", [&] { CVideoPreviewStop(preview); }, kPlayerStopped},
        {"play again", [&] { CVideoPreviewPlay(preview); }, kPlayerPlaying},
        {"the end", [&] { engine->finish(); }, kPlayerStopped},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(CVideoPreviewGetStatus(preview), step.status);
        EXPECT_EQ(drain(notify), (std::vector<Posted>{{WM_PLAYER_STATE, static_cast<WPARAM>(step.status), 0}}));
    }

    std::int64_t duration = 0, position = 0;
    int seekable = 0;
    engine->setDuration(123'000'000);
    EXPECT_EQ(CVideoPreviewGetDuration(preview, &duration), kOk);
    EXPECT_EQ(duration, 123'000'000);
    EXPECT_EQ(CVideoPreviewSetPos(preview, 45'000'000), kOk);
    EXPECT_EQ(CVideoPreviewGetCurrentPosition(preview, &position), kOk);
    EXPECT_EQ(position, 45'000'000);
    EXPECT_EQ(CVideoPreviewCanSeek(preview, &seekable), kOk);
    EXPECT_EQ(seekable, 1);
    engine->setSeekable(false);
    CVideoPreviewCanSeek(preview, &seekable);
    EXPECT_EQ(seekable, 0);

    // A file the player cannot play: only the failure, with its code.
    engine->failNextOpen(kCannotPlay);
    ASSERT_EQ(CVideoPreviewOpen(preview, notify, nullptr, name.c_str()), kOk);
    EXPECT_EQ(drain(notify),
        (std::vector<Posted>{{WM_PLAYER_ERROR, static_cast<WPARAM>(static_cast<std::uint32_t>(kCannotPlay)), 0}}));

    // A file that is not there is refused at once, and nothing is posted.
    const std::u16string missing = compat::utf8ToUtf16((test::workFolder() / "gone.mp4").string());
    EXPECT_EQ(CVideoPreviewOpen(preview, notify, nullptr, missing.c_str()), kFileNotFound);
    EXPECT_TRUE(drain(notify).empty());
    DestroyCVideoPreviewInstance(preview);
}

TEST_F(PreviewPlayer, LaterOpensKeepTheFirstWindowsAndVolumeNeedsANotifyWindow)
{
    NotifyWindow first, second;
    QWidget screen1, screen2;
    CWnd* video1 = CWnd::ensureFor(&screen1);
    CWnd* video2 = CWnd::ensureFor(&screen2);
    CVideoPreview* preview = CreateCVideoPreviewInstanceByClass();
    ASSERT_EQ(CVideoPreviewOpen(preview, first, *video1, name.c_str()), kOk);
    FakePlayerEngine* engine = FakePlayerEngine::last();
    ASSERT_EQ(CVideoPreviewOpen(preview, second, *video2, name.c_str()), kOk);
    EXPECT_EQ(FakePlayerEngine::last(), engine) << "one player for the instance";
    EXPECT_EQ(engine->videoWindow, video1->GetSafeHwnd());
    pumpUntilIdle();
    EXPECT_EQ(first.got.size(), 2u);
    EXPECT_TRUE(second.got.empty());

    EXPECT_EQ(CVideoPreviewSetVolume(preview, 0.25f), kOk);
    float level = 0;
    EXPECT_EQ(CVideoPreviewGetVolume(preview, &level), kOk);
    EXPECT_FLOAT_EQ(level, 0.25f);
    EXPECT_EQ(CVideoPreviewSetVolume(preview, 1.5f), kInvalidArgument);
    EXPECT_EQ(CVideoPreviewGetVolume(preview, nullptr), kNullPointer);
    int mute = 0;
    EXPECT_EQ(CVideoPreviewSetMute(preview, 1), kOk);
    EXPECT_EQ(CVideoPreviewGetMute(preview, &mute), kOk);
    EXPECT_EQ(mute, 1);
    // Our own volume changes are not reported back.
    pumpUntilIdle();
    EXPECT_EQ(first.got.size(), 2u);
    DestroyCVideoPreviewInstance(preview);

    // Made without a notify window: no volume at all.
    CVideoPreview* silent = CreateCVideoPreviewInstanceByClass();
    ASSERT_EQ(CVideoPreviewOpen(silent, nullptr, *video1, name.c_str()), kOk);
    EXPECT_EQ(CVideoPreviewSetVolume(silent, 0.5f), kFail);
    EXPECT_EQ(CVideoPreviewGetMute(silent, &mute), kFail);
    EXPECT_EQ(CVideoPreviewPlay(silent), kOk);
    DestroyCVideoPreviewInstance(silent);
}

TEST_F(PreviewPlayer, AClipPlaysThroughQtMultimediaIntoItsWindow)
{
    setPlayerEngineFactory({});
    NotifyWindow notify;
    QWidget screen;
    screen.resize(320, 64);
    screen.show();
    CWnd* video = CWnd::ensureFor(&screen);
    CVideoPreview* preview = CreateCVideoPreviewInstanceByClass();
    ASSERT_EQ(CVideoPreviewOpen(preview, notify, *video, name.c_str()), kOk);
    if (!pumpUntil([&] { return notify.saw(WM_PLAYER_STATE, kPlayerPlaying) || !notify.got.empty(); }))
        VERDIGO_SKIP_OUTSIDE_CI("Qt Multimedia has no backend here");
    ASSERT_TRUE(pumpUntil([&] { return notify.saw(WM_PLAYER_STATE, kPlayerPlaying); })) << notify.got.size();
    std::int64_t duration = 0;
    ASSERT_TRUE(pumpUntil([&] { return CVideoPreviewGetDuration(preview, &duration) == kOk && duration > 0; }));
    EXPECT_NEAR(static_cast<double>(duration), 50'000'000.0, 2'000'000.0);
    // Two seconds in, paused: frame 20's bars (bits 2 and 4 white) fill the window's middle.
    CVideoPreviewPause(preview);
    EXPECT_TRUE(pumpUntil([&] { return CVideoPreviewGetStatus(preview) == kPlayerPaused; }));
    CVideoPreviewSetPos(preview, 20'000'000);
    // The 128 x 32 picture scaled to 256 x 64, centred: bars 32 wide from x = 32.
    auto barsShown = [&] {
        QImage shown = screen.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int bars = 0;
        for (int bit = 0; bit < 8; ++bit)
            bars |= (qGray(shown.pixel(32 + 32 * bit + 16, 32)) > 128 ? 1 : 0) << bit;
        return qGray(shown.pixel(10, 32)) < 20 ? bars : -1; // black beside the picture
    };
    EXPECT_TRUE(pumpUntil([&] { return barsShown() == 20; })) << barsShown();
    verdigo::test::grab(&screen, "paused");
    CVideoPreviewStop(preview);
    EXPECT_TRUE(pumpUntil([&] { return notify.saw(WM_PLAYER_STATE, kPlayerStopped); }));
    DestroyCVideoPreviewInstance(preview);
}

TEST_F(PreviewPlayer, AClipPlaysToItsEndWithoutAFailure)
{
    setPlayerEngineFactory({});
    const std::filesystem::path twoSeconds = test::workFolder() / "two-seconds.mp4";
    test::makeClip(twoSeconds, {.frames = 20});
    const std::u16string path = compat::utf8ToUtf16(twoSeconds.string());
    NotifyWindow notify;
    QWidget screen;
    screen.resize(140, 105);
    screen.show();
    CWnd* video = CWnd::ensureFor(&screen);
    CVideoPreview* preview = CreateCVideoPreviewInstanceByClass();
    ASSERT_EQ(CVideoPreviewOpen(preview, notify, *video, path.c_str()), kOk);
    auto failed = [&] {
        return std::any_of(
            notify.got.begin(), notify.got.end(), [](const Posted& p) { return p.message == WM_PLAYER_ERROR; });
    };
    // The deadlines are generous: a loaded machine plays slowly, and what is
    // guarded is a stream that fails or never ends.
    if (!pumpUntil([&] { return !notify.got.empty(); }, std::chrono::seconds(30)))
        VERDIGO_SKIP_OUTSIDE_CI("Qt Multimedia has no backend here");
    // Picture shown: some pixel of the window is not black.
    auto pictureShown = [&] {
        const QImage shown = screen.grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < shown.height(); y += 4)
            for (int x = 0; x < shown.width(); x += 4)
                if (qGray(shown.pixel(x, y)) > 60)
                    return true;
        return false;
    };
    bool shown = false;
    EXPECT_TRUE(pumpUntil(
        [&] {
            shown = shown || pictureShown();
            return failed()
                || (notify.saw(WM_PLAYER_STATE, kPlayerPlaying) && notify.saw(WM_PLAYER_STATE, kPlayerStopped));
        },
        std::chrono::seconds(60)));
    EXPECT_FALSE(failed()) << "the player failed";
    // An X server on a loaded machine may have the sink drop every frame as
    // late, so the picture is checked where no frame is late; on X the
    // stream's failure is what this case guards.
    if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
        EXPECT_TRUE(pumpUntil([&] { return shown = shown || pictureShown(); })) << "no picture while it played";
    }
    std::int64_t position = 0;
    CVideoPreviewGetCurrentPosition(preview, &position);
    EXPECT_GT(position, 15'000'000) << "it stopped before its end";
    verdigo::test::grab(&screen, "at the end");
    DestroyCVideoPreviewInstance(preview);
    // Its sound went to a sound server or into nothing, never through JACK's
    // client, which leaves its database in /dev/shm for good.
    std::ifstream maps("/proc/self/maps");
    const std::string mapped{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
    EXPECT_EQ(mapped.find("libjack"), std::string::npos);
}

// The preview opens the file again for every play: a clip played to its end,
// or stopped on the way, plays again from its start with a moving position.
TEST_F(PreviewPlayer, AClipOpenedAgainPlaysAgain)
{
    setPlayerEngineFactory({});
    const struct
    {
        const char* what;
        bool stopEarly;
    } cases[] = {{"after its end", false}, {"after a stop", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NotifyWindow notify;
        QWidget screen;
        screen.resize(140, 105);
        screen.show();
        CWnd* video = CWnd::ensureFor(&screen);
        CVideoPreview* preview = CreateCVideoPreviewInstanceByClass();
        ASSERT_EQ(CVideoPreviewOpen(preview, notify, *video, name.c_str()), kOk);
        if (!pumpUntil([&] { return !notify.got.empty(); }, std::chrono::seconds(30))) {
            DestroyCVideoPreviewInstance(preview);
            VERDIGO_SKIP_OUTSIDE_CI("Qt Multimedia has no backend here");
        }
        ASSERT_TRUE(pumpUntil([&] { return notify.saw(WM_PLAYER_STATE, kPlayerPlaying); }, std::chrono::seconds(30)));
        if (c.stopEarly)
            CVideoPreviewStop(preview);
        EXPECT_TRUE(pumpUntil([&] { return notify.saw(WM_PLAYER_STATE, kPlayerStopped); }, std::chrono::seconds(60)));
        notify.got.clear();

        ASSERT_EQ(CVideoPreviewOpen(preview, notify, *video, name.c_str()), kOk);
        // Until the file's own frames come the window shows none of the last play's.
        const QImage reopened = screen.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int lit = 0;
        for (int y = 0; y < reopened.height(); ++y)
            for (int x = 0; x < reopened.width(); ++x)
                lit += qGray(reopened.pixel(x, y)) > 20 ? 1 : 0;
        EXPECT_EQ(lit, 0) << "a frame of the last play is still shown";
        EXPECT_TRUE(pumpUntil([&] { return notify.saw(WM_PLAYER_STATE, kPlayerPlaying); }, std::chrono::seconds(30)))
            << "not started again";
        std::int64_t position = 0;
        EXPECT_TRUE(pumpUntil(
            [&] {
                // Moving on from the start: neither held at 0 nor left at the end.
                return CVideoPreviewGetCurrentPosition(preview, &position) == kOk && position >= 5'000'000
                    && position < 45'000'000;
            },
            std::chrono::seconds(30)))
            << "the position stays at " << position;
        EXPECT_EQ(CVideoPreviewGetStatus(preview), kPlayerPlaying);
        DestroyCVideoPreviewInstance(preview);
    }
}

// How many descriptors of this process stand open on file (also once it
// is deleted).
int openCountOf(const std::filesystem::path& file)
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        const std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
        if (!linkError && (target == file.string() || target == file.string() + " (deleted)"))
            ++count;
    }
    return count;
}

// A stopped player held its file open for as long as the instance lived,
// which the video module keeps to its end: a video the user deleted kept its
// room on the disk, and its drive could not be unmounted. Played again, the
// file opens again.
TEST_F(PreviewPlayer, AStoppedClipIsLetGoAndPlaysAgain)
{
    setPlayerEngineFactory({});
    NotifyWindow notify;
    QWidget screen;
    screen.resize(140, 105);
    screen.show();
    CWnd* video = CWnd::ensureFor(&screen);
    CVideoPreview* preview = CreateCVideoPreviewInstanceByClass();
    ASSERT_EQ(CVideoPreviewOpen(preview, notify, *video, name.c_str()), kOk);
    if (!pumpUntil([&] { return !notify.got.empty(); }, std::chrono::seconds(30))) {
        DestroyCVideoPreviewInstance(preview);
        VERDIGO_SKIP_OUTSIDE_CI("Qt Multimedia has no backend here");
    }
    ASSERT_TRUE(pumpUntil([&] { return notify.saw(WM_PLAYER_STATE, kPlayerPlaying); }, std::chrono::seconds(30)));
    EXPECT_GT(openCountOf(clip), 0) << "the file is read while it plays";
    std::int64_t duration = 0;
    ASSERT_TRUE(pumpUntil([&] { return CVideoPreviewGetDuration(preview, &duration) == kOk && duration > 0; }));

    CVideoPreviewStop(preview);
    EXPECT_TRUE(pumpUntil([&] { return notify.saw(WM_PLAYER_STATE, kPlayerStopped); }));
    EXPECT_TRUE(pumpUntil([&] { return openCountOf(clip) == 0; })) << "the stopped player holds the file";
    EXPECT_EQ(CVideoPreviewGetStatus(preview), kPlayerStopped);
    std::int64_t stoppedDuration = 0;
    EXPECT_EQ(CVideoPreviewGetDuration(preview, &stoppedDuration), kOk);
    EXPECT_EQ(stoppedDuration, duration);

    notify.got.clear();
    ASSERT_EQ(CVideoPreviewPlay(preview), kOk);
    EXPECT_TRUE(pumpUntil([&] { return notify.saw(WM_PLAYER_STATE, kPlayerPlaying); }, std::chrono::seconds(30)))
        << "not started again";
    EXPECT_GT(openCountOf(clip), 0);
    CVideoPreviewStop(preview);
    EXPECT_TRUE(pumpUntil([&] { return notify.saw(WM_PLAYER_STATE, kPlayerStopped); }));

    // The user deletes the stopped clip: nothing here keeps it.
    std::filesystem::remove(clip);
    EXPECT_TRUE(pumpUntil([&] { return openCountOf(clip) == 0; }));
    DestroyCVideoPreviewInstance(preview);
}

// A file Qt Multimedia cannot play: the failure's code to the notify window,
// and Qt's own reason, which the code does not carry, in the host's log.
TEST_F(PreviewPlayer, ARealFailureIsPostedAndItsReasonLogged)
{
    setPlayerEngineFactory({});
    const std::filesystem::path broken = test::workFolder() / "broken.mp4";
    test::writeText(broken, std::string(4096, 'x'));
    const std::filesystem::path logFile = test::workFolder() / "host.log";
    std::filesystem::remove(logFile);
    struct HostLog
    {
        explicit HostLog(const std::filesystem::path& file)
            : log(kLogToFile, compat::utf8ToUtf16(file.string()).c_str(), 1, 0, 0, 100000)
        {
            g_pDbgUI = &log;
        }
        ~HostLog() { g_pDbgUI = nullptr; }
        CxLogMsg log;
    };
    auto hostLog = std::make_unique<HostLog>(logFile);
    NotifyWindow notify;
    QWidget screen;
    CWnd* video = CWnd::ensureFor(&screen);
    CVideoPreview* preview = CreateCVideoPreviewInstanceByClass();
    const std::u16string path = compat::utf8ToUtf16(broken.string());
    ASSERT_EQ(CVideoPreviewOpen(preview, notify, *video, path.c_str()), kOk);
    const bool answered = pumpUntil([&] { return !notify.got.empty(); });
    DestroyCVideoPreviewInstance(preview);
    hostLog.reset();
    if (!answered)
        VERDIGO_SKIP_OUTSIDE_CI("Qt Multimedia has no backend here");
    EXPECT_EQ(
        notify.got.front(), (Posted{WM_PLAYER_ERROR, static_cast<WPARAM>(static_cast<std::uint32_t>(kCannotPlay)), 0}));
    std::ifstream in(logFile, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::u16string logged;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        logged.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (bytes[i + 1] << 8)));
    const std::u16string line = u"Framelens: cannot play " + path + u": ";
    const std::size_t at = logged.find(line);
    ASSERT_NE(at, std::u16string::npos) << compat::utf16ToUtf8(logged);
    EXPECT_GT(logged.find(u'\n', at), at + line.size()) << "a reason follows: " << compat::utf16ToUtf8(logged);
}

// A program of the system, found on PATH; empty when it is not installed.
std::string installed(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        std::error_code error;
        if (!folder.empty() && std::filesystem::is_regular_file(candidate, error))
            return candidate.string();
    }
    return {};
}

// On an X server a first frame's conversion to an image is slow (it sets up
// a graphics context), much slower than the video thread waits for the
// window to take a frame: the play above, run there by this program again.
TEST(PreviewPlayerOnX, AClipPlaysToItsEndWithoutAFailure)
{
    const std::string xvfb = installed("Xvfb");
    if (xvfb.empty())
        GTEST_SKIP() << "Xvfb is not installed";
    using verdigo::test::ChildOptions;
    using verdigo::test::ChildProcess;
    const std::filesystem::path folder = test::workFolder();
    ChildProcess server({xvfb, "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"},
        ChildOptions{.errorLog = folder / "xvfb.log"});
    const std::string number = server.readLine(30000);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start; see " << (folder / "xvfb.log");
    // Leaks are the offscreen run's to find: on X, Qt's D-Bus side and the
    // graphics driver behind the frame conversion keep blocks to the exit.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string sanitizer = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
    const std::filesystem::path log = folder / "on-x.log";
    const std::filesystem::path report = folder / "on-x.xml";
    ChildProcess again(
        {std::filesystem::read_symlink("/proc/self/exe").string(),
            "--gtest_filter=PreviewPlayer.AClipPlaysToItsEndWithoutAFailure", "--gtest_output=xml:" + report.string()},
        ChildOptions{.errorLog = log,
            .environment = {{"DISPLAY", ":" + number}, {"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", ""},
                {"ASAN_OPTIONS", sanitizer}}});
    const auto code = again.wait(300000);
    server.signal(SIGTERM);
    auto text = [](const std::filesystem::path& path) {
        std::ifstream in(path);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    ASSERT_TRUE(code.has_value()) << "the play on X did not end";
    EXPECT_EQ(*code, 0) << text(report) << text(log);
    const std::string results = text(report);
    EXPECT_NE(results.find("result=\"completed\""), std::string::npos) << "not played: " << results << text(log);
    // Where there is no sound server nobody is told so on the terminal, play after play.
    const std::string said = text(log);
    for (const char* noise : {"PulseAudio", "Failed to connect", "jack", "Resource not found"})
        EXPECT_EQ(said.find(noise), std::string::npos) << noise << " in\n" << said;
}

} // namespace
