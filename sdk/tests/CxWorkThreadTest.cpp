/*
 * Runs CxWorkThread in its two modes, on a thread of its own and through a window on the opening
 * thread, and checks which commands reach the handlers and in what order. Callbacks get the
 * Journal as their user pointer and record there what they saw, while Counter overrides OnProcess
 * instead. The expected lists begin with the open command and end with the close one, because the
 * worker runs these itself around whatever was posted. The final lists are compared after Close or
 * a join, since the checks rely on the handlers having ended by then.
 */
#include "sdk/CxWorkThread.h"
#include "compat/win/Messages.h"
#include "compat/win/Waitable.h"
#include "sdk/CxMsgQueue.h"
#include "sdk/tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What the handlers saw, in order, with the thread each ran on.
struct Journal
{
    // Guards the vectors, which a worker may fill while a test polls them. The tick count is
    // atomic and is changed without this lock.
    std::mutex mutex;
    std::vector<std::string> commands;
    std::vector<std::string> events;
    std::vector<DWORD> commandThreads;
    std::atomic<int> ticks{0};
    compat::Event ticked{true, false};

    static void onCommand(void* user, _CX_THREAD_COMMAND_* command)
    {
        auto* j = static_cast<Journal*>(user);
        std::lock_guard lock(j->mutex);
        j->commands.push_back(std::to_string(command->nCommand));
        j->commandThreads.push_back(compat::currentThreadId());
    }
    static void onEvent(void* user, _CX_THREAD_EVENT_* event)
    {
        auto* j = static_cast<Journal*>(user);
        std::lock_guard lock(j->mutex);
        j->events.push_back(std::to_string(event->nCommand) + ":" + std::to_string(event->nPhase));
        EXPECT_GE(event->time.wYear, 2020);
    }
    static void onTimer(void* user)
    {
        auto* j = static_cast<Journal*>(user);
        // Signals from the third tick on, so a waiter that wakes knows the count is at least 3.
        if (++j->ticks >= 3)
            j->ticked.set();
    }
};

TEST(CxWorkThread, ThreadModeRunsCommandsInOrderWithEvents)
{
    // Declared before the worker so that it is destroyed after it: the callbacks reach it through
    // a raw pointer.
    Journal journal;
    CxWorkThread worker(&journal, Journal::onCommand, Journal::onEvent, Journal::onTimer);
    ASSERT_EQ(worker.OpenThread(nullptr, 1, 0), 1);
    EXPECT_EQ(worker.OpenThread(nullptr, 1, 0), 0) << "already open";
    EXPECT_EQ(worker.OpenWindow(0), 0) << "already open";
    int data = 0;
    for (DWORD command : {5u, 0u, 3u})
        worker.PostCommand(command, &data, 0);
    worker.Close();
    worker.PostCommand(9, nullptr, 0); // closed: dropped

    EXPECT_EQ(journal.commands, (std::vector<std::string>{"1", "5", "0", "3", "2"}));
    // A posted command reports phase 1 and then phase 0, as in 5:1 and 5:0, while open (1) and
    // close (2) report phase 0 alone.
    EXPECT_EQ(journal.events, (std::vector<std::string>{"1:0", "5:1", "5:0", "0:1", "0:0", "3:1", "3:0", "2:0"}));
    for (DWORD thread : journal.commandThreads)
        EXPECT_NE(thread, compat::currentThreadId());

    // It opens again after Close, here without an event thread.
    journal.commands.clear();
    journal.events.clear();
    auto* queue = new CxMsgQueue(16, 0); // the object owns it from here
    // onEvent is still registered, so the empty event list below shows that a worker opened this
    // way reports nothing to it.
    ASSERT_EQ(worker.OpenThread(queue, 0, -2), 1);
    worker.PostCommand(7, nullptr, 0);
    worker.Close();
    EXPECT_EQ(journal.commands, (std::vector<std::string>{"1", "7", "2"}));
    EXPECT_TRUE(journal.events.empty());
}

TEST(CxWorkThread, IntervalRunsATimerUntilClose)
{
    Journal journal;
    CxWorkThread worker(&journal, Journal::onCommand, nullptr, Journal::onTimer);
    ASSERT_EQ(worker.OpenThread(nullptr, 0, 0), 1);
    worker.PostCommand(10, nullptr, 10);
    compat::Waitable* ticked[] = {&journal.ticked};
    EXPECT_EQ(compat::waitForObjects(ticked, false, verdigo::test::kDeadlineMs), WAIT_OBJECT_0);
    worker.PostCommand(11, nullptr, 10); // the same period keeps the timer
    worker.Close();
    // Read after Close so that it is the final count. Ticks can still arrive between the event and
    // Close, hence the lower bound instead of exactly 3.
    const int afterClose = journal.ticks;
    EXPECT_GE(afterClose, 3);

    // A second worker on the same period ticks five times: the first one's
    // timer, had it outlived Close, would have ticked in that time too.
    Journal witness;
    CxWorkThread other(&witness, Journal::onCommand, nullptr, Journal::onTimer);
    ASSERT_EQ(other.OpenThread(nullptr, 0, 0), 1);
    other.PostCommand(12, nullptr, 10);
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return witness.ticks >= 5; }));
    other.Close();
    EXPECT_EQ(journal.ticks, afterClose) << "the timer thread ended with the worker";
}

TEST(CxWorkThread, SuspendDoesNotNestAndASuspendedWorkerStillCloses)
{
    Journal journal;
    CxWorkThread worker(&journal, Journal::onCommand, nullptr, nullptr);
    ASSERT_EQ(worker.OpenThread(nullptr, 0, 0), 1);
    worker.SuspendThread();
    worker.SuspendThread(); // does not nest
    worker.PostCommand(4, nullptr, 0);
    worker.ResumeThread(); // one resume undoes both
    // Waits until open and 4 have run before suspending again. Without this wait, the resume
    // inside Close could run 4 and hide a suspend count that had nested.
    ASSERT_TRUE(verdigo::test::waitUntil([&] {
        std::lock_guard lock(journal.mutex);
        return journal.commands.size() >= 2;
    }));
    worker.SuspendThread();
    worker.PostCommand(5, nullptr, 0);
    // Close resumes the worker, which runs what was posted, then the close.
    worker.Close();
    // Taken only after Close: onCommand needs this mutex, so holding it earlier would block the
    // worker on the commands it still has to run.
    std::lock_guard lock(journal.mutex);
    EXPECT_EQ(journal.commands, (std::vector<std::string>{"1", "4", "5", "2"}));
}

TEST(CxWorkThread, CloseServesAWorkerThatSendsToTheClosingThread)
{
    static HWND s_home = nullptr;
    s_home = compat::createWindow(u"", u"", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{5}; });
    static std::atomic<LRESULT> s_answer{0};
    CxWorkThread worker(
        nullptr,
        [](void*, _CX_THREAD_COMMAND_* command) {
            // The window belongs to the test thread, which is inside Close by now. SendMessage
            // blocks until that thread handles the message, so Close has to serve sent messages
            // while it waits, or the two would wait for each other. The 5 expected below is what
            // the window procedure returns.
            if (command->nCommand == CX_THREAD_CLOSE)
                s_answer = SendMessage(s_home, WM_USER, 0, 0);
        },
        nullptr, nullptr);
    ASSERT_EQ(worker.OpenThread(nullptr, 0, 0), 1);
    worker.Close();
    EXPECT_EQ(s_answer.load(), 5);
    DestroyWindow(s_home);
}

// Overrides the handlers instead of passing callbacks.
class Counter : public CxWorkThread
{
public:
    // Closes here and not in the base destructor: once this destructor is done, the vector is gone
    // and OnProcess no longer dispatches to this class. A test may have closed the worker already,
    // so a second Close must do no harm.
    ~Counter() override { Close(); }
    std::vector<DWORD> seen;

protected:
    void OnProcess(_CX_THREAD_COMMAND_* command) override { seen.push_back(command->nCommand); }
};

TEST(CxWorkThread, WindowModeRunsOnTheOpeningThread)
{
    Counter counter;
    ASSERT_EQ(counter.OpenWindow(0), 1);
    EXPECT_EQ(counter.OpenWindow(0), 0);
    EXPECT_EQ(counter.seen, std::vector<DWORD>{CX_THREAD_OPEN}) << "open ran while OpenWindow pumped";
    char16_t title[32];
    GetWindowText(counter.GetWindow(), title, 32);
    EXPECT_EQ(std::u16string(title).size(), 17u) << "thread id and object, in hex";

    compat::Thread poster([&] {
        counter.PostCommand(20, nullptr, 0);
        counter.PostCommand(21, nullptr, 0);
    });
    // Joined first, so 20 and 21 are queued before 22. Nothing pumps messages on this thread until
    // Close, so all three are still waiting then.
    poster.join();
    counter.PostCommand(22, nullptr, 0);
    HWND window = counter.GetWindow();
    // Close runs what was posted, then the close, here and now.
    counter.Close();
    EXPECT_EQ(counter.seen, (std::vector<DWORD>{CX_THREAD_OPEN, 20, 21, 22, CX_THREAD_CLOSE}));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(STOP_MSG_DISPATCH(compat::currentThreadId()), 0) << "a closed worker is not reached";
    MSG msg;
    // A WM_QUIT left in this thread's queue would end the next message loop run on it.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "no quit posted";
}

TEST(CxWorkThread, StopMessageDispatchClosesAThreadsWorkers)
{
    Counter a;
    Counter b;
    compat::Event opened(true, false);
    compat::Thread host([&] {
        a.OpenWindow(0);
        b.OpenWindow(0);
        // Set only after both windows are open, so the test posts 30 and stops the host when there
        // are workers to reach.
        opened.set();
        WAIT_MSG_DISPATCH();
    });
    compat::Waitable* objects[] = {&opened};
    compat::waitForObjects(objects, false, verdigo::test::kDeadlineMs);
    a.PostCommand(30, nullptr, 0);
    // The result is 1 although two workers close, so it is not a count of them.
    EXPECT_EQ(STOP_MSG_DISPATCH(host.threadId()), 1);
    host.join(); // the loop ended on WM_QUIT
    EXPECT_EQ(a.seen, (std::vector<DWORD>{CX_THREAD_OPEN, 30, CX_THREAD_CLOSE}));
    EXPECT_EQ(b.seen, (std::vector<DWORD>{CX_THREAD_OPEN, CX_THREAD_CLOSE}));
    EXPECT_EQ(STOP_MSG_DISPATCH(host.threadId()), 0);
}

} // namespace
