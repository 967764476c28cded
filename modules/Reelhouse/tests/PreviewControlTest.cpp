// The preview control's states against a fake player: loads, the play button
// in each state, stop, previous and next, the player's own messages, the
// ticks that move the slider and texts, and the volume hand-on.
#include "modules/Reelhouse/preview/PreviewControlCore.h"
#include "modules/Reelhouse/tests/support/PreviewFakes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace reelhouse;
using reelhouse::test::FakeBackend;

namespace {

// GoogleTest builds a new fixture for each test, so no state passes from one to the next. The
// three owner callbacks write into one list, which lets a test check their order against each
// other as well as their number.
class PreviewControl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* root = std::getenv("VERDIGO_ROOT");
        const auto path = std::filesystem::path(root ? root : ".") / "movie.mp4";
        // The content is no video, and the fake player does not need one: the file only has to
        // exist, since a missing one fails the load. The unnamed stream closes at the end of the
        // statement, so the text is written before the path is used.
        std::ofstream(path) << "frames";
        file = std::u16string(path.u16string());
        control.onStateReport = [this] { events.push_back("state"); };
        // A value other than 0 asks for the previous file and 0 for the next.
        control.onNext = [this](int previous) { events.push_back(previous ? "previous" : "next"); };
        control.onError
            = [this](const std::u16string& text) { events.push_back("box: " + std::string(text.begin(), text.end())); };
    }

    // Loaded and playing, with the calls and events so far forgotten.
    void playing()
    {
        control.SetFile(file);
        control.OnButtonPlay();
        // The press alone already gives PLAY_ST_PLAYING. The player's own report follows it here,
        // as it would after a start.
        control.OnPlayerState(kBackendPlaying);
        // ASSERT_EQ returns from the function it stands in, so this helper has to return void.
        ASSERT_EQ(control.State(), PLAY_ST_PLAYING);
        backend.calls.clear();
        events.clear();
    }

    // The backend is declared before the control that is built on it, so it exists first and is
    // destroyed last.
    FakeBackend backend;
    PreviewControlCore control{backend};
    std::u16string file;
    std::vector<std::string> events;
};

TEST_F(PreviewControl, LoadsEndInTheirStates)
{
    struct Case
    {
        const char* what;
        bool setFile;
        const char16_t* otherPath; // null: the made file
        bool available;
        // 0 lets the open succeed. The failing code does not fit a signed 32-bit number, so the
        // table casts it and it arrives as a negative value.
        std::int32_t openResult;
        int state;
        // An empty list means that the load ended before the player was asked to open anything.
        std::vector<std::string> calls;
        std::vector<std::string> events;
    };
    // With no file to open the load fails silently; a missing library or a refused file brings one
    // box. The missing library also differs in its state, which is idle and not failed. In the
    // last row the volume follows the open, and it is 100 because none was stored.
    const Case cases[] = {
        {"no file set: nothing but the button", false, nullptr, true, 0, PLAY_ST_FAILED, {}, {}},
        {"a missing file: failed, no message", true, u"/nowhere/gone.mp4", true, 0, PLAY_ST_FAILED, {}, {}},
        {"a path without a file name", true, u"/nowhere/", true, 0, PLAY_ST_FAILED, {}, {}},
        {"the library missing: one box, idle", true, nullptr, false, 0, PLAY_ST_IDLE, {},
            {"box: Failed to load 'Framelens'."}},
        {"a file the player refuses: the codec message", true, nullptr, true, static_cast<std::int32_t>(0xC00D36C4),
            PLAY_ST_FAILED, {"open"}, {"box: Unable to preview the video file due to no supported codec."}},
        {"a file that opens plays at once", true, nullptr, true, 0, PLAY_ST_PLAYING, {"open", "volume 100"}, {"state"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own player and core, so a failed load cannot colour the row after it.
        FakeBackend fake;
        fake.available = c.available;
        fake.openResult = c.openResult;
        PreviewControlCore core(fake);
        std::vector<std::string> seen;
        core.onStateReport = [&] { seen.push_back("state"); };
        core.onError
            = [&](const std::u16string& text) { seen.push_back("box: " + std::string(text.begin(), text.end())); };
        if (c.setFile)
            core.SetFile(c.otherPath ? std::u16string(c.otherPath) : file);
        // No player report is sent after the press, so the state checked below comes from the
        // press and the open alone.
        core.OnButtonPlay();
        EXPECT_EQ(core.State(), c.state);
        EXPECT_EQ(fake.calls, c.calls);
        EXPECT_EQ(seen, c.events);
        // After a failed load the next press tries again.
        if (c.state != PLAY_ST_PLAYING) {
            // Only the refused file shows a second "open" here. The other failed rows end before
            // the player is reached, so their list is empty both times.
            fake.calls.clear();
            core.OnButtonPlay();
            EXPECT_EQ(fake.calls, c.calls);
        }
    }
}

TEST_F(PreviewControl, ThePlayButtonInEachState)
{
    playing();
    struct Step
    {
        const char* what;
        int state;
        std::vector<std::string> calls;
        bool pauseSkin;
    };
    // The skin tells what the next press will do: the pause picture shows while playing and goes
    // away while paused. The rows run on one control and depend on their order, each press
    // starting from the state the last one left.
    const Step steps[] = {
        {"pause", PLAY_ST_PAUSED, {"pause"}, false},
        {"resume", PLAY_ST_PLAYING, {"play"}, true},
        {"pause again", PLAY_ST_PAUSED, {"pause"}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        backend.calls.clear();
        // The new state is there as soon as the press returns, without a report from the player.
        control.OnButtonPlay();
        EXPECT_EQ(control.State(), step.state);
        EXPECT_EQ(backend.calls, step.calls);
        EXPECT_EQ(control.ShowsPauseSkin(), step.pauseSkin);
    }
    EXPECT_TRUE(events.empty()) << "pause and resume tell the owner nothing";
}

TEST_F(PreviewControl, StopPreviousAndNext)
{
    struct Case
    {
        const char* what;
        bool fromPlaying;
        // The action takes the core as a parameter because each row builds a new one.
        std::function<void(PreviewControlCore&)> act;
        std::vector<std::string> calls;
        std::vector<std::string> events;
    };
    // The player is stopped and the state reported before the owner is asked for another file, so
    // "state" stands ahead of "next" and "previous". At the end of the file the second stopped
    // message finds nothing playing, so there is one "stop" and one "next" and not two of each.
    const Case cases[] = {
        {"stop", true, [](PreviewControlCore& c) { c.Stop(); }, {"stop"}, {"state"}},
        {"next", true, [](PreviewControlCore& c) { c.OnButtonForward(); }, {"stop"}, {"state", "next"}},
        {"previous", true, [](PreviewControlCore& c) { c.OnButtonRewind(); }, {"stop"}, {"state", "previous"}},
        {"the end of the file asks for the next once", true,
            [](PreviewControlCore& c) {
                c.OnPlayerState(kBackendStopped);
                c.OnPlayerState(kBackendStopped);
            },
            {"stop"}, {"state", "next"}},
        {"next while idle does nothing", false, [](PreviewControlCore& c) { c.OnButtonForward(); }, {}, {}},
        {"previous while idle does nothing", false, [](PreviewControlCore& c) { c.OnButtonRewind(); }, {}, {}},
        {"a stop message before playing was ever reported", false,
            [](PreviewControlCore& c) { c.OnPlayerState(kBackendStopped); }, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeBackend fake;
        PreviewControlCore core(fake);
        std::vector<std::string> seen;
        core.onStateReport = [&] { seen.push_back("state"); };
        core.onNext = [&](int previous) { seen.push_back(previous ? "previous" : "next"); };
        if (c.fromPlaying) {
            core.SetFile(file);
            core.OnButtonPlay();
            core.OnPlayerState(kBackendPlaying);
            // The load leaves its own calls and events behind. They are dropped so that the lists
            // hold only what the action caused.
            fake.calls.clear();
            seen.clear();
        }
        c.act(core);
        // The rows that never played are held only to not playing, whatever state a new core
        // starts in.
        EXPECT_NE(core.State(), PLAY_ST_PLAYING);
        EXPECT_EQ(fake.calls, c.calls);
        EXPECT_EQ(seen, c.events);
        if (c.fromPlaying) {
            EXPECT_EQ(core.ElapsedText(), u"0:00");
            // A length of 0 reads as unknown, so the total is empty while the elapsed time still
            // shows 0:00.
            EXPECT_EQ(core.TotalText(), u"");
            EXPECT_EQ(core.SliderMax(), 0);
        }
    }
}

TEST_F(PreviewControl, APlayerFailureStopsWithTheCodecMessage)
{
    playing();
    control.OnPlayerError(static_cast<std::int32_t>(0xC00D36C4));
    EXPECT_EQ(control.State(), PLAY_ST_IDLE);
    // The player is told to stop even though the failure came from the player itself.
    EXPECT_EQ(backend.calls, std::vector<std::string>{"stop"});
    // The stop is reported before the message goes out, so the owner already knows the new state
    // when the box is asked for.
    EXPECT_EQ(events,
        (std::vector<std::string>{"state", "box: Unable to preview the video file due to no supported codec."}));
    // A late playing message does not bring back a stopped preview.
    control.OnPlayerState(kBackendPlaying);
    EXPECT_EQ(control.State(), PLAY_ST_IDLE);
    // The next press loads again.
    control.OnButtonPlay();
    // SetFile is not called again, so the file is still remembered after the failure.
    EXPECT_EQ(control.State(), PLAY_ST_PLAYING);
}

TEST_F(PreviewControl, TicksMoveTheSliderAndTexts)
{
    playing();
    struct Tick
    {
        int status;
        std::int64_t position, duration; // 100 ns units
        std::int64_t sliderPos, sliderMax;
        const char16_t* elapsed;
        const char16_t* total;
    };
    // Times are cut to whole seconds, not rounded: 3'725'000'000 is 372.5 s, which gives 372 and
    // 6:12, and 612'000'000 is 61.2 s, which gives 61 and 1:01. 36'100'000'000 is 3610 s, long
    // enough for the hour to appear. In the last row the player still reports a position and a
    // length, but its stopped status makes the tick ignore both.
    const Tick ticks[] = {
        {kBackendPlaying, 0, 0, 0, 0, u"0:00", u""}, // the length not known yet
        {kBackendPlaying, 5'000'000, 3'725'000'000, 0, 372, u"0:00", u"6:12"},
        {kBackendPlaying, 612'000'000, 3'725'000'000, 61, 372, u"1:01", u"6:12"},
        {kBackendPaused, 612'000'000, 36'100'000'000, 61, 3610, u"1:01", u"1:00:10"},
        {kBackendStopped, 612'000'000, 3'725'000'000, 0, 0, u"0:00", u""}, // not playing: both 0
    };
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.sliderMax);
        backend.status = t.status;
        backend.position = t.position;
        backend.duration = t.duration;
        control.OnTick();
        EXPECT_EQ(control.SliderPos(), t.sliderPos);
        EXPECT_EQ(control.SliderMax(), t.sliderMax);
        EXPECT_EQ(control.ElapsedText(), t.elapsed);
        EXPECT_EQ(control.TotalText(), t.total);
    }
    // While the user drags, the slider stays where the hand is.
    backend.status = kBackendPlaying;
    backend.position = 100'000'000;
    backend.duration = 200'000'000;
    // This tick puts the slider at 10, since 100'000'000 is 10 s. The next one finds the player at
    // 15 s during the drag, and the slider must still say 10.
    control.OnTick();
    control.Dragging = true;
    backend.position = 150'000'000;
    control.OnTick();
    EXPECT_EQ(control.SliderPos(), 10);
    control.Dragging = false;
    control.SeekTo(17);
    // SeekTo takes whole seconds and hands them on as they are. Only the last call is compared.
    EXPECT_EQ(backend.calls.back(), "seek 17");
}

TEST_F(PreviewControl, TheVolumeGoesToThePlayerOnlyWhilePlaying)
{
    control.SetStoredVolume(-1);
    EXPECT_EQ(control.Volume(), 100) << "no stored volume: the player's own, full";
    control.OnVolumeSlider(32767); // idle: only stored
    // 32767 * 100 / 65535 is 49.99, and truncation makes it 49.
    EXPECT_EQ(control.Volume(), 49);
    EXPECT_TRUE(backend.calls.empty());
    // The start of the play hands over the stored volume, but the helper clears the calls
    // afterwards, so only the slider moves below are counted.
    playing();
    control.OnVolumeSlider(32767); // unchanged: nothing
    control.OnVolumeSlider(65535);
    control.OnVolumeSlider(0);
    // Three moves give two calls: 32767 is 49 again and is held back, 65535 gives 100 and 0 gives
    // 0.
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"volume 100", "volume 0"}));
}

// A play starts at the volume the slider shows, whatever the player's own.
TEST_F(PreviewControl, APlayStartsAtTheVolumeTheSliderShows)
{
    const struct
    {
        const char* what;
        int stored;
        int slider; // -1: not moved
        const char* handed;
    } cases[] = {
        {"none stored", -1, -1, "volume 100"},
        {"a stored volume", 65, -1, "volume 65"},
        {"stored silent", 0, -1, "volume 0"},
        {"moved while idle", 65, 32767, "volume 49"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeBackend fake;
        PreviewControlCore core(fake);
        core.SetStoredVolume(c.stored);
        // The slider moves after the stored volume is set and replaces it: 65 becomes 49. Both
        // happen before the press, while there is no open file to hand a volume to.
        if (c.slider >= 0)
            core.OnVolumeSlider(c.slider);
        core.SetFile(file);
        core.OnButtonPlay();
        ASSERT_EQ(core.State(), PLAY_ST_PLAYING);
        // The volume is handed over once, after the open. A stored 0 is passed on as silence and
        // not taken for a missing value.
        EXPECT_EQ(fake.calls, (std::vector<std::string>{"open", c.handed}));
    }
}

} // namespace

namespace {

// A thumbnail grab holds the media lock for up to its whole bound; the play
// command on the window's thread does not wait for it.
TEST_F(PreviewControl, APlayDoesNotWaitForAThumbnailGrabInProgress)
{
    // The object is needed only for its lifetime: it holds the lock until the test ends, so the
    // whole press runs with the lock taken.
    const test::HeldMediaLock grab;
    control.SetFile(file);
    control.OnButtonPlay();
    EXPECT_EQ(control.State(), PLAY_ST_PLAYING);
    // The path recorded by the fake shows that the open itself went ahead under the held lock, and
    // was not put off until later.
    EXPECT_EQ(backend.opened, file);
}

} // namespace
