/*
 * Drives the player classes with a FakeMediaEngine in place of real playback and checks their
 * result codes and the notices they send to an owner window. The fixture installs a factory that
 * supplies the fake, and m_last lets a test raise states, end the media or change the duration.
 * Notices gather in a NoticeWindow; take() returns and clears them, so a list holds what came
 * since the last take(). A player needs Create() before Open(), and Open() before playback.
 */
#include "media/Kantora/CWndMediaPlayer.h"
#include "media/Kantora/tests/PlayerNotices.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kantora::FakeMediaEngine;

using kantora::test::Notice;
using kantora::test::NoticeWindow;

// The notices of player 5, the id every case uses.
Notice timeAt(long ms)
{
    return kantora::test::timeNotice(5, ms);
}

Notice state(PLAY_STATE s, unsigned detail)
{
    return kantora::test::stateNotice(5, s, detail);
}

class MediaPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The caller of the factory owns the engine and m_last merely points at it, so m_last is
        // usable while that engine lives, and a newer engine replaces it. The 42.5 s set here are
        // the 42500 ms that the first test expects.
        kantora::setMediaEngineFactory([this]() -> std::unique_ptr<kantora::MediaEngine> {
            if (m_noEngine)
                return nullptr;
            auto engine = std::make_unique<FakeMediaEngine>();
            engine->setDuration(42.5);
            m_last = engine.get();
            return engine;
        });
    }
    // The factory captures this, so it must be gone before the fixture object is.
    void TearDown() override { kantora::setMediaEngineFactory(nullptr); }

    bool m_noEngine = false;
    FakeMediaEngine* m_last = nullptr;
};

TEST_F(MediaPlayerTest, NoticesOfAWholePlayback)
{
    NoticeWindow owner;
    CWMPlayer player;
    ASSERT_TRUE(player.Create(owner.handle(), 1));
    player.SetEventNotify(owner.handle());
    ASSERT_EQ(player.Open(5, nullptr), 0);
    EXPECT_TRUE(player.IsOpen());
    FakeMediaEngine& engine = *m_last;
    ASSERT_EQ(player.SetPlayFile("/music/song.mp3", -1), 0); // -1 keeps the accurate duration (0)
    player.SetAccuracyTimeDuration(-1); // -1 there: ask the control
    EXPECT_STREQ(player.GetPlayFile(), "/music/song.mp3");
    EXPECT_EQ(owner.take(), std::vector{state(PS_READY, 0)});
    EXPECT_EQ(player.GetTimeDuration(), 42500);

    // The start position comes first, whatever the end.
    ASSERT_EQ(player.Play(5000, 1), 0);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(player.GetTimePosition(), 5000);
    // The control's event and the host's own notice both arrive.
    EXPECT_EQ(owner.take(), (std::vector{timeAt(5000), state(PS_PLAYING, 0), state(PS_PLAYING, 0)}));

    // The position timer reports every 200 ms while playing.
    engine.setPosition(7.25);
    // The notice comes from a timer, so the test has to wait for it. The take() that follows drops
    // it and any repeats before the end of the media is checked.
    ASSERT_TRUE(owner.waitFor(timeAt(7250)));
    owner.take();

    // The media runs out: stop with detail 0, then the control's duration (accurate -1).
    engine.finish();
    // Without the parentheses round the list, the macro would take the commas between its braces
    // as argument breaks.
    EXPECT_EQ(owner.take(), (std::vector{state(PS_STOPPED, 0), timeAt(42500)}));

    // After Stop: detail 1, from the host and from the event, and no time notice.
    ASSERT_EQ(player.Play(0, -1), 0);
    owner.take();
    ASSERT_EQ(player.Stop(), 0);
    EXPECT_EQ(owner.take(), (std::vector{state(PS_STOPPED, 1), state(PS_STOPPED, 1)}));
    EXPECT_EQ(player.Close(), 0);
    EXPECT_FALSE(player.IsOpen());
}

TEST_F(MediaPlayerTest, ControlStatesBecomeNotices)
{
    NoticeWindow owner;
    CWMPlayer player;
    ASSERT_TRUE(player.Create(owner.handle(), 1));
    player.SetEventNotify(owner.handle());
    ASSERT_EQ(player.Open(5, "/music/a.mp3"), 0);
    owner.take();
    // Each row pairs a state number raised by the control with the notices the owner must get; an
    // empty list means the state passes in silence.
    const struct
    {
        int control;
        std::vector<Notice> notices;
    } cases[] = {
        {6, {state(PS_PLAYING, 0)}}, // buffering
        {11, {state(PS_PLAYING, 0)}}, // reconnecting
        {10, {state(PS_READY, 0)}}, {2, {state(PS_PAUSED, 0)}}, {7, {}}, {8, {}}, {9, {}},
        {1, {state(PS_STOPPED, 0), timeAt(0)}}, // the accurate duration, never set: 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        m_last->raise(c.control);
        EXPECT_EQ(owner.take(), c.notices);
    }
    // A duration set by the owner is what the end reports.
    ASSERT_EQ(player.SetPlayFile("/music/b.mp3", 30000), 0);
    // Setting the file sends a notice of its own, which must not mix with those of the end. The
    // 30000 ms given by the owner then win over the engine's 42500.
    owner.take();
    m_last->raise(1);
    EXPECT_EQ(owner.take(), (std::vector{state(PS_STOPPED, 0), timeAt(30000)}));
}

TEST_F(MediaPlayerTest, ResultCodes)
{
    NoticeWindow owner;
    CWMPlayer player;
    EXPECT_EQ(player.Open(5, nullptr), SPERR_OPEN_FAILED); // no window yet
    ASSERT_TRUE(player.Create(owner.handle(), 1));
    // With a window but no Open(), commands answer SPERR_NOT_OPEN, yet Close() answers
    // SPERR_OPEN_FAILED. The time getters give -1, which cannot be mistaken for a real position
    // such as 0.
    EXPECT_EQ(player.Play(0, -1), SPERR_NOT_OPEN);
    EXPECT_EQ(player.Stop(), SPERR_NOT_OPEN);
    EXPECT_EQ(player.Pause(), SPERR_NOT_OPEN);
    EXPECT_EQ(player.Resume(), SPERR_NOT_OPEN);
    EXPECT_EQ(player.SetPlayFile("x", -1), SPERR_NOT_OPEN);
    EXPECT_EQ(player.Close(), SPERR_OPEN_FAILED);
    EXPECT_EQ(player.GetTimePosition(), -1);
    EXPECT_EQ(player.GetTimeDuration(), -1);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.GetPlayFile(), nullptr);
    ASSERT_EQ(player.Open(5, nullptr), 0);
    EXPECT_EQ(player.Open(5, nullptr), SPERR_ALREADY_OPEN);
    EXPECT_EQ(player.Play(0, -1), SPERR_NO_FILE);
    ASSERT_EQ(player.Close(), 0);

    // Nothing that can play: no version, and Open fails with the player closed.
    m_noEngine = true;
    std::string text = "unchanged";
    EXPECT_EQ(CWndMediaPlayer::GetVersion(&text), 0u);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(player.Open(5, nullptr), SPERR_OPEN_FAILED);
    EXPECT_FALSE(player.IsOpen());
    m_noEngine = false;
    // The major version sits above the low 16 bits: 0xC0000 is 12 * 65536 + 0, which reads as
    // 12.0.
    EXPECT_EQ(CWndMediaPlayer::GetVersion(&text), 0xC0000u);
    EXPECT_EQ(text, "12.0");
}

TEST_F(MediaPlayerTest, TheNewerHostKeepsAPauseAcrossPlay)
{
    NoticeWindow owner;
    CMediaPlayer4 host;
    EXPECT_EQ(host.Open(5, "/music/a.mp3"), SPERR_NOT_OPEN); // no control window
    ASSERT_TRUE(host.Create(owner.handle(), 333));
    host.SetEventNotify(owner.handle());
    ASSERT_EQ(host.Open(5, "/music/a.mp3"), 0);
    ASSERT_EQ(host.Play(0, -1), 0);
    ASSERT_EQ(host.Pause(), 0);
    // Play() while paused moves the position to 9000 ms but does not start playback, so IsPause()
    // holds until Resume().
    ASSERT_EQ(host.Play(9000, -1), 0);
    EXPECT_TRUE(host.IsPause());
    EXPECT_EQ(host.GetTimePosition(), 9000);
    ASSERT_EQ(host.Resume(), 0);
    EXPECT_TRUE(host.IsPlaying());
    // This one take() covers the whole run: there is no notice for Open() and none for the Play()
    // made while paused.
    EXPECT_EQ(owner.take(), (std::vector{state(PS_PLAYING, 0), state(PS_PAUSED, 0), state(PS_PLAYING, 0)}));
}

TEST_F(MediaPlayerTest, TheOlderHostSpeaksItsOwnStates)
{
    NoticeWindow owner;
    CMediaPlayer2 host;
    ASSERT_TRUE(host.Create(owner.handle(), 333));
    std::vector<std::pair<int, int>> events;
    host.onControlEvent = [&](int oldState, int newState) { events.emplace_back(oldState, newState); };
    host.SetEventNotify(owner.handle());
    ASSERT_EQ(host.Open(5, "/music/a.mp3"), 0);
    EXPECT_EQ(owner.take(), std::vector{state(PS_READY, 0)});
    ASSERT_EQ(host.Play(2000, -1), 0);
    EXPECT_EQ(host.GetTimePosition(), 2000);
    ASSERT_EQ(host.Pause(), 0);
    ASSERT_EQ(host.Resume(), 0);
    ASSERT_EQ(host.Stop(), 0);
    // 0 stopped, 1 paused, 2 playing; the engine's "ready" is no state of this control.
    EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{0, 2}, {2, 1}, {1, 2}, {2, 0}}));
    // Each command yields a single notice here, while CWMPlayer sends its state twice for Play()
    // and Stop(). Detail 1 again marks a stop by command.
    EXPECT_EQ(owner.take(),
        (std::vector{state(PS_PLAYING, 0), state(PS_PAUSED, 0), state(PS_PLAYING, 0), state(PS_STOPPED, 1)}));
}

TEST_F(MediaPlayerTest, WrappersWithoutAnObjectAnswerEmpty)
{
    // Default-built wrappers hold no object. Commands on them must do nothing, and getters must
    // give 0, false or an empty value instead of failing.
    CWMPControls controls;
    CWMPSettings settings;
    CWMPMedia media;
    controls.Play();
    settings.SetVolume(30);
    EXPECT_EQ(controls.GetCurrentPosition(), 0.0);
    EXPECT_TRUE(controls.GetCurrentItem().IsEmpty());
    EXPECT_EQ(settings.GetVolume(), 0);
    EXPECT_FALSE(settings.GetMute());
    EXPECT_EQ(media.GetSourceURL(), "");
    EXPECT_EQ(media.GetDuration(), 0.0);
    EXPECT_FALSE(media.IsMemberOf(nullptr));
}

// Without an application object there is no media engine: no version, and
// the player stays closed.
TEST_F(MediaPlayerTest, WithoutQtMultimediaNothingOpens)
{
    kantora::setMediaEngineFactory(nullptr);
    EXPECT_EQ(CWndMediaPlayer::GetVersion(nullptr), 0u);
    NoticeWindow owner;
    CWMPlayer player;
    ASSERT_TRUE(player.Create(owner.handle(), 1));
    EXPECT_EQ(player.Open(5, "/music/a.mp3"), SPERR_OPEN_FAILED);
    EXPECT_FALSE(player.IsOpen());
    // This host already fails in Create(), whereas CWMPlayer gets its window and fails in Open().
    CMediaPlayer4 host;
    EXPECT_FALSE(host.Create(owner.handle(), 333));
}

TEST_F(MediaPlayerTest, VolumeLibraryAndDurations)
{
    NoticeWindow owner;
    CWMPlayer player;
    ASSERT_TRUE(player.Create(owner.handle(), 1));
    CWMPPlaylist all;
    player.GetAllMedia(all);
    EXPECT_TRUE(all.IsEmpty()); // nothing hosted yet
    EXPECT_EQ(player.GetVolume(), 0);
    long seconds = -1;
    EXPECT_FALSE(player.GetMediaDuration("/music/a.mp3", &seconds));
    ASSERT_EQ(player.Open(5, nullptr), 0);

    // The newer host keeps the volume within 0 to 100.
    const struct
    {
        long set, got;
    } volumes[] = {{40, 40}, {150, 100}, {-5, 0}};
    for (const auto& v : volumes) {
        player.SetVolume(v.set);
        EXPECT_EQ(player.GetVolume(), v.got);
    }

    // The library is empty: a list of no media and no playlists.
    player.GetAllMedia(all);
    // IsEmpty() tells whether the wrapper holds an object, and count() how many items that object
    // has. An open player without media therefore gives a list that is not empty but counts 0.
    ASSERT_FALSE(all.IsEmpty());
    EXPECT_EQ(all.count(), 0);
    EXPECT_TRUE(all.item(0).IsEmpty());
    CWMPPlaylistArray lists;
    player.GetAllPlaylists(lists);
    ASSERT_FALSE(lists.IsEmpty());
    EXPECT_EQ(lists.count(), 0);

    // A file that is not playing.
    EXPECT_TRUE(player.NewMedia("").IsEmpty());
    const CWMPMedia media = player.NewMedia("/music/Song Title.mp3");
    EXPECT_EQ(media.GetSourceURL(), "/music/Song Title.mp3");
    EXPECT_EQ(media.GetName(), "Song Title");
    EXPECT_EQ(media.GetDuration(), 42.5);
    // Fractions are cut, not rounded: 42.5 gives 42. Zero fails, and 86400000 is the largest value
    // accepted here. Since 86400000.5 would be cut to that limit, the range must be checked before
    // the cut.
    const struct
    {
        double duration;
        bool ok;
        long seconds;
    } durations[] = {{42.5, true, 42}, {0, false, -1}, {86400000.5, false, -1}, {86400000, true, 86400000}};
    for (const auto& d : durations) {
        SCOPED_TRACE(d.duration);
        m_last->setDuration(d.duration);
        // A failed call must leave the caller's value alone, which shows only if each row starts
        // again from -1.
        seconds = -1;
        EXPECT_EQ(player.GetMediaDuration("/music/a.mp3", &seconds), d.ok);
        EXPECT_EQ(seconds, d.seconds);
    }
    EXPECT_FALSE(player.GetMediaDuration("", &seconds));

    // The older host takes any volume and has no library.
    CMediaPlayer2 older;
    ASSERT_TRUE(older.Create(owner.handle(), 333));
    older.SetVolume(150);
    EXPECT_EQ(older.GetVolume(), 150);
    // Having no library means wrappers without an object here, unlike CWMPlayer's lists that count
    // 0.
    EXPECT_TRUE(older.GetMediaCollection().IsEmpty());
    EXPECT_TRUE(older.GetPlaylistCollection().IsEmpty());
    EXPECT_TRUE(older.NewMedia("/music/a.mp3").IsEmpty());
}

} // namespace
