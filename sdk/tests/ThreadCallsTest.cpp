/*
 * Checks calls made on other threads, calls with an argument list built at run time, and waits
 * that keep the caller's windows alive. The wait tests are built so that the other side can finish
 * only if the waiting thread handles its messages meanwhile; a plain blocking wait would run into
 * the deadline. Two tests start a peer program and find its window before exchanging messages with
 * it. Window handlers capture test locals by reference, so each window is destroyed at the end of
 * its test.
 */
#include "sdk/ThreadCalls.h"
#include "compat/win/Messages.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "compat/win/Waitable.h"
#include "sdk/CxPtrList.h"
#include "sdk/ModalProcess.h"
#include "sdk/MsgWaits.h"
#include "sdk/tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

namespace {

TEST(ThreadCalls, LowerPriority)
{
    // One step down the ladder 15, 2, 1, 0, -1, -2, -15. Values between two steps drop to a lower
    // step, as 14 gives 1, and -15 and -16 stay as they are.
    const std::pair<int, int> cases[]
        = {{15, 2}, {31, 2}, {14, 1}, {2, 1}, {1, 0}, {0, -1}, {-1, -2}, {-2, -15}, {-15, -15}, {-16, -16}};
    for (auto [priority, lower] : cases) {
        SCOPED_TRACE(priority);
        EXPECT_EQ(GetLowerPriority(priority), lower);
    }
    // Without an argument the calling thread's own priority is used. A separate thread is lowered
    // so that the test thread keeps its priority.
    compat::Thread t([] {
        compat::setCurrentThreadPriority(-2);
        EXPECT_EQ(GetLowerPriority(), -15);
    });
}

std::atomic<LONG> g_called{0};
compat::Event* g_release = nullptr;

TEST(ThreadCalls, FunctionOnAThreadOfItsOwn)
{
    g_called = 0;
    // The endless wait returns only when the function has ended, so the value can be read at once.
    EXPECT_EQ(ThreadFunCall([](LONG value) { g_called = value; }, 17, 0, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(g_called.load(), 17);

    std::unique_ptr<compat::Thread> thread;
    // With a zero wait the call does not wait for the function. The thread is handed to the
    // caller, who has to join it before reading the result.
    EXPECT_EQ(ThreadFunCall([](LONG value) { g_called = value; }, 18, 5, 0, &thread), 0u);
    ASSERT_TRUE(thread);
    thread->join();
    EXPECT_EQ(g_called.load(), 18);

    // Time runs out: the function is left to finish, not killed. The same
    // for a thread started without waiting and without an owner.
    static compat::Event release(true, false);
    // Static, like the event, because the threads may still use both if the test returns before
    // they end.
    static std::atomic<int> finished{0};
    g_release = &release;
    auto blocked = [](LONG value) {
        compat::Waitable* objects[] = {g_release};
        compat::waitForObjects(objects, false, verdigo::test::kDeadlineMs);
        g_called = value;
        // Counted last, so a count of 2 means both threads are done with the event and with
        // g_called.
        ++finished;
    };
    EXPECT_EQ(ThreadFunCall(blocked, 19, 0, 0), 0u);
    // The event is still unset, so 20 ms cannot be enough for the function to end.
    const DWORD timedOut = ThreadFunCall(blocked, 20, 0, 20);
    EXPECT_TRUE(timedOut == WAIT_TIMEOUT || timedOut == 1) << timedOut;
    // One set has to release both waiting threads, so the event must stay set.
    release.set();
    EXPECT_TRUE(verdigo::test::waitUntil([] { return finished == 2; }));
}

std::vector<DWORD> g_arguments;

DWORD recordTwo(DWORD a, DWORD b)
{
    // The order is recorded because the sum of 30 would be the same either way round.
    g_arguments = {a, b};
    return a + b;
}

TEST(ThreadCalls, CallWithARunTimeArgumentList)
{
    CxPtrList list;
    // The list's pointers carry the argument values themselves and are not addresses.
    list.AddTail(reinterpret_cast<void*>(std::uintptr_t{10}));
    list.AddTail(reinterpret_cast<void*>(std::uintptr_t{20}));
    EXPECT_EQ(CallDLLFunction(reinterpret_cast<void*>(&recordTwo), &list), 30u);
    EXPECT_EQ(g_arguments, (std::vector<DWORD>{20, 10})) << "the tail is the first argument";
    EXPECT_EQ(CallDLLFunction(nullptr, &list), 0u);

    // Subtraction depends on the order: tail first gives 20 - 10 = 10. The list is used again
    // here, so the earlier calls must have left it unchanged.
    EXPECT_EQ(CallDLLFunction(u"libBasaltUTestCalls.so", "TestSubtract", &list), 10u);
    CxPtrList tooMany;
    for (int i = 0; i < 11; ++i)
        tooMany.AddTail(nullptr);
    struct Case
    {
        const char* name;
        const char16_t* library;
        const char* symbol;
        CxPtrList* arguments;
    };
    // Every refusal gives 0. With this list TestSubtract would return 10, so 0 shows that it was
    // not reached in the rows that name it with a bad path.
    const Case refused[] = {
        {"library outside the program folder", u"../bin/libBasaltUTestCalls.so", "TestSubtract", &list},
        {"absolute path", u"/usr/lib/libBasaltUTestCalls.so", "TestSubtract", &list},
        {"missing library", u"libNothing.so", "TestSubtract", &list},
        {"missing export", u"libBasaltUTestCalls.so", "NoSuchFunction", &list},
        {"more than ten arguments", u"libBasaltUTestCalls.so", "TestSubtract", &tooMany},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CallDLLFunction(c.library, c.symbol, c.arguments), 0u);
    }
}

TEST(ThreadCalls, WaitsPumpMessages)
{
    // The worker can only end once our window has handled its message.
    compat::Event handled(true, false);
    HWND window = compat::createWindow(u"", u"", [&](HWND, UINT message, WPARAM, LPARAM) {
        if (message == WM_APP)
            handled.set();
        return LRESULT{0};
    });
    compat::Thread worker([&] {
        PostMessage(window, WM_APP, 0, 0);
        compat::Waitable* objects[] = {&handled};
        compat::waitForObjects(objects, false, verdigo::test::kDeadlineMs);
    });
    // The handler that sets the event runs on this thread, from inside this wait.
    EXPECT_EQ(ProcMsgWaitForSingleObject(&worker, verdigo::test::kDeadlineMs), WAIT_OBJECT_0);

    EXPECT_EQ(ProcMsgWaitForSingleObject(nullptr, 0), DWORD{WAIT_TIMEOUT});
    PostMessage(window, WM_USER, 0, 0);
    // Without a handle only input or the timeout can end the wait; the message posted above does
    // so and is not used up by it.
    EXPECT_EQ(ProcMsgWaitForSingleObject(nullptr, INFINITE), WAIT_OBJECT_0) << "input ends a wait without handle";
    EXPECT_EQ(MsgSleep(0), 1) << "the message is still queued";
    ReleaseCPUTime(5);
    EXPECT_EQ(MsgSleep(0), 0);

    compat::Event first(true, false);
    compat::Event second(true, true);
    compat::Waitable* both[] = {&first, &second};
    // Waiting for any object reports the index of the one that is set, here 1. Waiting for all of
    // them times out, since the first is never set.
    EXPECT_EQ(ProcMsgWaitForMultipleObjects(2, both, 0, INFINITE), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(ProcMsgWaitForMultipleObjects(2, both, 1, 0), DWORD{WAIT_TIMEOUT});
    EXPECT_EQ(ProcMsgWaitForMultipleObjects(2, nullptr, 0, 0), DWORD{WAIT_FAILED});
    EXPECT_EQ(KeySleep(50), 0);
    DestroyWindow(window);
}

TEST(ThreadCalls, DataMessagesToAnotherProgram)
{
    // The process id keeps test runs at the same time from finding each other's window.
    const std::string title = "data-peer-" + std::to_string(compat::currentProcessId());
    auto peer = compat::Process::start("VerdigoWinPeer", {"serve", title});
    ASSERT_TRUE(peer);
    // Ends the peer on every way out, including a failed ASSERT that returns early. It holds a
    // reference, so it must be declared after the peer to be destroyed before it.
    struct Reaper
    {
        compat::Process& process;
        ~Reaper()
        {
            process.signal(SIGKILL);
            process.wait(verdigo::test::kDeadlineMs);
        }
    } reaper{*peer};
    HWND target = compat::waitForMainWindow(*peer, verdigo::test::kDeadlineMs);
    ASSERT_TRUE(target);
    std::vector<std::vector<std::uint8_t>> echoes;
    std::vector<ULONG_PTR> tags;
    compat::Event echoed(false, false);
    HWND home = compat::createWindow(u"", u"", [&](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        if (message != WM_COPYDATA)
            return 0;
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        auto* bytes = static_cast<const std::uint8_t*>(cds->lpData);
        // The bytes are copied because WM_COPYDATA data is valid only while the message is being
        // handled.
        echoes.emplace_back(bytes, bytes + cds->cbData);
        tags.push_back(cds->dwData);
        echoed.set();
        return 1;
    });
    const std::uint8_t data[] = {1, 2, 3, 4, 5};
    // The peer echoes the bytes reversed to the sender, with the tag plus one.
    EXPECT_EQ(SendDataMessage(home, target, 0x55AA, data, sizeof data), 5);
    // Takes the signal as well as testing it, so the wait after the posted message can end only
    // with the second echo.
    EXPECT_TRUE(echoed.acquire()) << "answered inside the send";
    // Posting returns before the echo is in, so the test then has to wait with a call that handles
    // messages.
    EXPECT_EQ(PostDataMessage(home, target, 0x77, data, 2), 1);
    EXPECT_EQ(ProcMsgWaitForSingleObject(&echoed, verdigo::test::kDeadlineMs), WAIT_OBJECT_0);
    ASSERT_EQ(echoes.size(), 2u);
    EXPECT_EQ(echoes[0], (std::vector<std::uint8_t>{5, 4, 3, 2, 1}));
    EXPECT_EQ(echoes[1], (std::vector<std::uint8_t>{2, 1}));
    EXPECT_EQ(tags, (std::vector<ULONG_PTR>{0x55AB, 0x78}));
    EXPECT_EQ(SendDataMessage(home, target, 1, nullptr, 3), 0) << "a size without data";

    // Closing the window lets the peer end by itself with exit code 0, before the reaper runs.
    PostMessage(target, WM_CLOSE, 0, 0);
    EXPECT_EQ(peer->wait(verdigo::test::kDeadlineMs), 0);
    DestroyWindow(home);
}

TEST(ThreadCalls, ModalProcessKeepsTheCallerPumping)
{
    const std::string title = "modal-peer-" + std::to_string(compat::currentProcessId());
    std::atomic<bool> pumped{false};
    HWND home = compat::createWindow(u"", u"", [&](HWND, UINT message, WPARAM, LPARAM) {
        if (message == WM_APP)
            pumped = true;
        return LRESULT{0};
    });
    // Another thread finds the child's window, pokes us, then closes the child.
    compat::Thread closer([&] {
        HWND child = nullptr;
        const std::u16string wanted = compat::utf8ToUtf16(title);
        // The child needs time to show its window, so the title is searched for until it turns up
        // or the helper gives up.
        if (!verdigo::test::waitUntil([&] { return (child = FindWindow(nullptr, wanted.c_str())) != nullptr; })) {
            ADD_FAILURE() << "the child's window never showed";
            return;
        }
        // SendMessage returns only after our window has handled the message. The child is closed
        // after that, so the modal call is still running when the message arrives.
        SendMessage(home, WM_APP, 0, 0);
        PostMessage(child, WM_CLOSE, 0, 0);
    });
    // Path and title are quoted so that blanks in them do not split the command line.
    const std::u16string line = u"\"" + compat::utf8ToUtf16((compat::programFolder() / "VerdigoWinPeer").string())
        + u"\" serve \"" + compat::utf8ToUtf16(title) + u"\"";
    CreateModalProcess(nullptr, line.c_str(), 0);
    // The closer uses locals of this test by reference and has to end before they do.
    closer.join();
    EXPECT_TRUE(pumped);

    // Programs that cannot start or show no window return at once.
    CreateModalProcess(nullptr, u"VerdigoWinPeer nowindow 0", 0);
    CreateModalProcess(nullptr, u"NoSuchProgram", 0);
    CreateModalProcess(nullptr, u"", 0);
    CreateModalProcess(nullptr, nullptr, 0);
    DestroyWindow(home);
}

} // namespace
