/*
 * Checks that CxDelayAction acts on the last value registered once its delay passes, and discards
 * each value it is given, acted on or not. Log collects the callbacks as text and lets a test wait
 * for a number of entries; the window test receives the same two steps as posted messages.
 */
#include "sdk/CxDelayAction.h"
#include "compat/win/Messages.h"
#include "compat/win/Waitable.h"
#include "sdk/MsgWaits.h"

#include "sdk/tests/support/MessageWait.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

struct Log
{
    std::mutex mutex;
    std::vector<std::string> entries;
    compat::Event changed{false, false};

    static void action(void* user, LONG value) { static_cast<Log*>(user)->add("act " + std::to_string(value)); }
    static void discard(void* user, LONG value) { static_cast<Log*>(user)->add("discard " + std::to_string(value)); }
    void add(const std::string& entry)
    {
        {
            std::lock_guard lock(mutex);
            entries.push_back(entry);
        }
        changed.set();
    }
    // Waits until the log has count entries; a copy of them.
    std::vector<std::string> waitFor(std::size_t count)
    {
        // The count is checked again after each wake, because one signal can stand for several
        // entries.
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (entries.size() >= count)
                    return entries;
            }
            compat::Waitable* objects[] = {&changed};
            compat::waitForObjects(objects, false, verdigo::test::kDeadlineMs);
        }
    }
};

TEST(CxDelayAction, OnlyTheLastOfABurstIsActedOn)
{
    Log log;
    {
        // A delay far longer than the burst: 1 and 2 are superseded, and 3 is
        // still pending when the object goes.
        CxDelayAction delay(&log, Log::action, Log::discard, 600000);
        for (LONG value : {1, 2, 3})
            EXPECT_EQ(delay.RegisterAction(value), 1);
        // 3 is missing here: its delay of 600000 ms, ten minutes, is still running.
        EXPECT_EQ(log.waitFor(2), (std::vector<std::string>{"discard 1", "discard 2"}));
    }
    EXPECT_EQ(log.entries, (std::vector<std::string>{"discard 1", "discard 2", "discard 3"}))
        << "a pending value is discarded, never acted on, at destruction";
}

TEST(CxDelayAction, ActsThenDiscardsWhenTheDelayPasses)
{
    Log log;
    // Declared after log, so it is destroyed first and its callbacks still find log alive.
    CxDelayAction delay(&log, Log::action, Log::discard, 10);
    EXPECT_EQ(delay.RegisterAction(7), 1);
    EXPECT_EQ(log.waitFor(2), (std::vector<std::string>{"act 7", "discard 7"}));
}

TEST(CxDelayAction, PostsToAWindow)
{
    std::vector<std::pair<WPARAM, LPARAM>> posts;
    HWND window = compat::createWindow(u"", u"", [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_APP)
            posts.emplace_back(wParam, lParam);
        return LRESULT{0};
    });
    {
        CxDelayAction delay(window, WM_APP, 1, 0, 50);
        delay.RegisterAction(42);
        MSG msg;
        // Posted messages reach the handler only through DispatchMessage on this thread, so the
        // test pumps until both have come or the wait runs out.
        while (posts.size() < 2 && verdigo::test::getMessageWithin(&msg) == TRUE)
            DispatchMessage(&msg);
    }
    // wParam 1 marks the action and 0 the discard, as passed to the constructor; lParam carries
    // the value.
    EXPECT_EQ(posts, (std::vector<std::pair<WPARAM, LPARAM>>{{1, 42}, {0, 42}}));
    DestroyWindow(window);
}

} // namespace
