/*
 * These tests check the runtime's log output, its hidden window, its queued notifications and the
 * assignment of Initializer. The log tests swap in a temporary file and a capturing debugger sink,
 * both shared by the process, and put the former file back before they close their own. The
 * notification test posts to its own thread and pumps messages until a marker of its own arrives.
 */
#include "media/Plexum/Runtime.h"
#include "media/Plexum/RuntimeInternal.h"

#include "compat/win/Messages.h"
#include "sdk/tests/support/MessageWait.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace Plexum {
namespace {

// The sink holds this object's address, so the destructor puts an empty sink in its place before
// the lines go away.
struct DebugCapture
{
    std::vector<std::string> lines;
    DebugCapture()
    {
        detail::setDebugOutputSink([this](const char* text) { lines.emplace_back(text); });
    }
    ~DebugCapture() { detail::setDebugOutputSink({}); }
};

TEST(PlexumRuntime, LogGoesToTheFileAndTheDebuggerOutput)
{
    DebugCapture capture;
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    FILE* before = SetDebugFile(file);
    Log("[PlayerBase] Play error: 0x%08X\n", 0x80004005u);
    // From here the file is detached, so the second Log reaches only the sink: one line in the
    // file, two captured.
    EXPECT_EQ(SetDebugFile(nullptr), file);
    Log("after %d\n", 2);
    SetDebugFile(before);

    // Reading after writing on one stream needs a repositioning in between, and the text starts at
    // offset 0.
    std::rewind(file);
    char text[128] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    EXPECT_EQ(std::string(text, got), "[PlayerBase] Play error: 0x80004005\n");
    ASSERT_EQ(capture.lines.size(), 2u);
    EXPECT_EQ(capture.lines[0], "[PlayerBase] Play error: 0x80004005\n");
    EXPECT_EQ(capture.lines[1], "after 2\n");
}

TEST(PlexumRuntime, LongLinesAreCutAtTheBufferNotWrittenPastIt)
{
    DebugCapture capture;
    const std::string longText(10000, 'x');
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    FILE* before = SetDebugFile(file);
    Log("%s|end", longText.c_str());
    SetDebugFile(before);
    // The file gets the whole line; the debugger copy is cut at 4095 bytes.
    EXPECT_EQ(std::ftell(file), 10004);
    std::fclose(file);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0], std::string(4095, 'x'));

    char small[8];
    // formatBounded takes a va_list, so this variadic wrapper builds one for each call.
    auto format = [&](const char* f, ...) {
        va_list args;
        va_start(args, f);
        const std::size_t n = detail::formatBounded(small, sizeof small, f, args);
        va_end(args);
        return n;
    };
    // Eight bytes hold seven characters and the terminator; the result counts what was stored, not
    // the 12 characters asked for.
    EXPECT_EQ(format("%s", "abcdefghijkl"), 7u);
    EXPECT_STREQ(small, "abcdefg");
    EXPECT_EQ(format("%d", 42), 2u);
    EXPECT_STREQ(small, "42");
}

TEST(PlexumRuntime, TheHiddenWindowIsNoTopLevelWindow)
{
    ASSERT_NE(detail::messageWindow(), nullptr);
    EXPECT_TRUE(IsWindow(detail::messageWindow()));
    EXPECT_EQ(FindWindow(u"Plexum.VX", nullptr), nullptr);
    EXPECT_EQ(FindWindow(nullptr, u"Plexum"), nullptr);
}

TEST(PlexumRuntime, NotificationsReachTheirRecordOnTheLoadingThreadAndGoneOnesAreDropped)
{
    struct Seen
    {
        int calls = 0;
    } seen;
    detail::NotifyRecord* live = detail::newNotifyRecord();
    live->function = [](void* p) { ++static_cast<Seen*>(p)->calls; };
    live->pointer = &seen;
    detail::NotifyRecord* gone = detail::newNotifyRecord();
    gone->function = [](void*) { ADD_FAILURE() << "a gone record was called"; };

    ASSERT_TRUE(detail::postNotify(gone));
    // The queued message still refers to this record, so handling it must find the record gone and
    // skip its function.
    detail::deleteNotifyRecord(gone); // its player went while the post was queued
    ASSERT_TRUE(detail::postNotify(live));
    // A marker after both, so the wait ends once they were handled.
    const UINT kMarker = WM_USER + 1;
    ASSERT_TRUE(PostThreadMessage(compat::currentThreadId(), kMarker, 0, 0));
    MSG msg;
    for (;;) {
        ASSERT_EQ(verdigo::test::getMessageWithin(&msg), TRUE);
        // Thread messages carry no window, so a window message with the same number does not end
        // the loop.
        if (msg.hwnd == nullptr && msg.message == kMarker)
            break;
        DispatchMessage(&msg);
    }
    EXPECT_EQ(seen.calls, 1);
    EXPECT_FALSE(detail::isRegistered(gone));
    // The record points at the local counter, so it is removed before that goes out of scope.
    detail::deleteNotifyRecord(live);
}

TEST(PlexumRuntime, InitializerAssignmentKeepsTheTarget)
{
    Initializer a;
    Initializer b;
    EXPECT_TRUE(a.Succeeded());
    EXPECT_EQ(&(a = b), &a);
}

} // namespace
} // namespace Plexum
