/*
 * Drives CSxWavePlayer with no sound hardware and checks the blocks it writes, its result codes
 * and the notices it posts. SetUp installs a factory that gives players a NullWaveOutput, and the
 * tests then act as the device: finishNext hands a block back, which lets the player write the
 * next one or end the playback. The player reacts to that in its own time, so checks that follow a
 * finished block go through waitUntil or NoticeWindow::waitFor. State notices end in 0 for a
 * natural end and 1 for a requested stop.
 */
#include "media/Kantora/CSxWavePlayer.h"
#include "media/Kantora/tests/Mp3Fixture.h"
#include "media/Kantora/tests/PlayerNotices.h"

#include "sdk/tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

using namespace kantora::test;
using kantora::NullWaveOutput;
using verdigo::test::waitUntil;

// Every output the players make is a null output; the last one is at hand.
class WavePlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda captures this fixture, so it must not outlive it; TearDown takes it out
        // again.
        kantora::setWaveOutputFactory([this] {
            auto output = std::make_unique<NullWaveOutput>();
            std::lock_guard lock(m_mutex);
            // Ownership moves to the caller on return. The raw pointer kept here is good only
            // while that player holds on to its output.
            m_last = output.get();
            return output;
        });
        m_folder = workFolder();
    }
    void TearDown() override { kantora::setWaveOutputFactory(nullptr); }

    // Call this only after a player has asked for an output: m_last is null until then and is
    // dereferenced unchecked. The lock covers reading the pointer, not the later use of the
    // device.
    NullWaveOutput& device()
    {
        std::lock_guard lock(m_mutex);
        return *m_last;
    }

    // 16-bit mono at 8000 Hz, seconds long.
    std::string makeWave(const char* name, unsigned seconds, std::uint16_t tag = 1, unsigned channels = 1)
    {
        // Two bytes per sample: 20 seconds of mono are 20 * 8000 * 2 = 320000 bytes.
        const std::uint32_t bytes = seconds * 8000 * 2 * channels;
        Bytes out = {'R', 'I', 'F', 'F'};
        // Appends the low n bytes of v, lowest byte first, as RIFF fields are stored.
        auto put = [&](std::uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the fmt chunk and 8
        // for the data header make 36, plus the samples.
        put(36 + bytes, 4);
        out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        put(16, 4);
        put(tag, 2);
        put(channels, 2);
        put(8000, 4);
        // Bytes per second, 8000 frames of 2 bytes per channel; the next field is the size of one
        // frame.
        put(16000 * channels, 4);
        put(2 * channels, 2);
        put(16, 2);
        out.insert(out.end(), {'d', 'a', 't', 'a'});
        put(bytes, 4);
        // Zero bytes are silence in 16-bit PCM.
        out.resize(out.size() + bytes, 0);
        const auto path = (m_folder / name).string();
        writeFile(path, out);
        return path;
    }

    std::mutex m_mutex;
    // Not owned; guarded by m_mutex.
    NullWaveOutput* m_last = nullptr;
    std::filesystem::path m_folder;
};

// A range is played in blocks of at most 5000 ms, so 12300 ms become 5000, 5000 and 2300. Only the
// final block carries the last mark, and the sequence numbers count from 1.
TEST_F(WavePlayerTest, BlocksOfARangeAndTheNaturalEnd)
{
    NoticeWindow notices;
    CSxWavePlayer player;
    ASSERT_EQ(player.Open(7, makeWave("a.wav", 20).c_str()), 0);
    player.SetEventNotify(notices.handle());
    EXPECT_EQ(player.GetTimeDuration(), 20000);
    ASSERT_EQ(player.Play(0, 12300), 0);
    EXPECT_TRUE(player.IsPlaying());
    NullWaveOutput& out = device();
    // Two blocks go to the device at once; the third once one comes back.
    ASSERT_EQ(out.written().size(), 2u);
    // The position moves when a block comes back, not while it plays: 0 with two blocks queued,
    // 5000 once the first is finished.
    EXPECT_EQ(player.GetTimePosition(), 0);
    ASSERT_TRUE(out.finishNext());
    ASSERT_TRUE(waitUntil([&] { return out.written().size() == 3; }));
    EXPECT_TRUE(waitUntil([&] { return player.GetTimePosition() == 5000; }));
    const struct
    {
        long start, length;
        bool last;
        long sequence;
    } expected[] = {{0, 5000, false, 1}, {5000, 5000, false, 2}, {10000, 2300, true, 3}};
    // A copy, so the loop looks at a fixed list.
    const auto written = out.written();
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(written[i].start, expected[i].start);
        EXPECT_EQ(written[i].length, expected[i].length);
        EXPECT_EQ(written[i].last, expected[i].last);
        EXPECT_EQ(written[i].sequence, expected[i].sequence);
    }
    // Hands back the blocks still queued until none is left; the third was marked last, so no
    // fourth follows.
    while (out.finishNext()) { }
    ASSERT_TRUE(notices.waitFor(stateNotice(7, PS_STOPPED, 0)));
    // The range end comes just before the stop.
    auto& all = notices.all();
    // Guards the index below, which would wrap around with fewer than two notices.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2], timeNotice(7, 12300));
    EXPECT_EQ(notices.states(), (std::vector{stateNotice(7, PS_PLAYING, 0), stateNotice(7, PS_STOPPED, 0)}));
    // The stop notice can arrive a little before the player itself reports that it has stopped,
    // hence the wait.
    EXPECT_TRUE(waitUntil([&] { return !player.IsPlaying(); }));
    EXPECT_EQ(player.Close(), 0);
}

// Both ends are first brought into the sound, then put in order, and an empty range is refused.
// For 9000 to 2000 in an 8000 ms sound, the start becomes 8000, the range 2000 to 8000 is 6000 ms
// long, and its first block holds 5000 of them. With -1 as the end, a start of 9000 leaves 8000 to
// 8000, so nothing is played.
TEST_F(WavePlayerTest, RangesAreOrderedAndCut)
{
    const struct
    {
        long start, end;
        int result;
        long firstStart, firstLength;
        bool last;
    } cases[] = {
        {3000, 1000, 0, 1000, 2000, true}, // played from the smaller end
        {0, -1, 0, 0, 5000, false}, // -1: to the end of the sound
        {9000, 2000, 0, 2000, 5000, false}, // a start past the sound is cut to its end (8000)
        {9000, -1, SPERR_NOTHING_TO_PLAY, 0, 0, false},
        {1500, 1500, SPERR_NOTHING_TO_PLAY, 0, 0, false},
        {-50, 400, 0, 0, 400, true},
    };
    CSxWavePlayer player;
    ASSERT_EQ(player.Open(1, makeWave("a.wav", 8).c_str()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.end));
        ASSERT_EQ(player.Play(c.start, c.end), c.result);
        // A refused Play writes no block, so there is nothing to compare and nothing to stop.
        if (c.result != 0)
            continue;
        const auto written = device().written();
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written[0].start, c.firstStart);
        EXPECT_EQ(written[0].length, c.firstLength);
        EXPECT_EQ(written[0].last, c.last);
        // No block is ever handed back in this loop, so playback would not end by itself before
        // the next case.
        EXPECT_EQ(player.Stop(), 0);
    }
}

// Walks one player through its states: never opened, open without a file, open with a file,
// playing, paused and closed. The order matters, because each result depends on the calls before
// it.
TEST_F(WavePlayerTest, ResultCodes)
{
    const std::string wave = makeWave("a.wav", 2);
    const std::string floating = makeWave("f.wav", 1, 3);
    // The header is regular PCM, so the channel count is what gets this file refused.
    const std::string surround = makeWave("s.wav", 1, 1, 6); // the device takes two channels at most
    CSxWavePlayer player;
    EXPECT_EQ(player.Play(0, -1), SPERR_NOT_OPEN);
    EXPECT_EQ(player.Stop(), SPERR_NOT_OPEN);
    EXPECT_EQ(player.Pause(), SPERR_NOT_OPEN);
    EXPECT_EQ(player.Resume(), SPERR_NOT_OPEN);
    EXPECT_EQ(player.Close(), SPERR_OPEN_FAILED);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.IsPause());
    EXPECT_EQ(player.GetTimePosition(), -1);
    EXPECT_EQ(player.GetTimeDuration(), -1);
    // A failed Open leaves the player closed, which is why the next Open can succeed.
    EXPECT_EQ(player.Open(1, floating.c_str()), SPERR_BAD_FILE);
    // Opening without a file is allowed; the sound can come later through SetPlayFile, and Play
    // reports SPERR_NO_FILE until it does.
    ASSERT_EQ(player.Open(1, nullptr), 0);
    EXPECT_EQ(player.Open(1, nullptr), SPERR_ALREADY_OPEN);
    EXPECT_EQ(player.Play(0, -1), SPERR_NO_FILE);
    EXPECT_EQ(player.Pause(), 0); // not playing
    EXPECT_EQ(player.Resume(), 0); // not paused
    ASSERT_EQ(player.SetPlayFile(wave.c_str()), 0);
    for (const std::string& bad : {floating, surround, (m_folder / "missing.wav").string()}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(player.SetPlayFile(bad.c_str()), SPERR_BAD_FILE);
        EXPECT_STREQ(player.GetPlayFile(), wave.c_str()); // the previous sound stays
    }
    ASSERT_EQ(player.Play(0, -1), 0);
    EXPECT_EQ(player.SetPlayFile(wave.c_str()), SPERR_PLAYING);
    ASSERT_EQ(player.Pause(), 0);
    EXPECT_EQ(player.SetPlayFile(wave.c_str()), SPERR_PLAYING); // paused counts as playing
    // Close works on a paused player too, and the duration is back to -1 afterwards.
    EXPECT_EQ(player.Close(), 0);
    EXPECT_EQ(player.GetTimeDuration(), -1);
}

TEST_F(WavePlayerTest, StopPauseAndResumeNotices)
{
    NoticeWindow notices;
    CSxWavePlayer player;
    ASSERT_EQ(player.Open(3, makeWave("a.wav", 12).c_str()), 0);
    player.SetEventNotify(notices.handle());
    // No block is finished in this test, so every state change comes from a call and not from the
    // end of the sound.
    ASSERT_EQ(player.Play(0, -1), 0);
    ASSERT_EQ(player.Pause(), 0);
    EXPECT_TRUE(player.IsPause());
    EXPECT_TRUE(device().paused());
    ASSERT_EQ(player.Resume(), 0);
    EXPECT_FALSE(player.IsPause());
    ASSERT_EQ(player.Stop(), 0);
    // The final 1 marks a stop that was asked for, unlike the 0 of a sound that ran out.
    ASSERT_TRUE(notices.waitFor(stateNotice(3, PS_STOPPED, 1)));
    EXPECT_TRUE(waitUntil([&] { return !player.IsPlaying(); }));
    // Resuming posts PS_PLAYING a second time; it has no notice of its own.
    EXPECT_EQ(notices.states(),
        (std::vector{stateNotice(3, PS_PLAYING, 0), stateNotice(3, PS_PAUSED, 0), stateNotice(3, PS_PLAYING, 0),
            stateNotice(3, PS_STOPPED, 1)}));
    // No end notice follows a stop.
    for (const Notice& n : notices.all())
        EXPECT_NE(n, timeNotice(3, 12000));

    // Close while playing stops first.
    ASSERT_EQ(player.Play(1000, 2000), 0);
    ASSERT_EQ(player.Close(), 0);
    EXPECT_TRUE(notices.waitFor(stateNotice(3, PS_STOPPED, 1)));
    EXPECT_EQ(notices.states().back(), stateNotice(3, PS_STOPPED, 1));
}

// With two blocks queued, a write that fails does not stop the player at once. The first
// finishNext makes it try a third block in vain while the second still plays; the second
// finishNext leaves the device empty, and then the playback ends with the 0 of a natural end.
TEST_F(WavePlayerTest, AFailedWriteWithNothingPlayingEndsThePlayback)
{
    NoticeWindow notices;
    CSxWavePlayer player;
    ASSERT_EQ(player.Open(4, makeWave("a.wav", 20).c_str()), 0);
    player.SetEventNotify(notices.handle());
    ASSERT_EQ(player.Play(0, -1), 0);
    NullWaveOutput& out = device();
    out.setWriteError(6); // the device stops taking blocks
    ASSERT_TRUE(out.finishNext()); // one still plays: the player waits for it
    ASSERT_TRUE(out.finishNext());
    ASSERT_TRUE(notices.waitFor(stateNotice(4, PS_STOPPED, 0)));
    EXPECT_TRUE(waitUntil([&] { return !player.IsPlaying(); }));
    EXPECT_EQ(player.Close(), 0);
}

TEST_F(WavePlayerTest, PlayersSharingAWindowAreToldApart)
{
    NoticeWindow notices;
    CSxWavePlayer one;
    CSxWavePlayer two;
    const std::string wave = makeWave("a.wav", 1);
    // The first argument of Open comes back in each notice, and it is what tells the two players
    // apart in one window.
    ASSERT_EQ(one.Open(1, wave.c_str()), 0);
    ASSERT_EQ(two.Open(2, wave.c_str()), 0);
    one.SetEventNotify(notices.handle());
    two.SetEventNotify(notices.handle());
    ASSERT_EQ(one.Play(0, -1), 0);
    ASSERT_EQ(two.Play(0, -1), 0);
    ASSERT_EQ(one.Stop(), 0);
    ASSERT_TRUE(notices.waitFor(stateNotice(1, PS_STOPPED, 1)));
    EXPECT_EQ(notices.states(),
        (std::vector{stateNotice(1, PS_PLAYING, 0), stateNotice(2, PS_PLAYING, 0), stateNotice(1, PS_STOPPED, 1)}));

    // Without a notify window nothing is posted, and everything still works.
    two.SetEventNotify(nullptr);
    EXPECT_EQ(two.Pause(), 0);
    EXPECT_EQ(two.Stop(), 0);
    // Still the three notices from before: the pause and stop of the second player added none.
    EXPECT_EQ(notices.states().size(), 3u);
}

// Without an application object Qt Multimedia has no sound card to offer:
// every format is refused, as a device would refuse it.
TEST_F(WavePlayerTest, WithoutASoundCardFilesAreRefused)
{
    // Without a factory the player falls back on the real output, so the null device of SetUp is
    // out of play here.
    kantora::setWaveOutputFactory(nullptr);
    const std::string wave = makeWave("a.wav", 1);
    CSxWave sound;
    // The file itself is good and loads; the refusals below come from the missing device.
    ASSERT_TRUE(sound.Load(wave.c_str(), nullptr));
    EXPECT_FALSE(CSxWavePlayer::IsWaveFormatSupported(sound.GetFormat()));
    CSxWavePlayer player;
    EXPECT_EQ(player.Open(1, wave.c_str()), SPERR_BAD_FILE);
    ASSERT_EQ(player.Open(1, nullptr), 0);
    EXPECT_EQ(player.Play(0, -1), SPERR_NO_FILE);
    EXPECT_EQ(player.Close(), 0);
}

} // namespace
