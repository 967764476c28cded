/*
 * Drives the player through opening, playing, seeking, notifying, copying and saving graph files,
 * with sound going to a sink that discards it. WaitForCompletion returns 1 when an outcome came,
 * with the event code telling success from error, 0 when its time ran out, and -1 when there is no
 * pipeline or it stalls. Notifications arrive as window messages, so the tests that look for
 * callbacks dispatch messages themselves. Copies share one pipeline, which lasts until the last of
 * them goes.
 */
#include "media/Plexum/Player.h"
#include "media/Plexum/FilterSelect.h"
#include "media/Plexum/Pipeline.h"
#include "media/Plexum/RuntimeInternal.h"
#include "media/Plexum/tests/TestClips.h"

#include "compat/testing/FileSizeLimit.h"
#include "compat/win/Messages.h"
#include "sdk/tests/support/MessageWait.h"

#include <gtest/gtest.h>

#include "compat/win/TextCodec.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace Plexum {
namespace {

using plexum::test::Clip;
using plexum::test::clipPath;

class PlexumPlayer : public ::testing::Test
{
protected:
    // The sink choice holds beyond a single player, so it is made once for the suite and taken
    // back after it. With fakesink the tests need no sound device.
    static void SetUpTestSuite() { SetAudioSinkElement("fakesink"); }
    static void TearDownTestSuite() { SetAudioSinkElement(nullptr); }
};

// Collects the event codes a player reports. Its address is handed over as callback data, so it
// must outlive the player's use of it. The vector has no lock, because callbacks are expected on
// the thread that dispatches the messages and reads it.
struct Events
{
    std::vector<PlayerBase::EventCode> codes;
    static void callback(PlayerBase*, PlayerBase::EventCode code, void* data)
    {
        static_cast<Events*>(data)->codes.push_back(code);
    }
};

// Dispatches the thread's messages until the event came; false at the deadline.
bool pumpUntil(const Events& events, PlayerBase::EventCode code)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        // The whole list is searched, so an event that came before this call counts too. To wait
        // for a second event of the same code, use a fresh Events.
        for (auto seen : events.codes) {
            if (seen == code)
                return true;
        }
        MSG msg;
        // The short wait lets the loop look at its deadline even when no message comes.
        if (verdigo::test::getMessageWithin(&msg, std::chrono::milliseconds(100)) == TRUE)
            DispatchMessage(&msg);
    }
    return false;
}

TEST_F(PlexumPlayer, WithoutAPipelineEveryOperationFails)
{
    // Nothing is opened, so each call must fail by its own result and not crash: false, -1 for
    // states and volumes, 0 for times. A balance of 0.0 is also a real setting, so it cannot tell
    // a caller that the pipeline is missing.
    Player player;
    EXPECT_FALSE(player.Play());
    EXPECT_EQ(player.GetError(), PlayerBase::ERR_FAILED);
    EXPECT_FALSE(player.Stop());
    EXPECT_FALSE(player.Pause());
    EXPECT_FALSE(player.StopWhenReady());
    EXPECT_FALSE(player.Rewind());
    EXPECT_EQ(player.WaitForCompletion(10, nullptr), -1);
    EXPECT_EQ(player.GetState(0), -1);
    EXPECT_EQ(player.GetDuration(), 0);
    EXPECT_EQ(player.GetCurrentPosition(), 0);
    EXPECT_EQ(player.GetSeekingCapabilities(), 0u);
    EXPECT_EQ(player.GetTimeFormatA(), 0);
    EXPECT_FALSE(player.SetTimeFormat(5));
    EXPECT_FALSE(player.SetNotifyCallback(&Events::callback, nullptr));
    EXPECT_EQ(player.GetVolume(), -1.0);
    EXPECT_EQ(player.SetVolume(0.5), -1.0);
    EXPECT_EQ(player.GetBalance(), 0.0);
    EXPECT_FALSE(player.DumpFilters());
    EXPECT_FALSE(player.Close());
    EXPECT_FALSE(player.IsOpen());
}

TEST_F(PlexumPlayer, OpenedFileReportsDurationSizeAndTimeFormats)
{
    Player player;
    ASSERT_TRUE(player.Open(clipPath(Clip::VideoAudioMp4).string().c_str()));
    EXPECT_TRUE(player.IsOpen());
    EXPECT_EQ(player.GetState(1000), PlayerBase::PLAYER_PAUSED);
    EXPECT_NEAR(static_cast<double>(player.GetDuration()), 30000000.0, 500000.0); // 3 s in 100 ns
    int width = 0, height = 0;
    EXPECT_TRUE(player.GetVideoSize(&width, &height));
    EXPECT_EQ(width, 176);
    EXPECT_EQ(height, 144);
    EXPECT_EQ(player.GetTimeFormatA(), 5);
    EXPECT_TRUE(player.SetTimeFormat(1)); // frames
    // The number read back differs from the one set: asking for 1 gives 2.
    EXPECT_EQ(player.GetTimeFormatA(), 2);
    // 30 frames in 3 s is 10 frames a second, so frame 20, sought next, lies at 2 s.
    EXPECT_EQ(player.GetDuration(), 30);
    EXPECT_TRUE(player.SeekToPosition(20));
    EXPECT_EQ(player.GetCurrentPosition(), 20);
    EXPECT_FALSE(player.SeekToPosition(INT64_MAX));
    // A refused seek must leave the position where it was.
    EXPECT_EQ(player.GetCurrentPosition(), 20);
    EXPECT_FALSE(player.SetTimeFormat(4)); // bytes: not counted in
    EXPECT_EQ(player.GetTimeFormatA(), 2);
    EXPECT_TRUE(player.SetTimeFormat(5));
    // A position past what nanoseconds count is refused; the player stays.
    EXPECT_FALSE(player.SeekToPosition(INT64_MAX));
    // Frame 20 at 10 frames a second is 2 s, or 20000000 units of 100 ns, give or take 10 ms. The
    // position has outlived the refused seeks and the changes of format.
    EXPECT_NEAR(static_cast<double>(player.GetCurrentPosition()), 20000000.0, 100000.0);
    EXPECT_NE(player.GetSeekingCapabilities() & 0x1, 0u);
    EXPECT_TRUE(player.DumpFilters());
}

TEST_F(PlexumPlayer, VolumeAndBalanceGoThroughHundredthsOfDecibel)
{
    Player player;
    ASSERT_TRUE(player.Open(clipPath(Clip::VideoAudioMp4).string().c_str()));
    // Setting returns the volume that held before, which is 1.0 for a newly opened file.
    EXPECT_DOUBLE_EQ(player.SetVolume(0.5), 1.0);
    // 0.5 is 2000 * log10(0.5) = -602.06 hundredths of a decibel, kept as the whole number -602,
    // so it reads back as about 0.50003.
    EXPECT_NEAR(player.GetVolume(), std::pow(10.0, -602.0 / 2000.0), 1e-9);
    player.SetVolume(2.0);
    // Values above full volume are held at 1.0.
    EXPECT_DOUBLE_EQ(player.GetVolume(), 1.0);
    player.SetVolume(-1.0);
    // Values below the range are held at its floor: -10000 hundredths is -100 decibels, and
    // 10^(-10000/2000) is 0.00001.
    EXPECT_NEAR(player.GetVolume(), 0.00001, 1e-12);

    // Like the volume, this returns the former value, and 1.5 is held at 1.0. The -0.25 below
    // comes back as it was set, with no rounding to hundredths of a decibel to be seen.
    EXPECT_DOUBLE_EQ(player.SetBalance(1.5), 0.0);
    EXPECT_DOUBLE_EQ(player.GetBalance(), 1.0);
    EXPECT_DOUBLE_EQ(player.SetBalance(-0.25), 1.0);
    EXPECT_DOUBLE_EQ(player.GetBalance(), -0.25);
}

TEST_F(PlexumPlayer, NotificationsArriveOnTheLoadingThreadThroughTheHiddenWindow)
{
    Events events;
    Player player;
    ASSERT_TRUE(player.Open(clipPath(Clip::VideoAvi).string().c_str()));
    ASSERT_TRUE(player.SetNotifyCallback(&Events::callback, &events));
    ASSERT_TRUE(player.Play());
    EXPECT_EQ(player.GetState(1000), PlayerBase::PLAYER_RUNNING);
    // Ten milliseconds are far too few for the clip to end, so the time runs out and the result is
    // 0, not the -1 of a failure.
    EXPECT_EQ(player.WaitForCompletion(10, nullptr), 0); // still running
    ASSERT_TRUE(player.Pause());
    EXPECT_TRUE(pumpUntil(events, PlayerBase::EVENT_PAUSED));
    EXPECT_EQ(player.GetState(1000), PlayerBase::PLAYER_PAUSED);
    ASSERT_TRUE(player.Play());
    ASSERT_TRUE(pumpUntil(events, PlayerBase::EVENT_COMPLETE));
    PlayerBase::EventCode code = static_cast<PlayerBase::EventCode>(0);
    // The completion has already gone to the callback, yet the wait must still report it: the
    // outcome is kept, not used up by the first to see it.
    EXPECT_EQ(player.WaitForCompletion(1000, &code), 1);
    EXPECT_EQ(code, PlayerBase::EVENT_COMPLETE);

    // Without a callback nothing more is called, though the pump still runs.
    const std::size_t seen = events.codes.size();
    // Null is accepted as a way to switch the callback off.
    ASSERT_TRUE(player.SetNotifyCallback(nullptr, nullptr));
    // The clip has reached its end, so it goes back to the start before it can play again.
    ASSERT_TRUE(player.Rewind());
    ASSERT_TRUE(player.Play());
    EXPECT_EQ(player.WaitForCompletion(30000, nullptr), 1);
    MSG msg;
    // Empties the queue, so that a notification still under way would be dispatched and show up in
    // the count.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    EXPECT_EQ(events.codes.size(), seen);
}

// Copies share the notification record: the copy it calls back may go, or
// be given another player's, while the pipeline plays on for the others.
TEST_F(PlexumPlayer, NotificationsSetThroughACopyEndWithThatCopy)
{
    // Has no pipeline of its own; one of the cases assigns it over the copy that holds the
    // callback.
    Player other;
    const std::function<void(std::unique_ptr<Player>&)> goes[] = {
        [](std::unique_ptr<Player>& copy) { copy.reset(); },
        [&](std::unique_ptr<Player>& copy) {
            *copy = other;
            // By now the copy has let go of the shared pipeline, so the assignment itself must
            // have ended the notifications; the destructor could not.
            copy.reset();
        },
    };
    for (const auto& go : goes) {
        // Declared before the player, so it is destroyed after it and the callback data stays
        // valid throughout.
        Events events;
        Player player;
        ASSERT_TRUE(player.Open(clipPath(Clip::VideoAvi).string().c_str()));
        auto copy = std::make_unique<Player>(player);
        ASSERT_TRUE(copy->SetNotifyCallback(&Events::callback, &events));
        go(copy);
        ASSERT_TRUE(player.Play());
        EXPECT_EQ(player.WaitForCompletion(30000, nullptr), 1);
        // Messages are dispatched for half a second after the end, since a callback wrongly kept
        // would fire only when its message is dispatched.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < end) {
            MSG msg;
            if (verdigo::test::getMessageWithin(&msg, std::chrono::milliseconds(50)) == TRUE)
                DispatchMessage(&msg);
        }
        EXPECT_TRUE(events.codes.empty());

        // The survivor's own callback is called.
        ASSERT_TRUE(player.SetNotifyCallback(&Events::callback, &events));
        // The first run reached the end, so the clip is rewound to give a second completion.
        ASSERT_TRUE(player.Rewind());
        ASSERT_TRUE(player.Play());
        EXPECT_TRUE(pumpUntil(events, PlayerBase::EVENT_COMPLETE));
    }
}

TEST_F(PlexumPlayer, FramesReachTheOwnerWindowsSurface)
{
    // Stands in for a window's video surface. The members are atomic because frames may be
    // presented on another thread than the test's.
    struct FakeSurface : VideoSurface
    {
        std::atomic<int> frames{0};
        std::atomic<int> width{0};
        void present(const VideoFrame& frame) override
        {
            // The width is stored before the count rises, so whoever sees a new frame counted also
            // sees its width.
            width = frame.width;
            ++frames;
        }
        void clientSize(int& w, int& h) const override
        {
            w = 640;
            h = 480;
        }
    } surface;
    HWND owner = compat::createWindow(
        u"", u"", [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); });
    // The lookup refers to surface and owner by reference. The player lives in the inner block so
    // that it is gone before the lookup is cleared and the window destroyed.
    SetVideoSurfaceLookup([&](HWND window) -> VideoSurface* { return window == owner ? &surface : nullptr; });
    {
        Player player;
        ASSERT_TRUE(player.Open(clipPath(Clip::VideoAvi).string().c_str()));
        EXPECT_FALSE(player.IsWindowVisible());
        ASSERT_TRUE(player.SetOwnerWindow(owner, 0, 0, true));
        EXPECT_TRUE(player.IsWindowVisible());
        ASSERT_TRUE(player.Play());
        EXPECT_EQ(player.WaitForCompletion(30000, nullptr), 1);
        EXPECT_GT(surface.frames.load(), 0);
        // Frames come in the clip's own width of 160, not scaled to the 640 that clientSize
        // reports.
        EXPECT_EQ(surface.width.load(), 160);
    }
    SetVideoSurfaceLookup({});
    DestroyWindow(owner);
}

TEST_F(PlexumPlayer, BadFilesFailAndASecondOpenReplacesTheFirst)
{
    std::vector<std::string> lines;
    detail::setDebugOutputSink([&](const char* text) { lines.emplace_back(text); });
    Player player;
    EXPECT_FALSE(player.Open(clipPath(Clip::Damaged).string().c_str()));
    EXPECT_FALSE(player.Open("/no/such/file.avi"));
    EXPECT_FALSE(player.IsOpen());
    EXPECT_FALSE(player.PlayFile(clipPath(Clip::Damaged).string().c_str()));
    detail::setDebugOutputSink({});
    // Searched for among the lines, because the damaged file may log lines of its own.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[Player] Open: RenderFile error: 0x80070002\n"), lines.end());

    ASSERT_TRUE(player.Open(clipPath(Clip::VideoAvi).string().c_str()));
    // Kept for comparison alone; it must not be dereferenced once the second Open has replaced the
    // pipeline.
    const PlayerBaseInterfaces* first = player.Interfaces();
    ASSERT_TRUE(player.Open(clipPath(Clip::AudioWav).string().c_str()));
    EXPECT_NE(player.Interfaces(), first);
    int width = 0;
    // A sound file has no video size. The null height shows that a caller may ask for one
    // dimension.
    EXPECT_FALSE(player.GetVideoSize(&width, nullptr));
    EXPECT_TRUE(player.PlayFile(clipPath(Clip::AudioWav).string().c_str()));
    // The error left by the failed opens above must not outlast a successful play.
    EXPECT_EQ(player.GetError(), PlayerBase::ERR_NONE);
    EXPECT_TRUE(player.Close());
    EXPECT_FALSE(player.IsOpen());
}

TEST_F(PlexumPlayer, SelectionCriteriaReachTheDecodersPlaybinBuilds)
{
    char jpeg[] = "JPEG";
    AddFilterSelectCriteria(FilterSelectCriteria{nullptr, jpeg, nullptr, nullptr, GUID{}});
    Player player;
    const bool opened = player.Open(clipPath(Clip::VideoAvi).string().c_str());
    // Cleared before anything is judged, so the second open below chooses its decoders without the
    // criterion.
    ClearFilterSelectCriteria();
    if (opened) {
        // playbin may still open a file whose video it cannot decode: no frames come.
        int width = 0;
        EXPECT_FALSE(player.GetVideoSize(&width, nullptr));
    }
    ASSERT_TRUE(player.Open(clipPath(Clip::VideoAvi).string().c_str()));
    int width = 0;
    EXPECT_TRUE(player.GetVideoSize(&width, nullptr));
    EXPECT_EQ(width, 160);
}

TEST_F(PlexumPlayer, AWaitWithoutLimitEndsWhenThePipelineStalls)
{
    Player player;
    ASSERT_TRUE(player.Open(clipPath(Clip::VideoAvi).string().c_str()));
    // Paused: its position never moves, and no end comes.
    detail::setStallLimitMs(300);
    // 7 marks the variable, so the check below can tell that a failed wait leaves the code alone.
    PlayerBase::EventCode code = static_cast<PlayerBase::EventCode>(7);
    // Even an unlimited wait gives up once the position has stood still for the stall limit, here
    // 300 ms, and says so with -1.
    EXPECT_EQ(player.WaitForCompletion(PlayerBase::kInfinite, &code), -1);
    EXPECT_EQ(code, static_cast<PlayerBase::EventCode>(7));
    // The short limit is lifted before the real run, which a slow start could otherwise cut off.
    detail::setStallLimitMs(0);
    ASSERT_TRUE(player.Play());
    EXPECT_EQ(player.WaitForCompletion(PlayerBase::kInfinite, &code), 1);
    EXPECT_EQ(code, PlayerBase::EVENT_COMPLETE);
}

// A sink that could not write its file still ends its stream: the error it
// reported first stays the outcome.
TEST_F(PlexumPlayer, AnErrorBeforeTheEndOfStreamIsTheOutcome)
{
    // Makes the protected adoptPipeline callable, so the test can hand the base class a pipeline
    // of its own.
    struct Renderer : PlayerBase
    {
        using PlayerBase::adoptPipeline;
    };
    Renderer player;
    // An empty pipeline is enough: the two messages are posted by hand, which fixes their order.
    GstElement* pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr)));
    player.adoptPipeline(std::make_unique<PlayerBaseInterfaces>(pipeline));
    GError* why = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_WRITE, "the file could not be written");
    gst_element_post_message(pipeline, gst_message_new_error(GST_OBJECT(pipeline), why, nullptr));
    // The message holds its own copy of the error, so this one is freed here.
    g_error_free(why);
    gst_element_post_message(pipeline, gst_message_new_eos(GST_OBJECT(pipeline)));
    PlayerBase::EventCode code = static_cast<PlayerBase::EventCode>(0);
    // An error counts as an outcome too, so the wait returns 1 and the code alone tells it from a
    // completed run.
    ASSERT_EQ(player.WaitForCompletion(1000, &code), 1);
    EXPECT_EQ(code, PlayerBase::EVENT_ERROR_ABORT);
}

TEST_F(PlexumPlayer, CopiesShareThePipelineWhichGoesWithTheLast)
{
    auto player = std::make_unique<Player>();
    ASSERT_TRUE(player->Open(clipPath(Clip::VideoAvi).string().c_str()));
    {
        Player copy(*player);
        EXPECT_EQ(copy.Interfaces(), player->Interfaces());
        EXPECT_TRUE(copy.IsOpen());
        EXPECT_EQ(std::u16string(copy.GetFileName()), clipPath(Clip::VideoAvi).u16string());
    }
    // The copy's end left the original's pipeline as it was.
    EXPECT_EQ(player->GetState(1000), PlayerBase::PLAYER_PAUSED);
    Player survivor(*player);
    // The original goes first this time: the pipeline must stay paused and playable for the copy
    // that remains.
    player.reset();
    EXPECT_EQ(survivor.GetState(1000), PlayerBase::PLAYER_PAUSED);
    ASSERT_TRUE(survivor.Play());
    EXPECT_EQ(survivor.WaitForCompletion(30000, nullptr), 1);

    PlayerBase2 renderer;
    PlayerBase2 rendererCopy(renderer); // a lock of its own
    // Assignment and copying must also work between renderers that have no pipeline.
    rendererCopy = renderer;
    EXPECT_FALSE(rendererCopy.IsRendered());
}

TEST_F(PlexumPlayer, RendererBaseProgressAndGraphFile)
{
    PlayerBase2 renderer;
    // The starting value tells two failures apart: without a pipeline it stays 0.5, while a file
    // that is open but not rendered sets it to 0.0.
    double fraction = 0.5;
    EXPECT_FALSE(renderer.GetWorkPercentage(fraction, 0));
    EXPECT_EQ(fraction, 0.5); // no pipeline: untouched
    // E_FAIL, as there is no graph to save yet. The null path further down gives E_INVALIDARG,
    // 0x80070057, instead.
    EXPECT_EQ(renderer.SaveGraphFile(u"/tmp/x.dot"), static_cast<long>(0x80004005u));
    EXPECT_EQ(renderer.SmartRenderMediaFile(clipPath(Clip::VideoAvi).u16string().c_str()), 0);
    EXPECT_FALSE(renderer.GetWorkPercentage(fraction, 0)); // not rendered
    EXPECT_EQ(fraction, 0.0);
    const char* root = std::getenv("VERDIGO_ROOT");
    const std::string dot = std::string(root ? root : "/tmp") + "/graph.dot";
    EXPECT_EQ(renderer.SaveGraphFile(compat::utf8ToUtf16(dot).c_str()), 0);
    EXPECT_EQ(renderer.SaveGraphFile(nullptr), static_cast<long>(0x80070057u));
    // Also shows that the refused null path did not disturb the file saved before it.
    EXPECT_TRUE(std::filesystem::file_size(dot) > 0);
}

// A graph file the disk cannot take whole (a file size limit stands for a
// full disk) fails and keeps the file that was there, in both forms.
TEST_F(PlexumPlayer, AGraphFileCutShortKeepsTheFileThatWasThere)
{
    Player player;
    ASSERT_TRUE(player.Open(clipPath(Clip::VideoAvi).string().c_str()));
    PlayerBase2 renderer;
    ASSERT_EQ(renderer.SmartRenderMediaFile(clipPath(Clip::VideoAvi).u16string().c_str()), 0);
    const char* root = std::getenv("VERDIGO_ROOT");
    const std::string dot = std::string(root ? root : "/tmp") + "/kept.dot";
    // The two forms differ in path and result: the player takes a narrow path and returns bool,
    // the renderer takes UTF-16 and returns 0 for success.
    const std::function<bool()> saves[] = {
        [&] { return player.SaveGraphFile(dot.c_str()); },
        [&] { return renderer.SaveGraphFile(compat::utf8ToUtf16(dot).c_str()) == 0; },
    };
    for (const auto& save : saves) {
        // Written anew for each form, since the round before ends with a whole graph in this file.
        std::ofstream(dot, std::ios::trunc) << "an earlier graph";
        bool saved = true;
        {
            // The limit holds for this block alone, so the earlier text above and the full save
            // below are written without it.
            verdigo::test::FileSizeLimit limit(1024);
            ASSERT_TRUE(limit.active());
            saved = save();
        }
        EXPECT_FALSE(saved);
        std::ifstream in(dot, std::ios::binary);
        const std::string kept{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(kept, "an earlier graph");
        // Whole, it is written.
        EXPECT_TRUE(save());
        // Proves that the graph is larger than the 1024 byte limit, so the failed save above was
        // really cut short.
        EXPECT_GT(std::filesystem::file_size(dot), 1024u);
    }
}

} // namespace
} // namespace Plexum
