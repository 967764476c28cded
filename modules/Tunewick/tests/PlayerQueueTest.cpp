// The player bar's queue against a fake player and a fake view: play,
// pause, resume, stop, seek, next and previous with their delay, the end of a
// song and of the list, and songs that cannot be played.
#include "modules/Tunewick/player/PlayerQueue.h"

#include "compat/win/TextCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace tunewick {
namespace {

// Runs a PlayerQueue between a fake player and a fake view, with no sound, window or clock. The
// fixture owns all three and ties them together: the queue calls into the fakes, the player fake
// stores its notices, and the view fake writes down each callback and timer. Nothing arrives by
// itself. A test hands on notices through deliverNotices or songEnds and fires timers through
// OnTimer, while a stop drains the notices inside PumpUntil. Most checks then compare the recorded
// events, in order, and the number of plays.
const std::filesystem::path kQueueSong = std::filesystem::path(KANTORA_TEST_DATA) / "tone-440-660-1s.mp3";

// Two flags stand for the player's state: playing, paused, or neither when it is stopped. Notices
// are stored instead of sent, so a test decides when the queue hears them, as with messages that
// are posted and read later.
class FakePlayer : public ISndPlayer
{
public:
    int Open(unsigned long, const char*) override
    {
        m_open = true;
        return 0;
    }
    int Close() override
    {
        m_open = false;
        return 0;
    }
    // As the media player: a new file may be set while one plays, and the
    // player then stops with the notice of a song that ran out.
    int SetPlayFile(const char* path) override
    {
        // An idle player posts nothing here. A busy one posts detail 0, while Stop posts
        // kStoppedOnRequest, so the detail is what sets the two kinds of stop apart.
        if (playing || paused) {
            playing = paused = false;
            notices.push_back({PS_STOPPED, 0});
        }
        m_playFile = path ? path : "";
        return 0;
    }
    int Play(long startMs, long endMs) override
    {
        // One entry per start, as path@start..end in milliseconds. A seek to 30 seconds ends in
        // "@30000..-1", where -1 is the end the queue passes.
        plays.push_back(m_playFile + "@" + std::to_string(startMs) + ".." + std::to_string(endMs));
        playing = true;
        paused = false;
        return 0;
    }
    int Stop() override
    {
        // Read before the flags are cleared, because the notice is due only if something was
        // playing or paused. A stop of an idle player leaves no notice behind.
        const bool was = playing || paused;
        playing = paused = false;
        if (was && sendsStopNotice)
            notices.push_back({PS_STOPPED, PlayerQueue::kStoppedOnRequest});
        return 0;
    }
    int Pause() override
    {
        paused = true;
        playing = false;
        return 0;
    }
    int Resume() override
    {
        paused = false;
        playing = true;
        return 0;
    }
    long GetTimePosition() const override { return 0; }
    long GetTimeDuration() const override { return duration; }
    bool IsPlaying() const override { return playing; }
    bool IsPause() const override { return paused; }

    bool playing = false;
    bool paused = false;
    // Set to false, this makes a player that stops but never confirms it, which is how the bounded
    // wait is tested.
    bool sendsStopNotice = true;
    // In milliseconds, so the seek bar's range comes out as 200 seconds.
    long duration = 200000;
    std::vector<std::string> plays;
    struct Notice
    {
        PLAY_STATE state;
        unsigned detail;
    };
    // Oldest first. Both PumpUntil and deliverNotices take from the front, so the queue hears the
    // notices in the order they were posted.
    std::vector<Notice> notices;
};

// Answers the queue's questions from plain fields and logs its callbacks as text. Timers are only
// recorded, and the wait runs over stored notices, so the tests do not depend on real time.
class FakeView : public PlayerQueueHost
{
public:
    PlayerListRef ShownList() override { return shown; }
    int FillQueue(std::vector<CMusicTrack*>& queue) override
    {
        // Only the pointers are copied. The tracks belong to the fixture, and a later change to
        // list does not reach a queue that is already filled.
        queue = list;
        // An empty list has no entry to start from, so the answer is -1 instead of an index.
        return list.empty() ? -1 : start;
    }
    int ShownSongCount() override { return static_cast<int>(list.size()); }
    bool IsImportedAlbum(std::int32_t kind, const std::u16string& key) override
    {
        return (kind == 0x10000 && key == u"itunes-album") || (kind == 0x40000 && key == u"wmp-album");
    }
    void NowPlaying(CMusicTrack* song) override { log("playing", song); }
    void Paused(CMusicTrack* song) override { log("paused", song); }
    void OpenFailed(int reason, CMusicTrack* song) override { log("open-failed/" + std::to_string(reason), song); }
    void Unsupported(int reason, CMusicTrack* song) override { log("unsupported/" + std::to_string(reason), song); }
    void TrackChanged(CMusicTrack* song) override { log("changed", song); }
    void SongDone(std::int32_t kind, CMusicTrack* song) override { log("done/" + std::to_string(kind), song); }
    void Stopped() override { events.push_back("stopped"); }
    // Setting an id again replaces its delay, so three quick presses of next leave one pending
    // timer and not three.
    void SetTimer(int id, unsigned ms) override { timers[id] = ms; }
    void KillTimer(int id) override { timers.erase(id); }
    bool PumpUntil(const std::function<bool()>& done, unsigned ms) override
    {
        // Logged before the loop, so a wait counts even if its condition already holds.
        waited.push_back(ms);
        // The player's posted notices arrive while the stop waits.
        while (!done() && !player->notices.empty()) {
            // Copied and then removed before the queue is called. The copy outlives the erase, and
            // a nested wait started from OnPlayerState would not meet the same notice again.
            const FakePlayer::Notice notice = player->notices.front();
            player->notices.erase(player->notices.begin());
            queue->OnPlayerState(notice.state, notice.detail);
        }
        // False once the notices run out with the condition still unmet. That plays the part of a
        // timeout without spending the time.
        return done();
    }
    void ShowSong(CMusicTrack* song) override { label = song; }

    void log(const std::string& what, CMusicTrack* song)
    {
        // Only the file name is logged, so expected events do not depend on the test folder. A
        // null song reads as "none".
        events.push_back(what + ":" + (song ? compat::utf16ToUtf8(fileNameOf(song->pId)) : std::string("none")));
    }

    PlayerListRef shown{1024, 7, u""};
    std::vector<CMusicTrack*> list;
    int start = 0;
    std::vector<std::string> events;
    std::map<int, unsigned> timers;
    std::vector<unsigned> waited;
    CMusicTrack* label = nullptr;
    // Borrowed pointers to the fixture's members. They must be set before the first stop, since
    // PumpUntil uses both.
    FakePlayer* player = nullptr;
    PlayerQueue* queue = nullptr;
};

class PlayerQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // VERDIGO_ROOT must be set before the test runs, because the result of getenv goes
        // straight into the path.
        m_root = std::filesystem::path(std::getenv("VERDIGO_ROOT"));
        m_player.Open(1, nullptr);
        m_view.player = &m_player;
        m_view.queue = &m_queue;
    }

    // A song on disk: a copy of a real MP3, or the bytes given.
    CMusicTrack* song(const std::string& name, const std::string* bytes = nullptr)
    {
        // The name decides what lands on disk. One containing "missing" gets no file, and any
        // other gets the MP3 unless bytes are given. So "video.mp4" holds the same data as a
        // playable "a.mp3" and can be refused only for its name, while "noise.mp3" has a good name
        // and useless content.
        const auto path = m_root / name;
        if (bytes)
            std::ofstream(path, std::ios::binary) << *bytes;
        else if (name.find("missing") == std::string::npos)
            std::filesystem::copy_file(kQueueSong, path, std::filesystem::copy_options::overwrite_existing);
        auto track = std::make_unique<CMusicTrack>();
        // The id and the name are both the full path: the event log reads pId, and the checks on
        // the playing file use pName.
        track->pId = track->pName = path.u16string();
        // Each track has its own allocation, so the raw pointers given out stay valid when the
        // vector grows.
        m_tracks.push_back(std::move(track));
        return m_tracks.back().get();
    }

    // The player reaches the end of its song and says so.
    void songEnds()
    {
        // The flag is cleared directly and not through Stop, so the fake stores no notice and the
        // queue hears of the end exactly once.
        m_player.playing = false;
        m_queue.OnPlayerState(PS_STOPPED);
    }

    // The notices the player posted arrive, as the message loop hands them on.
    void deliverNotices()
    {
        while (!m_player.notices.empty()) {
            const FakePlayer::Notice notice = m_player.notices.front();
            m_player.notices.erase(m_player.notices.begin());
            m_queue.OnPlayerState(notice.state, notice.detail);
        }
    }

    std::vector<std::string> takeEvents()
    {
        auto events = std::move(m_view.events);
        // A moved-from vector has no promised content, so it is cleared to make the next
        // takeEvents start from nothing.
        m_view.events.clear();
        return events;
    }

    std::filesystem::path m_root;
    FakePlayer m_player;
    FakeView m_view;
    // Declared after the player and the view because it is built from references to them. They are
    // constructed first and destroyed after it.
    PlayerQueue m_queue{m_player, m_view};
    std::vector<std::unique_ptr<CMusicTrack>> m_tracks;
};

TEST_F(PlayerQueueTest, PlayPauseResumeAndStop)
{
    CMusicTrack* a = song("a.mp3");
    m_view.list = {a, song("b.mp3")};
    m_queue.RefreshShownList();
    EXPECT_TRUE(m_queue.PlayEnabled());

    m_queue.PlayPause();
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"playing:a.mp3"}));
    EXPECT_EQ(m_player.plays.size(), 1u);
    // A start from the button shows as playing at once, without a notice. After a song's end the
    // bar waits for the player instead, as a later test shows.
    EXPECT_EQ(m_queue.BarState(), PS_PLAYING);
    EXPECT_EQ(m_queue.Look(), kLookPause);
    EXPECT_EQ(m_view.label, a);
    EXPECT_TRUE(m_queue.NextPrevEnabled());

    m_queue.PlayPause();
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"paused:a.mp3"}));
    EXPECT_TRUE(m_player.paused);
    EXPECT_EQ(m_queue.Look(), kLookPlay);

    m_queue.PlayPause(); // resumes, no new play
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"playing:a.mp3"}));
    m_queue.OnPlayerState(PS_PLAYING);
    EXPECT_TRUE(m_player.playing);
    // Still one start: pause and resume go through the player's own calls, so the song is not
    // begun again from 0.
    EXPECT_EQ(m_player.plays.size(), 1u);

    // Another list shown while this one plays: the button offers stop.
    m_view.shown = {1024, 8, u""};
    m_queue.RefreshShownList();
    EXPECT_EQ(m_queue.Look(), kLookStop);
    m_queue.PauseOrStop(); // another list: stop, and the queue goes
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"stopped"}));
    EXPECT_FALSE(m_player.playing);
    EXPECT_TRUE(m_queue.Queue().empty());
    EXPECT_EQ(m_queue.BarState(), PS_STOPPED);
    EXPECT_EQ(m_queue.TimeText(), u"0:00");
    EXPECT_EQ(m_view.label, nullptr);
    // One wait in the whole test. Pausing and resuming did not wait, only the stop did, and it
    // used the full bound as its limit.
    EXPECT_EQ(m_view.waited, (std::vector<unsigned>{PlayerQueue::kStopWaitMs}));
}

// Each case gives the queue a list of one unusable song. The queue has to report it with its
// reason, leave the player alone and end up empty, with index -1 and list kind -1. That also lets
// the next case start afresh on the same queue.
TEST_F(PlayerQueueTest, SongsThatCannotBePlayedAreReportedAndNeverHandedToThePlayer)
{
    const std::string noise(4096, 'x');
    const struct
    {
        const char* name;
        bool makeNull;
        const std::string* bytes;
        const char* event;
    } cases[] = {
        {"missing.mp3", false, nullptr, "open-failed/1:missing.mp3"},
        {"video.mp4", false, nullptr, "unsupported/1:video.mp4"},
        {"noise.mp3", false, &noise, "unsupported/1:noise.mp3"},
        {"", true, nullptr, "open-failed/2:none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        // A null entry stands for a list row without a song. It is reported with reason 2, while a
        // file that is not there gives reason 1.
        m_view.list = {c.makeNull ? nullptr : song(c.name, c.bytes)};
        m_queue.PlayPause();
        EXPECT_EQ(takeEvents(), (std::vector<std::string>{c.event}));
        EXPECT_TRUE(m_player.plays.empty());
        EXPECT_TRUE(m_queue.Queue().empty());
        EXPECT_EQ(m_queue.Index(), -1);
        EXPECT_EQ(m_queue.PlayingList().kind, -1);
    }
}

TEST_F(PlayerQueueTest, TheEndOfASongPlaysTheNextPlayableOneUntilTheListEnds)
{
    CMusicTrack* a = song("a.mp3");
    CMusicTrack* b = song("b.mp3");
    m_view.list = {a, song("missing.mp3"), song("clip.mp4"), b};
    m_queue.PlayPause();
    takeEvents();

    songEnds(); // a ended
    // One notice carries the queue over two bad songs. The reason here is 0, where the same
    // failures after a press of play give 1. The 1024 in "done" is the kind of the list being
    // played.
    EXPECT_EQ(takeEvents(),
        (std::vector<std::string>{
            "done/1024:a.mp3", "open-failed/0:missing.mp3", "unsupported/0:clip.mp4", "playing:b.mp3"}));
    EXPECT_EQ(m_queue.Current(), b);
    EXPECT_EQ(m_queue.BarState(), PS_STOPPED); // until the player says it plays
    m_queue.OnPlayerState(PS_PLAYING);
    EXPECT_EQ(m_queue.BarState(), PS_PLAYING);

    songEnds(); // b, the last, ended: no wrap-around
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"done/1024:b.mp3", "stopped"}));
    EXPECT_TRUE(m_queue.Queue().empty());
    // Only a and b reached the player. The two songs skipped between them were never started.
    EXPECT_EQ(m_player.plays.size(), 2u);

    // A list whose remaining songs are all missing stops after the current one.
    m_view.list = {song("c.mp3"), song("missing1.mp3"), song("missing2.mp3")};
    // The queue was emptied by the end of the last list, so this press fills it again from the
    // view.
    m_queue.PlayPause();
    takeEvents();
    songEnds();
    EXPECT_EQ(takeEvents(),
        (std::vector<std::string>{
            "done/1024:c.mp3", "open-failed/0:missing1.mp3", "open-failed/0:missing2.mp3", "stopped"}));
}

// A press moves the current song immediately but only sets a timer. The first timer sets a second
// one, and that one starts the song, so a run of presses loads just the song it ends on.
TEST_F(PlayerQueueTest, NextAndPreviousMoveAtOnceAndPlayAfterTheLastPress)
{
    m_view.list = {song("a.mp3"), song("b.mp3"), song("c.mp3"), song("d.mp3")};
    m_queue.PlayPause();
    takeEvents();
    m_queue.Next();
    m_queue.Next();
    m_queue.Next();
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"changed:b.mp3", "changed:c.mp3", "changed:d.mp3"}));
    // A single timer after three presses. Each press sets the same id again, so the second counts
    // from the last one.
    EXPECT_EQ(m_view.timers, (std::map<int, unsigned>{{kTimerAfterNext, 1000}}));
    EXPECT_EQ(m_player.plays.size(), 1u); // nothing played yet

    m_queue.OnTimer(kTimerAfterNext); // playing: the entry starts at once
    EXPECT_EQ(m_view.timers, (std::map<int, unsigned>{{kTimerStartEntry, 0}}));
    m_queue.OnTimer(kTimerStartEntry);
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"playing:d.mp3"}));
    EXPECT_EQ(m_player.plays.size(), 2u);
    EXPECT_TRUE(m_view.timers.empty());

    m_queue.Previous(); // while playing: a second of delay, then a second more
    m_queue.OnTimer(kTimerAfterPrevious);
    // Next went on with a delay of 0, previous goes on with 1000, so going back takes two timers
    // of a second in all.
    EXPECT_EQ(m_view.timers, (std::map<int, unsigned>{{kTimerStartEntry, 1000}}));
    m_queue.OnTimer(kTimerStartEntry);
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"changed:c.mp3", "playing:c.mp3"}));

    // Paused: the moved-to song is only made ready.
    m_queue.PlayPause();
    takeEvents();
    m_queue.Previous();
    m_queue.OnTimer(kTimerAfterPrevious);
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"changed:b.mp3", "paused:b.mp3"}));
    EXPECT_EQ(std::filesystem::path(m_player.GetPlayFile()).filename(), "b.mp3");
    // The starts so far are a, d and c. While paused, b's file was set in the player without a
    // play.
    EXPECT_EQ(m_player.plays.size(), 3u);

    // Past either end the queue goes and playback stops.
    m_queue.Previous();
    // From b at index 1 the first press reaches a at index 0, and the second falls off the start,
    // which empties the queue instead of wrapping to d.
    m_queue.Previous();
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"changed:a.mp3", "stopped"}));
    EXPECT_TRUE(m_queue.Queue().empty());
    m_queue.Next(); // nothing queued: nothing happens
    EXPECT_TRUE(takeEvents().empty());
}

// A file set during playback makes the player post PS_STOPPED with detail 0, just as a finished
// song does. Taken for an end, it would log a "done" and push the queue past the song just chosen,
// so the checks look at events, current song and player file together.
TEST_F(PlayerQueueTest, ASongMovedToStaysCurrentAndUncountedWhenThePlayerStopsForTheNewFile)
{
    m_view.list = {song("a.mp3"), song("b.mp3"), song("c.mp3"), song("d.mp3")};
    m_queue.PlayPause();
    deliverNotices();
    takeEvents();

    // Playing: next starts b, and b keeps playing after the player's notices.
    m_queue.Next();
    m_queue.OnTimer(kTimerAfterNext);
    m_queue.OnTimer(kTimerStartEntry);
    // Delivered after b was started, which is the late arrival that could be mistaken for the end
    // of b.
    deliverNotices();
    m_queue.OnPlayerState(PS_PLAYING);
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"changed:b.mp3", "playing:b.mp3"}));
    EXPECT_EQ(m_queue.Current(), m_view.list[1]);
    EXPECT_TRUE(m_player.IsPlaying());
    EXPECT_EQ(std::filesystem::path(m_player.GetPlayFile()).filename(), "b.mp3");
    EXPECT_EQ(m_queue.BarState(), PS_PLAYING);

    // Paused: next makes c ready and nothing plays.
    m_queue.PlayPause();
    m_queue.Next();
    m_queue.OnTimer(kTimerAfterNext);
    deliverNotices();
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"paused:b.mp3", "changed:c.mp3", "paused:c.mp3"}));
    EXPECT_EQ(m_queue.Current(), m_view.list[2]);
    EXPECT_FALSE(m_player.IsPlaying());
    // Only a and b were started. c is loaded and waits for the resume that follows.
    EXPECT_EQ(m_player.plays.size(), 2u);

    // Paused on one list, play on another starts that list's first song.
    m_queue.PlayPause();
    m_queue.PlayPause();
    deliverNotices();
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"playing:c.mp3", "paused:c.mp3"}));
    CMusicTrack* other = song("other.mp3");
    m_view.shown = {1024, 8, u""};
    m_view.list = {other, song("other2.mp3")};
    m_queue.RefreshShownList();
    m_queue.PlayPause();
    deliverNotices();
    // No "done" for c and no "stopped": the change of list goes straight to the new list's first
    // song.
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"playing:other.mp3"}));
    EXPECT_EQ(m_queue.Current(), other);
    EXPECT_EQ(std::filesystem::path(m_player.GetPlayFile()).filename(), "other.mp3");

    // A song that ran out still moves the queue on.
    songEnds();
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"done/1024:other.mp3", "playing:other2.mp3"}));
}

TEST_F(PlayerQueueTest, AStopWaitsForTheNoticeOnlyABoundedTime)
{
    m_view.list = {song("a.mp3"), song("b.mp3")};
    m_queue.PlayPause();
    takeEvents();
    // The stop's own notice is taken by the wait, not read as the song's end.
    EXPECT_FALSE(m_queue.Stop());
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"stopped"}));
    // Had the notice counted as the song's end, b would have started and this would be 2.
    EXPECT_EQ(m_player.plays.size(), 1u);

    // A player that never sends it: the stop still ends after its bound.
    m_player.sendsStopNotice = false;
    m_queue.PlayPause();
    takeEvents();
    // Forgets the first stop's wait, so the check below sees only the wait that gets no notice.
    m_view.waited.clear();
    // False again, although no notice came. The result says that something was playing, not that
    // the player confirmed the stop.
    EXPECT_FALSE(m_queue.Stop());
    EXPECT_EQ(m_view.waited, (std::vector<unsigned>{PlayerQueue::kStopWaitMs}));
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"stopped"}));
    EXPECT_EQ(m_queue.BarState(), PS_STOPPED);
    EXPECT_TRUE(m_queue.Stop()); // nothing was playing
}

TEST_F(PlayerQueueTest, TimeUpdatesAndSeeking)
{
    m_view.list = {song("a.mp3")};
    m_queue.PlayPause();
    m_queue.OnPlayerTime(65400);
    // 65400 ms is cut to 65 whole seconds, shown as 1:05. The slider counts in the same seconds.
    EXPECT_EQ(m_queue.TimeText(), u"1:05");
    EXPECT_EQ(m_queue.SeekRange(), 200);
    EXPECT_EQ(m_queue.SeekPosition(), 65);
    m_queue.SetSeekDragging(true);
    m_queue.OnPlayerTime(70000);
    EXPECT_EQ(m_queue.SeekPosition(), 65); // the thumb stays under the mouse
    EXPECT_EQ(m_queue.TimeText(), u"1:10");
    m_queue.SetSeekDragging(false);
    m_queue.SeekTo(30);
    EXPECT_EQ(m_player.plays.back().substr(m_player.plays.back().find('@')), "@30000..-1");
    m_queue.OnPlayerTime(-1); // unknown times change nothing
    EXPECT_EQ(m_queue.TimeText(), u"1:10");
    m_queue.OnPlayerTime(3725000);
    // 3725 seconds are 62 minutes and 5 seconds. The minutes run on past 59 and no hours are
    // shown.
    EXPECT_EQ(m_queue.TimeText(), u"62:05");
}

TEST_F(PlayerQueueTest, QueueEditsKeepTheCurrentEntry)
{
    CMusicTrack* a = song("a.mp3");
    CMusicTrack* b = song("b.mp3");
    CMusicTrack* c = song("c.mp3");
    EXPECT_EQ(m_queue.Append(a), 0); // no queue yet
    m_queue.SetQueue({a, b, c}, 2);
    // A null song is not added: the answer is 1, but the size stays 3.
    EXPECT_EQ(m_queue.Append(nullptr), 1);
    EXPECT_EQ(m_queue.Queue().size(), 3u);
    EXPECT_FALSE(m_queue.RemoveQueueEntry(3));
    EXPECT_FALSE(m_queue.RemoveQueueEntry(-1));
    // Removing an entry before the current one shifts the index from 2 to 1, so c stays current.
    EXPECT_TRUE(m_queue.RemoveQueueEntry(0));
    EXPECT_EQ(m_queue.Current(), c);
    CMusicTrack other;
    // A separate track object with a lower-cased id. It can match b only by the text of the id,
    // not by its address.
    other.pId = lowerText(b->pId);
    EXPECT_EQ(m_queue.RemoveFromQueue(other), 0);
    EXPECT_EQ(m_queue.Current(), c);
    // b is already gone, so nothing matches and the answer is -1.
    EXPECT_EQ(m_queue.RemoveFromQueue(other), -1);
    m_player.SetPlayFile(compat::utf16ToUtf8(c->pName).c_str());
    EXPECT_TRUE(m_queue.IsPlayingFile(c->pName, -1));
    // After both removals c stands at index 0. The second argument must equal that index, or be -1
    // to leave the index out of the comparison.
    EXPECT_TRUE(m_queue.IsPlayingFile(c->pName, 0));
    EXPECT_FALSE(m_queue.IsPlayingFile(c->pName, 1));
    EXPECT_FALSE(m_queue.IsPlayingFile(a->pName, -1));
}

TEST(PlayerLists, TheShownListIsThePlayingList)
{
    // Only IsImportedAlbum matters to the comparison; the other overrides are there because the
    // interface asks for them.
    struct Host : PlayerQueueHost
    {
        PlayerListRef ShownList() override { return {}; }
        int FillQueue(std::vector<CMusicTrack*>&) override { return -1; }
        int ShownSongCount() override { return 0; }
        bool IsImportedAlbum(std::int32_t kind, const std::u16string& key) override
        {
            return kind == 0x10000 && key == u"it";
        }
        void NowPlaying(CMusicTrack*) override { }
        void Paused(CMusicTrack*) override { }
        void OpenFailed(int, CMusicTrack*) override { }
        void Unsupported(int, CMusicTrack*) override { }
        void TrackChanged(CMusicTrack*) override { }
        void SongDone(std::int32_t, CMusicTrack*) override { }
        void Stopped() override { }
        void SetTimer(int, unsigned) override { }
        void KillTimer(int) override { }
        bool PumpUntil(const std::function<bool()>&, unsigned) override { return true; }
        void ShowSong(CMusicTrack*) override { }
    } host;
    // Which fields count depends on the kind. Kinds 1024 and 0x4000 differ by id. Kinds 256 and
    // 512 match on an equal key, whatever the id, and "k" is not "K". Kinds 1 and 256 match in
    // either order. Two lists of kind 2 are the same despite different ids and keys. For 256
    // against 0x10000 the host decides by the playing list's key.
    const struct
    {
        PlayerListRef playing, shown;
        bool same;
    } cases[] = {
        {{1024, 1, u""}, {1024, 1, u""}, true},
        {{1024, 1, u""}, {1024, 2, u""}, false},
        {{0x20000, 5, u""}, {0x20000, 5, u"x"}, true},
        {{256, 0, u"k"}, {512, 9, u"k"}, true},
        {{256, 0, u"k"}, {256, 0, u"K"}, false},
        {{1, 0, u""}, {256, 3, u"x"}, true},
        {{256, 3, u"x"}, {1, 0, u""}, true},
        {{0x4000, 4, u""}, {0x4000, 5, u""}, false},
        {{256, 0, u"it"}, {0x10000, 0, u""}, true},
        {{256, 0, u"other"}, {0x10000, 0, u""}, false},
        {{256, 0, u"it"}, {0x40000, 0, u""}, false},
        {{2, 0, u"a"}, {2, 1, u"b"}, true},
        {{-1, 0, u""}, {2, 0, u""}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.playing.kind) + " / " + std::to_string(c.shown.kind));
        EXPECT_EQ(IsSameList(c.playing, c.shown, &host), c.same);
    }
}

} // namespace
} // namespace tunewick
