/*
 * Plays small GIFs through CxGIFAni against a clock that moves only when a test advances it. The
 * player's worker thread posts frame notices to a window and sleeps on FakeClock; the test waits
 * until the worker is asleep, pumps the message queue so the window procedure records the notices,
 * and then moves the time on. The fixture installs the clock before a test creates its player and
 * removes it after the window is gone and the queue is empty. Players are locals of the tests, so
 * they are destroyed before TearDown runs.
 */
#include "datamodel/ui/CxGIFAni.h"

#include "compat/pixmill/CxGifWriter.h"
#include "compat/win/Messages.h"
#include "datamodel/ui/GifAniClock.h"
#include "sdk/tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;
using verdigo::test::waitUntil;

namespace {

constexpr UINT kFrameMessage = WM_USER + 77;

// Time moves only when the test says; workers that sleep on it are counted.
class FakeClock final : public GifAniClock
{
public:
    std::int64_t NowMs() override { return m_now.load(); }

    bool SleepUntil(std::int64_t deadlineMs, std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
        const bool& stopped) override
    {
        {
            // The inner block releases m_mutex before the wait loop; held any longer, it would
            // block sleeps() and asleep() on the test's thread for as long as the worker sleeps.
            std::lock_guard guard(m_mutex);
            m_deadlines.push_back(deadlineMs);
            // Raised under the same lock as the new deadline, so a test that sees the worker
            // asleep also finds its deadline in the list.
            ++m_asleep;
        }
        // The player's own signal wakes it for a stop; a move of the fake
        // time is noticed within a few real milliseconds.
        while (!stopped && m_now.load() < deadlineMs)
            cv.wait_for(lock, std::chrono::milliseconds(2));
        std::lock_guard guard(m_mutex);
        --m_asleep;
        // True means the sleep was ended by a stop, false that the deadline was reached.
        return stopped;
    }

    void advance(std::int64_t ms) { m_now += ms; }
    int sleeps()
    {
        std::lock_guard guard(m_mutex);
        // Counts the sleeps ever begun, whereas asleep() counts those still going on; tests
        // combine the two to know which frame the worker is waiting behind.
        return static_cast<int>(m_deadlines.size());
    }
    int asleep()
    {
        std::lock_guard guard(m_mutex);
        return m_asleep;
    }
    std::int64_t lastDeadline()
    {
        std::lock_guard guard(m_mutex);
        // -1 stands for no sleep so far.
        return m_deadlines.empty() ? -1 : m_deadlines.back();
    }

private:
    // Atomic, because the test's thread advances it while the worker reads it. The start of 1000
    // is also the time at which the first frame is expected.
    std::atomic<std::int64_t> m_now{1000};
    std::mutex m_mutex;
    std::vector<std::int64_t> m_deadlines;
    int m_asleep = 0;
};

// The contents of one notice, copied out so that they outlast the message, with the fake time at
// which it was dispatched.
struct Received
{
    int frame;
    long param;
    std::int64_t at;
};

class GifAni : public testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first, so that a player created by a test finds the fake clock in place.
        GifAniClock::install(&m_clock);
        m_folder = fs::path(std::getenv("VERDIGO_ROOT"));
        m_window = compat::createWindow(u"", u"gif view", [this](HWND w, UINT message, WPARAM wp, LPARAM lp) {
            if (message != kFrameMessage)
                return DefWindowProc(w, message, wp, lp);
            // The notice travels as a pointer in lParam and is taken over here; an empty result
            // records nothing.
            const auto notice = compat::adoptPosted<GIFANI_NOTIFY>(lp);
            if (notice)
                m_received.push_back({notice->nFrame, notice->lParam, m_clock.NowMs()});
            return LRESULT{0};
        });
        ASSERT_NE(m_window, nullptr);
    }
    void TearDown() override
    {
        // Some tests destroy the window themselves.
        if (IsWindow(m_window))
            DestroyWindow(m_window);
        // Dispatches what is still queued while the fixture exists, because the window procedure
        // captures it and writes to m_received.
        pump();
        GifAniClock::install(nullptr);
    }

    void pump()
    {
        MSG msg;
        // A null window asks for the messages of all windows of this thread.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }

    // Frames of distinct flat colours; delays in hundredths of a second.
    std::u16string gif(const char* name, const std::vector<int>& delays, int width = 40, int height = 20)
    {
        const fs::path path = m_folder / name;
        CxGifWriter writer;
        EXPECT_TRUE(writer.Open(path.u16string().c_str()));
        for (std::size_t i = 0; i < delays.size(); ++i) {
            QImage frame(width, height, QImage::Format_RGB32);
            frame.fill(colour(static_cast<int>(i)));
            EXPECT_TRUE(writer.Append(frame, delays[i], 1));
        }
        EXPECT_TRUE(writer.Close());
        return path.u16string();
    }
    // Red rises and green falls by 40 a frame, so frame 2 is (80, 175, 0). The values stay within
    // 0 to 255 up to frame 6.
    static QRgb colour(int frame) { return qRgb(40 * frame, 255 - 40 * frame, 0); }

    FakeClock m_clock;
    fs::path m_folder;
    HWND m_window = nullptr;
    std::vector<Received> m_received;
};

TEST_F(GifAni, FramesComeInOrderPacedByTheirDelays)
{
    // 0 and 0.05 s play at 100 ms; 0.15 s at 150 ms.
    const std::vector<int> delays = {0, 15, 10, 5, 30};
    const std::vector<int> ms = {100, 150, 100, 100, 300};
    CxGIFAni player;
    ASSERT_TRUE(player.LoadResource(gif("five.gif", delays).c_str(), m_window, kFrameMessage, 42));
    ASSERT_EQ(player.GetFrameCount(), 5);
    player.Start();
    std::int64_t expected = 1000;
    for (int step = 0; step < 8; ++step) {
        SCOPED_TRACE(step);
        // Waits for the sleep that belongs to this step. The frame's message is posted before the
        // worker sleeps, so the pump below is sure to find it.
        ASSERT_TRUE(waitUntil([&] { return m_clock.sleeps() == step + 1 && m_clock.asleep() == 1; }));
        pump();
        ASSERT_EQ(m_received.size(), static_cast<std::size_t>(step + 1));
        // Eight steps over five frames show that the player starts again at frame 0 after the last
        // one.
        EXPECT_EQ(m_received.back().frame, step % 5);
        EXPECT_EQ(m_received.back().param, 42);
        EXPECT_EQ(m_received.back().at, expected);
        const int delay = ms[static_cast<std::size_t>(step % 5)];
        // The delays add up without drift: frame 0 arrives at 1000 and sleeps until 1100, frame 1
        // until 1250, and the second round starts at 1750.
        EXPECT_EQ(m_clock.lastDeadline(), expected + delay);
        int reported = 0;
        // Index -1 asks for the frame announced last, and the delay reported with it is that
        // frame's own.
        const QImage announced = player.GetFrameBitmap(-1, &reported);
        EXPECT_EQ(reported, delay);
        EXPECT_EQ(announced.pixel(20, 10), colour(step % 5));
        // Short of the delay nothing more comes.
        m_clock.advance(delay - 1);
        pump();
        EXPECT_EQ(m_received.size(), static_cast<std::size_t>(step + 1));
        m_clock.advance(1);
        expected += delay;
    }
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
}

TEST_F(GifAni, FramesAreHandedOutAtTheSizeAsked)
{
    CxGIFAni player;
    ASSERT_TRUE(player.LoadResource(gif("five.gif", {1, 1, 1, 1, 1}).c_str(), nullptr, 0, 0, RGB(0, 0, 255)));
    EXPECT_EQ(player.GetGIFWidth(), 40);
    int delay = 0;
    // Indexes wrap around the five frames: 7 leads to frame 2, and so does -3 below, as -3 + 5.
    QImage frame = player.GetFrameBitmap(7, &delay);
    EXPECT_EQ(frame.size(), QSize(40, 20));
    EXPECT_EQ(frame.pixel(5, 5), colour(2));
    // The stored delay of 1, a hundredth of a second, is reported as 100 ms.
    EXPECT_EQ(delay, 100);
    EXPECT_EQ(player.GetFrameBitmap(-3).pixel(5, 5), colour(2));

    // Fitted without distortion, centred on the background.
    player.SetDimension(50, 30);
    frame = player.GetFrameBitmap(1);
    ASSERT_EQ(frame.size(), QSize(50, 30));
    // At the full width of 50 the 40 x 20 frame is 25 rows high, which leaves 5 of the 30 rows to
    // the background; row 1 is one of them and row 15 is inside the frame.
    EXPECT_EQ(frame.pixel(25, 1), qRgb(0, 0, 255));
    EXPECT_EQ(frame.pixel(25, 15), colour(1));
    // A box narrower than the bitmap: the frame fills the box's share.
    player.SetDimension(40, 40, 20, 40);
    frame = player.GetFrameBitmap(0);
    // In a box 20 wide the frame shrinks to 20 x 10 and sits around row 20, so rows 10 and 30 show
    // the background.
    EXPECT_EQ(frame.pixel(20, 20), colour(0));
    EXPECT_EQ(frame.pixel(20, 10), qRgb(0, 0, 255));
    EXPECT_EQ(frame.pixel(20, 30), qRgb(0, 0, 255));
    int w = 0, h = 0, bw = 0, bh = 0;
    player.GetDimension(w, h, bw, bh);
    EXPECT_EQ(std::vector<int>({w, h, bw, bh}), std::vector<int>({40, 40, 20, 40}));
    player.SetDimension(0, 0);
    // A size of zero gives a null image, and so does a player that has loaded nothing.
    EXPECT_TRUE(player.GetFrameBitmap(0).isNull());

    CxGIFAni empty;
    EXPECT_TRUE(empty.GetFrameBitmap(0).isNull());
}

TEST_F(GifAni, OneFrameGifPostsOneMessagePerStart)
{
    CxGIFAni player;
    ASSERT_TRUE(player.LoadResource(gif("one.gif", {50}).c_str(), m_window, kFrameMessage, 1));
    for (int run = 1; run <= 2; ++run) {
        player.Start();
        // The worker ends by itself after the single frame, without a call of Stop, and a second
        // Start plays the frame once more.
        ASSERT_TRUE(waitUntil([&] { return !player.IsPlaying(); }));
        pump();
        EXPECT_EQ(m_received.size(), static_cast<std::size_t>(run));
    }
    // With no next frame to wait for, the worker does not sleep at all.
    EXPECT_EQ(m_clock.sleeps(), 0);
}

TEST_F(GifAni, NothingPlaysWithoutAWindowOrFrames)
{
    CxGIFAni player;
    player.Start();
    EXPECT_FALSE(player.IsPlaying());
    // Loading works without a window, since frames can still be fetched by index; Start then has
    // nobody to notify and does nothing.
    ASSERT_TRUE(player.LoadResource(gif("two.gif", {1, 1}).c_str(), nullptr, kFrameMessage, 1));
    player.Start();
    EXPECT_FALSE(player.IsPlaying());

    // A damaged file changes nothing.
    std::ofstream(m_folder / "bad.gif") << "GIF89a and then nothing";
    EXPECT_FALSE(player.LoadResource((m_folder / "bad.gif").u16string().c_str(), m_window, kFrameMessage, 1));
    EXPECT_FALSE(player.LoadResource((m_folder / "missing.gif").u16string().c_str(), m_window, kFrameMessage, 1));
    EXPECT_EQ(player.GetFrameCount(), 2);
    player.Start();
    // Both failed loads named a window. That playing still does not start shows that their notify
    // target was not taken over either.
    EXPECT_FALSE(player.IsPlaying());
}

TEST_F(GifAni, TheWorkerStopsWhenTheWindowGoes)
{
    CxGIFAni player;
    ASSERT_TRUE(player.LoadResource(gif("three.gif", {10, 10, 10}).c_str(), m_window, kFrameMessage, 1));
    player.Start();
    ASSERT_TRUE(waitUntil([&] { return m_clock.asleep() == 1; }));
    pump();
    ASSERT_EQ(m_received.size(), 1u);
    DestroyWindow(m_window);
    // Lets the first delay pass, so the worker wakes, finds the window gone and ends. The sleep
    // count stays at 1 because it does not wait for another frame.
    m_clock.advance(100);
    ASSERT_TRUE(waitUntil([&] { return !player.IsPlaying(); }));
    EXPECT_EQ(m_clock.sleeps(), 1);
    pump();
    EXPECT_EQ(m_received.size(), 1u);
}

TEST_F(GifAni, NoticesQueuedForADeadWindowAreFreedWithIt)
{
    {
        CxGIFAni player;
        ASSERT_TRUE(player.LoadResource(gif("three.gif", {10, 10, 10}).c_str(), m_window, kFrameMessage, 1));
        player.Start();
        ASSERT_TRUE(waitUntil([&] { return m_clock.asleep() == 1; }));
        // The frame message waits in the queue while its window dies.
        DestroyWindow(m_window);
        // The player is stopped and destroyed before the queue is pumped, so nothing that is
        // dispatched later may depend on it.
        player.Stop();
    }
    pump();
    EXPECT_TRUE(m_received.empty());
}

TEST_F(GifAni, StopEndsAWaitingWorker)
{
    CxGIFAni player;
    ASSERT_TRUE(player.LoadResource(gif("slow.gif", {500, 500}).c_str(), m_window, kFrameMessage, 1));
    player.Start();
    ASSERT_TRUE(waitUntil([&] { return m_clock.asleep() == 1; }));
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
    // Time was not advanced, so the wait of 5000 ms could end by the stop signal alone. A count of
    // 0 right after Stop shows that the worker had left its sleep before Stop returned.
    EXPECT_EQ(m_clock.asleep(), 0);
    // A new notify target stops playing too.
    player.Start();
    ASSERT_TRUE(waitUntil([&] { return m_clock.asleep() == 1; }));
    player.SetNotifyParam(nullptr, 0, 0);
    EXPECT_FALSE(player.IsPlaying());
}

// A GIF whose screen is as large as a picture may be, holding one-pixel
// frames: a few bytes each, yet every frame is held at the screen's size.
std::vector<char> tinyFramesOnAHugeScreen(int frames)
{
    // Low byte first, as GIF stores its sizes: 0x3000 is 12288.
    const char side[2] = {0x00, 0x30}; // 12288, the largest side a picture may have
    // The flag byte 0x80 announces a shared palette of two colours, which are the six bytes added
    // next.
    std::vector<char> bytes = {'G', 'I', 'F', '8', '9', 'a', side[0], side[1], side[0], side[1], char(0x80), 0, 0};
    const char palette[6] = {0, 0, 0, char(0xFF), char(0xFF), char(0xFF)};
    bytes.insert(bytes.end(), palette, palette + 6);
    for (int i = 0; i < frames; ++i) {
        // At (i, 0), 1 x 1, no own palette; LZW of one pixel: clear, 0, end.
        const char frame[] = {0x2C, char(i), 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0};
        bytes.insert(bytes.end(), frame, frame + sizeof frame);
    }
    // The trailer byte that ends a GIF.
    bytes.push_back(0x3B);
    return bytes;
}

// A frame held at screen size covers 12288 x 12288, about 151 million pixels, although it takes 15
// bytes in the file. The limit therefore has to follow the decoded size and not the file's length.
TEST_F(GifAni, FramesHeldStayWithinBoundsOnAHugeScreen)
{
    const fs::path path = m_folder / "huge.gif";
    const std::vector<char> bytes = tinyFramesOnAHugeScreen(3);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    CxGIFAni player;
    // The first frame is held; the ones that would pass the bound fail the load.
    EXPECT_FALSE(player.LoadResource(path.u16string().c_str(), m_window, kFrameMessage, 1));
    EXPECT_EQ(player.GetGIFWidth(), 12288);
    // Here a load that returned false still leaves the frame it had accepted, and that frame can
    // be fetched.
    EXPECT_EQ(player.GetFrameCount(), 1);
    // Frames are handed out at the size set here, so the check below asks for a 16 x 16 image and
    // not for one of the screen's size.
    player.SetDimension(16, 16);
    EXPECT_FALSE(player.GetFrameBitmap(0).isNull());
}

} // namespace
