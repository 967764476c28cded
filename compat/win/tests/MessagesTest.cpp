/*
 * Tests message queues, windows, timers, sends and waits inside one process. A window belongs to
 * the thread that made it, so a test either drains its own queue or starts a second thread that
 * owns a window and pumps. Races between posting and destroying are run for many rounds, with
 * counters showing that nothing is lost or freed twice. The tests run one after another on the
 * same thread and therefore share its queue, so messages or windows left behind by one could
 * disturb the next.
 */
#include "compat/win/Messages.h"
#include "compat/win/Waitable.h"

#include "sdk/tests/support/MessageWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <poll.h>
#include <thread>
#include <vector>

namespace {

constexpr UINT kAsk = WM_USER + 10;
constexpr UINT kAskBack = WM_USER + 11;
// Posted to the thread, not to a window: the loop below looks for it before dispatching, so no
// window procedure sees it.
constexpr UINT kStop = WM_USER + 12;

// A thread that owns one window and pumps until kStop arrives.
class WindowThread
{
public:
    explicit WindowThread(compat::WindowProc proc)
    {
        compat::Event made(true, false);
        // The window is created inside the new thread because the creating thread owns it and must
        // pump for it. The lambda is mutable so that proc can be moved on out of its capture.
        m_thread = std::make_unique<compat::Thread>([&, proc = std::move(proc)]() mutable {
            m_window = compat::createWindow(u"TestClass", u"window thread", std::move(proc));
            made.set();
            MSG msg;
            while (verdigo::test::getMessageWithin(&msg) == TRUE) {
                if (msg.message == kStop)
                    break;
                DispatchMessage(&msg);
            }
        });
        compat::Waitable* objects[] = {&made};
        // m_window is written before the event is set, so once this wait is met window() returns
        // the finished handle.
        compat::waitForObjects(objects, false, verdigo::test::kDeadlineMs);
    }
    ~WindowThread() { stop(); }
    // The stop message goes out before the reset because the thread id comes from the thread
    // object. A second call, such as the destructor's after an explicit stop, finds m_thread null
    // and does nothing.
    void stop()
    {
        if (m_thread) {
            PostThreadMessage(m_thread->threadId(), kStop, 0, 0);
            m_thread.reset();
        }
    }
    HWND window() const { return m_window; }
    DWORD threadId() const { return m_thread ? m_thread->threadId() : 0; }

private:
    std::unique_ptr<compat::Thread> m_thread;
    HWND m_window = nullptr;
};

TEST(Messages, PostedMessagesArriveInOrderAndQuitComesLast)
{
    std::vector<UINT> seen;
    HWND window = compat::createWindow(u"", u"", [&](HWND, UINT message, WPARAM, LPARAM) {
        seen.push_back(message);
        return LRESULT{0};
    });
    ASSERT_NE(window, nullptr);
    // Posted before the others on purpose: quit must still come out after all three messages.
    PostQuitMessage(5);
    ASSERT_TRUE(PostMessage(window, WM_USER + 1, 0, 0));
    ASSERT_TRUE(PostMessage(window, WM_USER + 2, 0, 0));
    ASSERT_TRUE(PostThreadMessage(compat::currentThreadId(), WM_USER + 3, 0, 0));
    MSG msg;
    std::vector<UINT> threadMessages;
    // All is queued before: GetMessage is only called while something is
    // there, so a lost quit fails the test instead of blocking it.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE) && GetMessage(&msg, nullptr, 0, 0)) {
        // Thread messages carry no window, so the window's procedure never records them and they
        // are collected here.
        if (!msg.hwnd)
            threadMessages.push_back(msg.message);
        DispatchMessage(&msg);
    }
    // The GetMessage call that ended the loop returned 0 but still filled msg with the quit
    // message and its code.
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 5u);
    // WM_CREATE comes first because the procedure is called with it during createWindow, before
    // anything is posted.
    EXPECT_EQ(seen, (std::vector<UINT>{WM_CREATE, WM_USER + 1, WM_USER + 2}));
    EXPECT_EQ(threadMessages, std::vector<UINT>{WM_USER + 3});
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "quit is taken once";
    DestroyWindow(window);
}

TEST(Messages, PeekFiltersByRangeAndWindowAndKeepsWithoutRemove)
{
    auto proc = [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; };
    HWND a = compat::createWindow(u"", u"", proc);
    HWND b = compat::createWindow(u"", u"", proc);
    PostMessage(a, WM_USER + 1, 1, 0);
    PostMessage(b, WM_USER + 2, 2, 0);
    PostMessage(a, WM_APP + 1, 3, 0);
    MSG msg;
    // The range skips both WM_USER messages although they are older. Nothing is removed, so the
    // message with wParam 3 turns up again as the last one below.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_APP, WM_APP + 10, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    // Takes b's message from between the two for a, whose order must stay 1, then 3.
    ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 1u);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST(Messages, SendAcrossThreadsRunsOnTheOwnerThread)
{
    std::atomic<DWORD> handlerThread{0};
    WindowThread other([&](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        // The procedure also gets WM_CREATE, which is no send from another thread, so the
        // InSendMessage check must not run for it.
        if (message != kAsk)
            return 0;
        handlerThread = compat::currentThreadId();
        EXPECT_TRUE(InSendMessage());
        return lParam + 1;
    });
    EXPECT_EQ(SendMessage(other.window(), kAsk, 0, 41), 42);
    EXPECT_EQ(handlerThread.load(), other.threadId());
    EXPECT_FALSE(InSendMessage());
}

TEST(Messages, ReentrantSendCompletes)
{
    // A sends to B; B's handler sends back to A while A is blocked in its send.
    HWND a = compat::createWindow(u"", u"",
        [](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT { return message == kAskBack ? lParam * 10 : 0; });
    WindowThread b([](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message != kAsk)
            return 0;
        return SendMessage(reinterpret_cast<HWND>(wParam), kAskBack, 0, lParam) + 1;
    });
    // 7 goes to b, which sends it back to a; a answers 70 and b adds 1.
    EXPECT_EQ(SendMessage(b.window(), kAsk, reinterpret_cast<WPARAM>(a), 7), 71);
    DestroyWindow(a);
}

TEST(Messages, WindowsOfAnEndedThreadAreGone)
{
    WindowThread other([](HWND, UINT, WPARAM, LPARAM) { return LRESULT{1}; });
    HWND window = other.window();
    ASSERT_TRUE(IsWindow(window));
    other.stop();
    EXPECT_FALSE(IsWindow(window));
    // The procedure would answer 1, so 0 shows that it was not called.
    EXPECT_EQ(SendMessage(window, kAsk, 0, 0), 0);
    EXPECT_FALSE(PostMessage(window, kAsk, 0, 0));
}

TEST(Messages, SendTimeoutToAThreadThatDoesNotPump)
{
    // The events and the handle are declared before the thread that refers to them, so they are
    // destroyed after the thread object.
    compat::Event release(true, false);
    compat::Event made(true, false);
    HWND window = nullptr;
    compat::Thread busy([&] {
        window = compat::createWindow(u"", u"", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{9}; });
        made.set();
        compat::Waitable* objects[] = {&release};
        compat::waitForObjects(objects, false, verdigo::test::kDeadlineMs);
        MSG msg;
        PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); // serves the late send
    });
    compat::Waitable* objects[] = {&made};
    compat::waitForObjects(objects, false, verdigo::test::kDeadlineMs);
    DWORD_PTR result = 0;
    // The owner sits in a plain wait, which does not serve sends, so the 50 ms run out and the
    // call returns 0.
    EXPECT_EQ(SendMessageTimeout(window, kAsk, 0, 0, SMTO_NORMAL, 50, &result), 0);
    // Without this the owner thread would stay in its wait until the deadline.
    release.set();
}

TEST(Messages, RefusedRequests)
{
    HWND mine = compat::createWindow(u"", u"", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
    WindowThread other([](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
    COPYDATASTRUCT cds{1, 0, nullptr};
    EXPECT_FALSE(PostMessage(mine, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds))) << "data would be gone";
    EXPECT_FALSE(DestroyWindow(other.window())) << "only the owner thread destroys";
    EXPECT_EQ(SetTimer(other.window(), 1, 10, nullptr), 0u) << "timers need our own window";
    EXPECT_FALSE(PostThreadMessage(0xFFFFFFF0, kAsk, 0, 0));
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_TRUE(IsWindow(other.window()));
    DestroyWindow(mine);
    EXPECT_FALSE(PostMessage(mine, kAsk, 0, 0));
}

// A sender whose post succeeded hands over what the message carries: the
// window's owner must still find it after DestroyWindow, or it is lost.
TEST(Messages, EveryPostThatSucceededBeforeADestroyIsThereForTheOwner)
{
    // The race depends on timing, so one round proves little.
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        HWND window = compat::createWindow(u"", u"", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
        std::atomic<int> accepted{0};
        std::atomic<bool> stop{false};
        std::thread poster([&] {
            while (!stop.load())
                if (PostMessage(window, WM_APP + 7, 0, 0))
                    accepted.fetch_add(1);
        });
        // Makes sure the poster is running and that messages are queued before the window goes.
        while (accepted.load() < 3)
            std::this_thread::yield();
        DestroyWindow(window);
        // Peeks by the handle of a window already destroyed: accepted messages must still be there
        // for the thread that owned it.
        auto drain = [&] {
            int taken = 0;
            MSG msg;
            while (PeekMessage(&msg, window, WM_APP + 7, WM_APP + 7, PM_REMOVE))
                ++taken;
            return taken;
        };
        const int taken = drain();
        stop = true;
        poster.join();
        // The poster has ended, so anything found now was accepted after the first drain and thus
        // after the destroy.
        EXPECT_EQ(drain(), 0) << "a post succeeded after the window was gone";
        // Compared only after the join, because the poster raises its count after the post has
        // succeeded and could be between the two steps.
        EXPECT_EQ(taken, accepted.load());
    }
}

// A record that counts its own end, so a test sees each one freed exactly once.
struct CountedRecord
{
    // The record keeps only a pointer, so the counter must outlive every record, queued ones
    // included.
    explicit CountedRecord(std::atomic<int>* freed)
        : freed(freed)
    { }
    ~CountedRecord() { freed->fetch_add(1); }
    // A copy would count a second end for the same record, so copying is ruled out.
    CountedRecord(const CountedRecord&) = delete;
    CountedRecord& operator=(const CountedRecord&) = delete;
    std::atomic<int>* freed;
};

constexpr UINT kRecord = WM_APP + 8;

// Bounded: a poster may keep the queue full.
void dispatchSome()
{
    MSG msg;
    for (int i = 0; i < 1000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
        DispatchMessage(&msg);
}

TEST(Messages, OwnedRecordsRacingADestroyAreEachTakenOrFreedOnce)
{
    // Under LeakSanitizer a record that nobody frees fails the program; the
    // counts catch one freed twice or handed to the window after its end.
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        std::atomic<int> made{0};
        std::atomic<int> freed{0};
        // Plain variables are enough here: the window procedure runs on this thread, from its own
        // dispatch calls.
        int handled = 0;
        bool destroyed = false;
        HWND window = compat::createWindow(u"", u"", [&](HWND, UINT message, WPARAM, LPARAM lParam) {
            if (message == kRecord) {
                EXPECT_FALSE(destroyed) << "a record reached a destroyed window";
                // Takes ownership back from lParam; the record is freed at the end of this block,
                // which raises the freed count.
                auto record = compat::adoptPosted<CountedRecord>(lParam);
                ++handled;
            }
            return LRESULT{0};
        });
        std::atomic<bool> stop{false};
        std::thread poster([&] {
            while (!stop.load()) {
                // Counted before the post, whether or not it is accepted: a refused record is
                // freed too, so made and freed must agree at the end.
                made.fetch_add(1);
                compat::postOwned(window, kRecord, 0, std::make_unique<CountedRecord>(&freed));
            }
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The time limit lets a failure to deliver end in the check below instead of an endless
        // loop.
        while (handled < 3 && std::chrono::steady_clock::now() < deadline)
            dispatchSome();
        // Half the rounds leave records queued, half also hold one taken
        // from the queue but not yet dispatched.
        MSG held{};
        // In odd rounds the record has left the queue, so destroying the window cannot find it
        // there.
        const bool holding = round % 2 == 1 && PeekMessage(&held, window, kRecord, kRecord, PM_REMOVE);
        DestroyWindow(window);
        destroyed = true;
        // The window is gone, so this dispatch must free the record without calling the procedure,
        // which would fail on the destroyed flag.
        if (holding)
            DispatchMessage(&held);
        dispatchSome();
        stop = true;
        poster.join();
        // The earlier call ran while posts could still arrive; this one follows the join, so
        // nothing can be queued after it.
        dispatchSome();
        EXPECT_GE(handled, 3);
        EXPECT_EQ(freed.load(), made.load());
    }
}

TEST(Messages, OwnedRecordsAreFreedWhenNobodyCanTakeThem)
{
    // The count rises through the whole test: three refused posts give 3, the discard 4, the
    // adopted record 5, the ended thread 6 and a last refused post 7.
    std::atomic<int> freed{0};
    // Refused posts: no window, a copy-data number, a window that is gone.
    EXPECT_FALSE(compat::postOwned(nullptr, kRecord, 0, std::make_unique<CountedRecord>(&freed)));
    HWND window = compat::createWindow(u"", u"", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
    // PostMessage refuses this number because its data would not outlive the call; the owned form
    // must free the record as well.
    EXPECT_FALSE(compat::postOwned(window, WM_COPYDATA, 0, std::make_unique<CountedRecord>(&freed)));
    DestroyWindow(window);
    EXPECT_FALSE(compat::postOwned(window, kRecord, 0, std::make_unique<CountedRecord>(&freed)));
    EXPECT_EQ(freed.load(), 3);

    // Discarded on purpose: only that number goes, the rest stays.
    window = compat::createWindow(u"", u"", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
    EXPECT_TRUE(compat::postOwned(window, kRecord, 0, std::make_unique<CountedRecord>(&freed)));
    EXPECT_TRUE(compat::postOwned(window, kRecord + 1, 0, std::make_unique<CountedRecord>(&freed)));
    // Frees the first record only; the one posted as kRecord + 1 must still be found below.
    compat::discardPostedMessages(window, kRecord);
    EXPECT_EQ(freed.load(), 4);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, kRecord + 1);
    // Taken by a peek and handled by its taker: the queue frees nothing.
    compat::adoptPosted<CountedRecord>(msg.lParam).reset();
    EXPECT_FALSE(PeekMessage(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(freed.load(), 5);
    DestroyWindow(window);

    // Queued for a window whose thread ends.
    std::atomic<bool> ready{false};
    std::atomic<bool> posted{false};
    HWND threadWindow = nullptr;
    std::thread owner([&] {
        threadWindow = compat::createWindow(u"", u"", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
        ready = true;
        // The owner never pumps, so the record is still queued when the thread ends and has to be
        // freed then.
        while (!posted.load())
            std::this_thread::yield();
    });
    // threadWindow is no atomic; it may be read only after ready is seen, because the owner writes
    // it first.
    while (!ready.load())
        std::this_thread::yield();
    EXPECT_TRUE(compat::postOwned(threadWindow, kRecord, 0, std::make_unique<CountedRecord>(&freed)));
    posted = true;
    owner.join();
    EXPECT_EQ(freed.load(), 6);
    EXPECT_FALSE(compat::postOwned(threadWindow, kRecord, 0, std::make_unique<CountedRecord>(&freed)));
    EXPECT_EQ(freed.load(), 7);
}

TEST(Messages, DestroyTellsTheWindow)
{
    std::vector<UINT> seen;
    HWND window = compat::createWindow(u"", u"", [&](HWND w, UINT message, WPARAM wp, LPARAM lp) {
        seen.push_back(message);
        // The default procedure turns WM_CLOSE into a destroy, which is why WM_DESTROY follows in
        // the list.
        return DefWindowProc(w, message, wp, lp);
    });
    SendMessage(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(seen, (std::vector<UINT>{WM_CREATE, WM_CLOSE, WM_DESTROY}));
}

TEST(Messages, FindWindowByTitleAndClass)
{
    auto proc = [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; };
    HWND first = compat::createWindow(u"FindClassA", u"Find me", proc);
    HWND second = compat::createWindow(u"FindClassB", u"Find me", proc);
    HWND child = compat::createWindow(u"FindClassC", u"Only a child", proc, first);
    struct Case
    {
        const char16_t* className;
        const char16_t* title;
        HWND expected;
    };
    // A null class or title matches anything. Both top-level windows fit the first row and the one
    // made first wins; the last row shows that child windows are not searched.
    const Case cases[] = {
        {nullptr, u"Find me", first},
        {u"FindClassB", nullptr, second},
        {u"FindClassB", u"Find me", second},
        {u"FindClassA", u"Other", nullptr},
        {nullptr, u"Only a child", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title ? "title given" : "class only");
        EXPECT_EQ(FindWindow(c.className, c.title), c.expected);
    }
    char16_t buffer[5];
    // The size includes the terminator, so five places hold four letters and the title is cut to
    // Find.
    EXPECT_EQ(GetWindowText(first, buffer, 5), 4);
    EXPECT_EQ(std::u16string(buffer), u"Find");
    ASSERT_TRUE(SetWindowText(second, u"Renamed"));
    EXPECT_EQ(FindWindow(nullptr, u"Renamed"), second);
    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(first, &pid), compat::currentThreadId());
    EXPECT_EQ(pid, compat::currentProcessId());
    for (HWND w : {child, first, second})
        DestroyWindow(w);
    EXPECT_EQ(FindWindow(nullptr, u"Find me"), nullptr);
}

TEST(Messages, TimersTickUntilKilled)
{
    std::vector<UINT_PTR> ticks;
    HWND window = compat::createWindow(u"", u"", [&](HWND, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_TIMER)
            ticks.push_back(wParam);
        return LRESULT{0};
    });
    ASSERT_EQ(SetTimer(window, 7, 10, nullptr), 1u);
    MSG msg;
    // Each tick arrives as a message whose wParam is the timer's id, here 7.
    while (ticks.size() < 3 && verdigo::test::getMessageWithin(&msg) == TRUE)
        DispatchMessage(&msg);
    EXPECT_EQ(ticks, (std::vector<UINT_PTR>{7, 7, 7}));
    EXPECT_TRUE(KillTimer(window, 7));
    // The first call already removed the timer, so there is nothing left to kill.
    EXPECT_FALSE(KillTimer(window, 7));

    // A posted message goes before a due timer.
    static std::atomic<int> procTicks{0};
    // Without a window the id passed in is not used; the returned one is needed to kill the timer.
    const UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++procTicks; });
    ASSERT_NE(id, 0u);
    while (procTicks == 0 && verdigo::test::getMessageWithin(&msg) == TRUE)
        DispatchMessage(&msg);
    ASSERT_NE(procTicks, 0);
    // The 10 ms timer is still running and may be due again by now, yet the posted message must be
    // the one returned.
    PostMessage(window, WM_USER, 0, 0);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_TRUE(KillTimer(nullptr, id));
    DestroyWindow(window);
    EXPECT_FALSE(KillTimer(window, 7));
}

TEST(Messages, OutsideLoopIsWokenAndDrains)
{
    std::atomic<int> wakes{0};
    HWND window = compat::createWindow(u"", u"", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
    compat::setThreadWakeCallback([&] { ++wakes; });
    const int fd = compat::threadMessageFd();
    MSG msg;
    // Empties the queue first, so the poll below reports the new post and not something older.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) { }
    compat::Thread poster([&] { PostMessage(window, WM_USER, 0, 0); });
    poster.join();
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, -1), 1);
    EXPECT_GE(wakes.load(), 1);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    // A zero timeout only asks for the present state: with the queue empty the descriptor must no
    // longer be readable.
    EXPECT_EQ(poll(&p, 1, 0), 0) << "drained";
    // The callback refers to the local counter, so it must be removed before the test returns.
    compat::setThreadWakeCallback(nullptr);
    DestroyWindow(window);
}

TEST(Waits, ObjectsAndInput)
{
    // The first argument selects manual reset and the second the starting state.
    compat::Event manual(true, false);
    compat::Event automatic(false, false);
    compat::Waitable* both[] = {&manual, &automatic};
    EXPECT_EQ(compat::waitForObjects(both, false, 0), DWORD{WAIT_TIMEOUT});
    automatic.set();
    // The result carries the index of the object that was set, here 1, and this wait also resets
    // the automatic event.
    EXPECT_EQ(compat::waitForObjects(both, false, INFINITE), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(compat::waitForObjects(both, false, 0), DWORD{WAIT_TIMEOUT}) << "auto-reset";
    manual.set();
    EXPECT_EQ(compat::waitForObjects(both, true, 0), DWORD{WAIT_TIMEOUT}) << "not all set";
    automatic.set();
    // Waiting for all succeeds only now that both are set, and it resets just the automatic one.
    EXPECT_EQ(compat::waitForObjects(both, true, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(manual.isSignalled());
    EXPECT_FALSE(automatic.isSignalled());
    compat::Waitable* none[] = {nullptr};
    EXPECT_EQ(compat::waitForObjects(none, false, 0), DWORD{WAIT_FAILED});

    manual.reset();
    compat::Waitable* one[] = {&manual};
    compat::Thread poster([] {});
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "makes our queue, as on Win32";
    const DWORD self = compat::currentThreadId();
    compat::Thread sender([self] { PostThreadMessage(self, WM_USER, 0, 0); });
    sender.join();
    // With one object in the list, WAIT_OBJECT_0 + 1 is the value after the last index and means
    // that input is queued.
    EXPECT_EQ(compat::msgWaitForObjects(one, false, INFINITE), WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "the wait takes nothing";
    compat::Waitable* thread[] = {&poster};
    EXPECT_EQ(compat::msgWaitForObjects(thread, false, INFINITE), WAIT_OBJECT_0) << "a thread's end";
}

TEST(Waits, PriorityIsRemembered)
{
    for (int priority : {-15, -2, 0, 2}) {
        SCOPED_TRACE(priority);
        // Each value is set and read on a thread of its own, so the test thread's priority is left
        // alone.
        compat::Thread t([priority] {
            compat::setCurrentThreadPriority(priority);
            EXPECT_EQ(compat::currentThreadPriority(), priority);
        });
    }
}

} // namespace

namespace {

TEST(Waits, WaitingForAThreadThatSendsToUsDoesNotDeadlock)
{
    HWND mine = compat::createWindow(u"", u"",
        [](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT { return message == kAsk ? lParam + 1 : 0; });
    PostMessage(mine, WM_USER, 0, 0);
    LRESULT answer = 0;
    // The worker's send can finish only if this thread runs the procedure, while this thread waits
    // for the worker to end. A wait that did not serve sends would leave both stuck.
    compat::Thread worker([&] { answer = SendMessage(mine, kAsk, 0, 1); });
    compat::Waitable* objects[] = {&worker};
    EXPECT_EQ(compat::waitForObjectsServingSends(objects, false, INFINITE), WAIT_OBJECT_0);
    // answer is no atomic; it is read only after the wait has seen the worker's end.
    EXPECT_EQ(answer, 2);
    MSG msg;
    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "posted messages stay queued";
    EXPECT_EQ(msg.message, WM_USER);
    DestroyWindow(mine);
}

} // namespace
