// The relay thread and the exchange: flags, deadlines, stale and wrong
// replies, dead reply windows, the link check and the connect messages.
#include "RelayFixture.h"

#include "datamodel/CmdBlkRecords.h"

#include "compat/commonry/Commonry.h"
#include "compat/testing/TaskState.h"
#include "compat/win/Paths.h"
#include "sdk/CxMsgQueue.h"
#include "sdk/tests/support/WaitUntil.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace relay;
using namespace std::chrono_literals;

namespace relaytest {
namespace {

class RelayThreadTest : public RelayFixture
{
protected:
    template<class Record>
    Record* make(int command)
    {
        auto* r = new Record;
        r->m_hReplyWnd = m_window;
        r->m_nCmd = command;
        return r;
    }
    int tempFiles() const
    {
        int count = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(compat::tempFolder(), ec))
            count += entry.path().filename().string().starts_with("TMx") ? 1 : 0;
        return count;
    }

    // Longer than any wait of these tests: a relay that waits out a slice,
    // a pause or a flag poll this long fails them.
    static constexpr std::chrono::milliseconds kLong = std::chrono::minutes(5);
    // Both of the relay's threads, its own and its flag watcher's, asleep.
    bool relayAsleep() const
    {
        const auto relay = int(m_relay->threadId());
        const auto watcher = int(m_relay->watcherThreadId());
        return relay && watcher && verdigo::test::taskIsAsleep(relay) && verdigo::test::taskIsAsleep(watcher);
    }
    // How many times they went to sleep: once for each time they woke.
    long relaySleeps() const
    {
        return verdigo::test::taskSleeps(int(m_relay->threadId()))
            + verdigo::test::taskSleeps(int(m_relay->watcherThreadId()));
    }
    // Stops the relay from another thread; false when the stop did not
    // return before the deadline.
    bool stopFromAnotherThread()
    {
        std::atomic<bool> done{false};
        std::thread stopping([&] {
            m_relay->stop();
            done = true;
        });
        const bool inTime = verdigo::test::waitUntil([&] { return done.load(); });
        stopping.join();
        return inTime;
    }
    static void setFromAnotherThread(bool terminate, int value)
    {
        std::thread([&] { (terminate ? g_bTerminateThread : g_bRestartPhone) = value; }).join();
    }
};

TEST_F(RelayThreadTest, TheFrameHearsOfTheEngineBeforeAnyRecordIsServed)
{
    m_engine->setScript([](const Request& request, CPackageBlk& reply) {
        reply = ReplyTo(request, 1, 0);
        return true;
    });
    startRelay();
    auto* record = make<CDevInfoCmdBlk>(1);
    send(record);
    ASSERT_EQ(waitFor(WM_DEVINFO_REPLY).lParam, reinterpret_cast<LPARAM>(record));
    delete record;
    ASSERT_FALSE(m_seen.empty());
    EXPECT_EQ(m_seen.front().message, WM_ENGINE_CONNECT);
    EXPECT_EQ(m_seen.front().wParam, 1u);
}

TEST_F(RelayThreadTest, RestartAndShutdownAnswer54WithNothingLeftInTheEnginesQueue)
{
    // The exchange's own deadline lies past the test's wait for the replies:
    // only the restart or the shutdown can answer them in time.
    relay::RelayTiming timing = fastTiming();
    timing.requestDeadline = 2 * verdigo::test::kDeadline;
    for (bool terminate : {false, true}) {
        SCOPED_TRACE(terminate ? "shutdown" : "restart");
        m_engine->hold(true);
        startRelay(timing);
        ASSERT_NE(waitFor(WM_ENGINE_CONNECT).window, nullptr);
        // One in the middle of its exchange, one waiting behind it; the
        // application kind, too, is answered at once.
        auto* busy = make<CLogoCmdBlk>(3);
        auto* waiting = make<CAppMgrCmdBlk>(3);
        send(busy);
        ASSERT_TRUE(verdigo::test::waitUntil([&] { return m_engine->commands().GetMessageCount(u"LOGO_VD") == 1; }));
        send(waiting);
        (terminate ? g_bTerminateThread : g_bRestartPhone) = 1;
        const Posted first = waitFor(WM_LOGO_REPLY);
        const Posted second = waitFor(WM_APPMGR_REPLY);
        ASSERT_EQ(first.lParam, reinterpret_cast<LPARAM>(busy));
        ASSERT_EQ(second.lParam, reinterpret_cast<LPARAM>(waiting));
        EXPECT_EQ(busy->m_nResult, 0);
        EXPECT_EQ(busy->m_nLastError, 54);
        EXPECT_EQ(waiting->m_nResult, 0);
        EXPECT_EQ(waiting->m_nLastError, 54);
        EXPECT_EQ(m_engine->commands().GetMessageCount(nullptr), 0);
        EXPECT_TRUE(m_engine->requests().empty());
        EXPECT_EQ(tempFiles(), 0);
        delete busy;
        delete waiting;
        if (terminate) {
            EXPECT_NE(waitFor(WM_CLOSE).window, nullptr);
        }
        g_bTerminateThread = 0;
        g_bRestartPhone = 0;
        stopRelay();
        m_engine->hold(false);
    }
}

TEST_F(RelayThreadTest, ClosingTheFrameEndsAnExchangeInProgress)
{
    m_engine->hold(true);
    // The exchange's own deadline lies past the test's wait for the reply:
    // only the closing can answer it in time.
    relay::RelayTiming timing = fastTiming();
    timing.requestDeadline = 2 * verdigo::test::kDeadline;
    startRelay(timing);
    auto* record = make<CPbCmdBlk>(6);
    send(record);
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return m_engine->commands().GetMessageCount(u"PHONEBK_VD") == 1; }));
    // The reply reaches this thread's window while another thread waits in
    // the stop.
    std::thread stopping([this] { stopRelay(); });
    const Posted back = waitFor(WM_PBOOK_REPLY);
    stopping.join();
    EXPECT_EQ(g_pQueue, nullptr);
    ASSERT_EQ(back.lParam, reinterpret_cast<LPARAM>(record));
    EXPECT_EQ(record->m_nLastError, 54);
    EXPECT_EQ(m_engine->commands().GetMessageCount(nullptr), 0);
    delete record;
}

TEST_F(RelayThreadTest, ARequestWithoutAnswerFailsAtItsDeadlineAndLeavesNoFiles)
{
    m_engine->setScript([](const Request&, CPackageBlk&) { return false; });
    relay::RelayTiming timing = fastTiming();
    timing.requestDeadline = 500ms;
    startRelay(timing);
    auto* record = make<CLogoCmdBlk>(6);
    record->m_picture.ota.pImage = HeapBytes::copyOf("0123456789", 10);
    send(record);
    ASSERT_TRUE(m_engine->waitForRequests(1));
    EXPECT_EQ(m_engine->requests().front().size(u"@pKgbLK@teMpfILe@OTApImage@") > 0, true);
    const Posted back = waitFor(WM_LOGO_REPLY);
    ASSERT_EQ(back.lParam, reinterpret_cast<LPARAM>(record));
    EXPECT_EQ(record->m_nResult, 0);
    EXPECT_EQ(record->m_nLastError, 54);
    EXPECT_EQ(tempFiles(), 0);
    delete record;
}

// A long message, or a large file over a slow link, keeps the engine busy
// for more than a minute, within its own bounds: the relay as the host makes
// it waits for the answer instead of failing a request that succeeds.
TEST_F(RelayThreadTest, AnOperationThatTakesTheEngineOverAMinuteGetsItsAnswer)
{
    m_engine->setScript([](const Request& request, CPackageBlk& reply) {
        std::this_thread::sleep_for(65s);
        reply = ReplyTo(request, 1, 0);
        return true;
    });
    relay::RelayTiming timing = fastTiming();
    timing.requestDeadline = relay::RelayTiming{}.requestDeadline;
    startRelay(timing);
    auto* record = make<CEmsCmdBlk>(6);
    record->m_Recipient = u"5550100";
    send(record);
    const Posted back = waitFor(WM_EMS_REPLY, kLong);
    ASSERT_EQ(back.lParam, reinterpret_cast<LPARAM>(record));
    EXPECT_EQ(record->m_nResult, 1);
    EXPECT_EQ(record->m_nLastError, 0);
    EXPECT_EQ(m_engine->replies().GetMessageCount(nullptr), 0);
    delete record;
}

TEST_F(RelayThreadTest, AStaleReplyNeverReachesTheNextRequest)
{
    CPackageBlk stale = ReplyWith(u"CMDBLK_PBOOK", u"ALL", 1, 0);
    stale.Add(u"CPbCmdBlk::m_hHandle", 0xDEADu);
    m_engine->send(u"PHONEBK_VD", stale);
    m_engine->setScript([](const Request& request, CPackageBlk& reply) {
        reply = ReplyTo(request, 1, 0);
        reply.Add(u"CPbCmdBlk::m_hHandle", 0x1234u);
        return true;
    });
    startRelay();
    auto* record = make<CPbCmdBlk>(7);
    send(record);
    ASSERT_EQ(waitFor(WM_PBOOK_REPLY).lParam, reinterpret_cast<LPARAM>(record));
    EXPECT_EQ(record->m_hHandle, 0x1234u);
    EXPECT_EQ(m_engine->replies().GetMessageCount(nullptr), 0);
    delete record;
}

// The engine took a request and answers it only after the relay gave up on
// it, while the next request of that id waits behind it in its queue: the
// late answer is not the next request's, with the same routing names
// (contacts send them all as one command) or with others.
TEST_F(RelayThreadTest, AnAnswerToAnAbandonedRequestIsNotTakenForTheNextOne)
{
    relay::RelayTiming timing = fastTiming();
    timing.requestDeadline = 300ms;
    std::atomic<int> served{0};
    std::atomic<bool> release{false};
    m_engine->setScript([&](const Request& request, CPackageBlk& reply) {
        const bool first = served++ == 0;
        // Busy with the first until the test lets it go: the relay's
        // deadline passes meanwhile.
        if (first)
            verdigo::test::waitUntil([&] { return release.load(); });
        reply = ReplyTo(request, 1, first ? 11 : 22);
        return true;
    });
    const auto abandonThenAsk = [&](auto* abandoned, auto* asked, const char16_t* msgId, UINT replyMessage) {
        served = 0;
        release = false;
        startRelay(timing);
        send(abandoned);
        ASSERT_EQ(waitFor(replyMessage).lParam, reinterpret_cast<LPARAM>(abandoned));
        EXPECT_EQ(abandoned->m_nResult, 0);
        EXPECT_EQ(abandoned->m_nLastError, 54);
        send(asked);
        ASSERT_TRUE(verdigo::test::waitUntil([&] { return m_engine->commands().GetMessageCount(msgId) == 1; }));
        release = true;
        ASSERT_EQ(waitFor(replyMessage).lParam, reinterpret_cast<LPARAM>(asked));
        EXPECT_EQ(asked->m_nResult, 1);
        EXPECT_EQ(asked->m_nLastError, 22) << "the abandoned request's answer was taken";
        EXPECT_EQ(m_engine->replies().GetMessageCount(nullptr), 0);
        stopRelay();
        delete abandoned;
        delete asked;
    };
    {
        SCOPED_TRACE("contacts, the same routing names");
        abandonThenAsk(make<CPbCmdBlk>(6), make<CPbCmdBlk>(7), u"PHONEBK_VD", WM_PBOOK_REPLY);
    }
    {
        SCOPED_TRACE("pictures, another command");
        abandonThenAsk(make<CLogoCmdBlk>(5), make<CLogoCmdBlk>(3), u"LOGO_VD", WM_LOGO_REPLY);
    }
}

TEST_F(RelayThreadTest, AReplyWithTheRightIdAndAnotherCommandFails)
{
    m_engine->setScript([](const Request&, CPackageBlk& reply) {
        reply = ReplyWith(u"CMDBLK_LOGO", u"CMD_LOGO_END", 1, 0);
        reply.Add(u"szName", u"not mine");
        return true;
    });
    startRelay();
    for (bool contacts : {false, true}) {
        SCOPED_TRACE(contacts ? "contacts" : "picture");
        if (contacts) {
            m_engine->setScript([](const Request&, CPackageBlk& reply) {
                reply = ReplyWith(u"CMDBLK_PBOOK", u"READ", 1, 0);
                reply.Add(u"CPbCmdBlk::m_hHandle", 0x99u);
                return true;
            });
            auto* record = make<CPbCmdBlk>(6);
            record->m_nResult = 1;
            send(record);
            ASSERT_EQ(waitFor(WM_PBOOK_REPLY).lParam, reinterpret_cast<LPARAM>(record));
            EXPECT_EQ(record->m_nResult, 0);
            EXPECT_EQ(record->m_nLastError, 54);
            EXPECT_EQ(record->m_hHandle, 0u);
            delete record;
        } else {
            auto* record = make<CLogoCmdBlk>(3);
            send(record);
            ASSERT_EQ(waitFor(WM_LOGO_REPLY).lParam, reinterpret_cast<LPARAM>(record));
            EXPECT_EQ(record->m_nResult, 0);
            EXPECT_EQ(record->m_nLastError, 54);
            EXPECT_TRUE(record->m_picture.szName.empty());
            delete record;
        }
    }
}

TEST_F(RelayThreadTest, AReplyForAWindowThatDiedIsFreedWithoutAPost)
{
    std::atomic<bool> answered{false};
    m_engine->setScript([&](const Request& request, CPackageBlk& reply) {
        reply = ReplyTo(request, 1, 0);
        answered = true;
        return true;
    });
    m_engine->hold(true);
    startRelay();
    int posts = 0;
    HWND module = compat::createWindow(u"", u"module view", [&](HWND, UINT message, WPARAM, LPARAM) {
        posts += message == WM_DEVINFO_REPLY ? 1 : 0;
        return LRESULT(0);
    });
    auto* record = new CDevInfoCmdBlk;
    record->m_hReplyWnd = module;
    record->m_nCmd = 1;
    // A picture buffer too: LeakSanitizer sees it if the record is not freed.
    auto* picture = new CLogoCmdBlk;
    picture->m_hReplyWnd = module;
    picture->m_nCmd = 6;
    picture->m_picture.ota.pImage = HeapBytes::copyOf("abc", 3);
    send(record);
    send(picture);
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return m_engine->commands().GetMessageCount(nullptr) == 1; }));
    DestroyWindow(module);
    m_engine->hold(false);
    ASSERT_TRUE(m_engine->waitForRequests(2));
    // The relay is idle again once g_pQueue is empty and a third request came back.
    auto* probe = make<CDevInfoCmdBlk>(1);
    send(probe);
    ASSERT_EQ(waitFor(WM_DEVINFO_REPLY).lParam, reinterpret_cast<LPARAM>(probe));
    delete probe;
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(answered);
}

TEST_F(RelayThreadTest, TheRelayEndsWhenTheSystemFlagFallsButNotWhenItNeverStood)
{
    m_engine->setScript([](const Request& request, CPackageBlk& reply) {
        reply = ReplyTo(request, 1, 0);
        return true;
    });
    // Without a panel the flag never stands: the relay serves all the same.
    SetSystemExistFlag(false);
    startRelay();
    auto* record = make<CDevInfoCmdBlk>(1);
    send(record);
    ASSERT_EQ(waitFor(WM_DEVINFO_REPLY).lParam, reinterpret_cast<LPARAM>(record));
    EXPECT_EQ(record->m_nResult, 1);
    delete record;
    stopRelay();
    ASSERT_NE(waitFor(WM_CLOSE).window, nullptr);
    m_seen.clear();

    SetSystemExistFlag(true);
    startRelay();
    ASSERT_NE(waitFor(WM_ENGINE_CONNECT).window, nullptr);
    SetSystemExistFlag(false);
    EXPECT_NE(waitFor(WM_CLOSE).window, nullptr);
    EXPECT_EQ(g_pQueue, nullptr);
    EXPECT_TRUE(m_relay->closing());
}

// Qt ends the host with exit() when the display goes, and the frame never
// stops the relay: the relay and its flag watcher, which read the shared
// state, must end before exit() destroys the statics.
TEST_F(RelayThreadTest, AnExitWithoutTheFramesEndStopsTheRelayFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static CommandRelay* relay = nullptr;
            // Registered before the relay's own exit step: it runs after it.
            std::atexit([] { std::_Exit(relay && !relay->running() && relay->watcherThreadId() == 0 ? 7 : 3); });
            relay::RelayTiming timing = fastTiming();
            timing.slice = kLong;
            startRelay(timing);
            relay = m_relay.get();
            if (!verdigo::test::waitUntil([&] { return relayAsleep(); }))
                std::_Exit(2);
            std::exit(0);
        },
        testing::ExitedWithCode(7), "");
}

TEST_F(RelayThreadTest, AtRestTheRelaySleepsUntilSomethingHappens)
{
    // The short flag poll of fastTiming() stays: with its flag watcher the
    // relay must not poll at all. Its slices and pauses last past the test.
    relay::RelayTiming timing = fastTiming();
    timing.slice = kLong;
    timing.restartPause = kLong;
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "through a standing restart" : "waiting for records");
        g_bRestartPhone = restart ? 1 : 0;
        startRelay(timing);
        if (!restart)
            ASSERT_NE(waitFor(WM_ENGINE_CONNECT).window, nullptr);
        ASSERT_TRUE(verdigo::test::waitUntil([&] { return relayAsleep(); }));
        const long before = relaySleeps();
        pumpFor(1s);
        // Settling into its wait may count once; polling every 20 ms would
        // count some fifty times.
        EXPECT_LE(relaySleeps() - before, 1);
        EXPECT_TRUE(stopFromAnotherThread());
        EXPECT_NE(waitFor(WM_CLOSE).window, nullptr);
        m_relay.reset();
        m_seen.clear();
    }
}

TEST_F(RelayThreadTest, ATerminateFromAnotherThreadEndsTheRelaysWaitAtOnce)
{
    relay::RelayTiming timing = fastTiming();
    timing.slice = kLong;
    timing.restartPause = kLong;
    timing.flagPoll = kLong;
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "in a restart's pause" : "waiting for records");
        g_bRestartPhone = restart ? 1 : 0;
        startRelay(timing);
        ASSERT_TRUE(verdigo::test::waitUntil([&] { return relayAsleep(); }));
        setFromAnotherThread(true, 1);
        ASSERT_NE(waitFor(WM_CLOSE).window, nullptr);
        EXPECT_TRUE(verdigo::test::waitUntil([&] { return !m_relay->running(); }));
        g_bTerminateThread = 0;
        stopRelay();
        m_seen.clear();
    }
}

TEST_F(RelayThreadTest, ARestartFromAnotherThreadIsTakenAtOnce)
{
    relay::RelayTiming timing = fastTiming();
    timing.slice = kLong;
    timing.flagPoll = kLong;
    startRelay(timing);
    ASSERT_EQ(waitFor(WM_ENGINE_CONNECT).wParam, 1u);
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return relayAsleep(); }));
    const long before = relaySleeps();
    setFromAnotherThread(false, 1);
    // Taken: the relay's short restart pauses follow one another while the
    // flag stands (waiting for records, it would sleep on).
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return relaySleeps() >= before + 3; }));
    setFromAnotherThread(false, 0);
    // Back after the restart: the frame hears of the engine again.
    const Posted connected = waitFor(WM_ENGINE_CONNECT);
    ASSERT_NE(connected.window, nullptr);
    EXPECT_EQ(connected.wParam, 1u);
}

TEST(RelayLinkCheck, BatteryAndSignalTable)
{
    struct Row
    {
        int batteryReported, signalReported, battery, rssi;
        bool up;
    };
    const Row rows[] = {
        {0, 0, -1, -1, true}, // neither reported: always up
        {1, 0, -1, 20, false}, // battery -1: down
        {1, 0, 0, -1, true}, {1, 0, 100, -1, true}, {1, 1, 55, -1, true}, // a battery reading wins over the signal
        {1, 1, 101, -1, false}, // out of range: the signal decides
        {1, 1, 101, 3, true}, {1, 1, -2, -1, false}, {1, 0, 101, -1, true}, {0, 1, -1, -1, false}, {0, 1, -1, 0, true},
        {-5, -5, -1, -1, true}, // negative report fields count as not reported
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.batteryReported << "/" << row.signalReported << " battery "
                                        << row.battery << " rssi " << row.rssi);
        commonry::state().cap.update(
            [&](ME_CAPABILITY& cap) { cap.nBatterySupport = std::uint32_t(row.batteryReported); });
        commonry::state().cap.update(
            [&](ME_CAPABILITY& cap) { cap.nSignalSupport = std::uint32_t(row.signalReported); });
        g_nBattery = row.battery;
        g_nRSSI = row.rssi;
        EXPECT_EQ(CheckEngineLink(), row.up);
    }
    commonry::state().cap.update([&](ME_CAPABILITY& cap) { cap.nBatterySupport = 0; });
    commonry::state().cap.update([&](ME_CAPABILITY& cap) { cap.nSignalSupport = 0; });
}

TEST_F(RelayThreadTest, AnIdleRelayReportsALinkDownEverySlice)
{
    commonry::state().cap.update([&](ME_CAPABILITY& cap) { cap.nBatterySupport = 1; });
    g_nBattery = -1;
    startRelay();
    EXPECT_EQ(waitFor(WM_ENGINE_CONNECT).wParam, 1u);
    EXPECT_EQ(waitFor(WM_ENGINE_CONNECT).wParam, 0u);
    commonry::state().cap.update([&](ME_CAPABILITY& cap) { cap.nBatterySupport = 0; });
}

TEST_F(RelayThreadTest, ARefusedInsertFailsTheRecord)
{
    // Fill the engine's command queue to its capacity.
    m_engine->hold(true);
    const std::uint8_t byte = 1;
    for (int i = 0; i < 2048; ++i)
        ASSERT_GE(m_engine->commands().InsertMessage(u"FILLER", const_cast<std::uint8_t*>(&byte), 1, 0, nullptr), 0);
    // Answered at the refusal, long before the exchange's own deadline.
    relay::RelayTiming timing = fastTiming();
    timing.requestDeadline = 2 * verdigo::test::kDeadline;
    startRelay(timing);
    auto* record = make<CDevInfoCmdBlk>(1);
    send(record);
    ASSERT_EQ(waitFor(WM_DEVINFO_REPLY).lParam, reinterpret_cast<LPARAM>(record));
    EXPECT_EQ(record->m_nResult, 0);
    EXPECT_EQ(record->m_nLastError, 54);
    delete record;
}

} // namespace
} // namespace relaytest
