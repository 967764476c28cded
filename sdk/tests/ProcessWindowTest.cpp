/*
 * Starts a helper program, waits for its main window and finds that window again from the process
 * information alone. CreateProcessMainWnd fills the information that FindProcessMainWnd and
 * endPeer then use, so its process id links the steps. Starts that fail or bring no window must
 * give null, and each started peer is ended before the next case.
 */
#include "sdk/ProcessWindow.h"

#include "compat/testing/ProcessTools.h"
#include "compat/win/Messages.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace {

std::u16string peerPath()
{
    return compat::utf8ToUtf16((compat::programFolder() / "VerdigoWinPeer").string());
}

// Ends a started peer for good and waits until it is gone.
void endPeer(DWORD pid)
{
    // Zero is what a failed start leaves; to a POSIX kill it would mean the caller's own process
    // group.
    if (pid == 0)
        return;
    verdigo::test::killAndWaitGone(static_cast<int>(pid));
}

TEST(ProcessWindow, StartsAProgramAndFindsItsMainWindow)
{
    // The test's own process id in the title keeps windows of parallel runs apart.
    const std::u16string title = u"main-window-" + compat::utf8ToUtf16(std::to_string(compat::currentProcessId()));
    struct Case
    {
        const char* what;
        std::u16string application;
        std::u16string commandLine;
    };
    // With a program name given, the first word of the command line does not choose the program:
    // peer is only a placeholder there.
    const Case cases[] = {
        {"program from the command line", u"", u"\"" + peerPath() + u"\" serve \"" + title + u"\""},
        {"program by name, command line starts with any word", u"VerdigoWinPeer", u"peer serve \"" + title + u"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PROCESS_INFORMATION info{};
        HWND window = CreateProcessMainWnd(c.application.empty() ? nullptr : c.application.c_str(),
            c.commandLine.c_str(), FALSE, 0, compat::tempFolder().u16string().c_str(), nullptr, &info);
        ASSERT_NE(window, nullptr);
        EXPECT_NE(info.dwProcessId, 0u);
        EXPECT_EQ(info.dwThreadId, info.dwProcessId);
        // The caller gets no process handle and so has none to close; the process id identifies
        // the peer.
        EXPECT_EQ(info.hProcess, nullptr);
        EXPECT_EQ(FindProcessMainWnd(&info), window);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        EXPECT_EQ(owner, info.dwProcessId);
        char16_t text[64] = {};
        GetWindowText(window, text, 64);
        EXPECT_EQ(std::u16string(text), title);
        // A posted close is only a request, so the peer is also ended and waited for; otherwise
        // the lookup below could still find its window.
        PostMessage(window, WM_CLOSE, 0, 0);
        endPeer(info.dwProcessId);
        EXPECT_EQ(FindProcessMainWnd(&info), nullptr) << "gone with its process";
    }
}

TEST(ProcessWindow, NoWindowGivesNull)
{
    struct Case
    {
        const char* what;
        const char16_t* application;
        const char16_t* commandLine;
        const char16_t* folder;
        bool starts;
    };
    // The first case does start, so it reports a process id although the window is null.
    const Case cases[] = {
        {"ends without a window", nullptr, u"VerdigoWinPeer nowindow 0", nullptr, true},
        {"no such program", nullptr, u"NoSuchProgram serve x", nullptr, false},
        {"nothing to start", nullptr, u"", nullptr, false},
        {"no arguments at all", nullptr, nullptr, nullptr, false},
        {"working folder on no drive", nullptr, u"VerdigoWinPeer serve x", u"Q:\\nowhere", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The ids start as 99 to prove that a failed start clears them; a stale id would also be
        // handed to endPeer.
        PROCESS_INFORMATION info{nullptr, nullptr, 99, 99};
        EXPECT_EQ(CreateProcessMainWnd(c.application, c.commandLine, FALSE, 0, c.folder, nullptr, &info), nullptr);
        EXPECT_EQ(info.dwProcessId != 0, c.starts);
        endPeer(info.dwProcessId);
    }
    // The process information is optional, so a failed start must cope with null here.
    EXPECT_EQ(CreateProcessMainWnd(nullptr, u"NoSuchProgram", FALSE, 0, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(FindProcessMainWnd(nullptr), nullptr);
    PROCESS_INFORMATION none{};
    EXPECT_EQ(FindProcessMainWnd(&none), nullptr);
}

} // namespace
