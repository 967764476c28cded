/*
 * Checks how a child process is started, watched and ended, how command lines are split, and what
 * a failed library lookup reports. Many of the process cases go through Peer, whose start()
 * launches VerdigoWinPeer and waits for its window, and whose destructor kills the peer if it
 * still runs. The cases about refused starts and inherited signals call compat::Process::start
 * directly, since they need no window. Exit codes tell the cases apart: a normal end gives the
 * program's own code, a signal gives 128 plus its number.
 */
#include "compat/win/Process.h"
#include "compat/win/SharedLibrary.h"
#include "compat/win/tests/PeerFixture.h"
#include "compat/win/tests/PeerProtocol.h"

#include "sdk/tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

using verdigo::test::Peer;

namespace {

TEST(Process, StartsWaitsForTheFirstTitledWindowAndEnds)
{
    Peer peer;
    ASSERT_TRUE(peer.start());
    char16_t title[64];
    GetWindowText(peer.window(), title, 64);
    EXPECT_EQ(std::u16string(title), peer.title()) << "the untitled window made first is passed over";
    EXPECT_TRUE(peer.process().running());
    EXPECT_EQ(peer.process().exitCode(), std::nullopt);
    // Posting returns without waiting for the peer's handler, so the end of the process is seen
    // only through the bounded wait below.
    PostMessage(peer.window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(peer.process().wait(verdigo::test::kDeadlineMs), 0);
    EXPECT_FALSE(peer.process().running());
}

TEST(Process, ProgramWithoutWindowOrKilled)
{
    Peer quiet;
    // start() returns false because no window came, but the process itself was started, so
    // process() may still be dereferenced for the exit code.
    EXPECT_FALSE(quiet.start({"nowindow", "3"})) << "ends before any window";
    EXPECT_EQ(quiet.process().exitCode(), 3);

    Peer killed;
    ASSERT_TRUE(killed.start());
    EXPECT_TRUE(killed.process().signal(SIGKILL));
    // SIGKILL is 9, so the expected code is 137.
    EXPECT_EQ(killed.process().wait(verdigo::test::kDeadlineMs), 128 + SIGKILL);
    EXPECT_FALSE(killed.process().signal(SIGKILL)) << "an ended process is not signalled";
    EXPECT_EQ(compat::waitForMainWindow(killed.process(), verdigo::test::kDeadlineMs), nullptr);
}

TEST(Process, RefusedStarts)
{
    struct Case
    {
        const char* name;
        std::filesystem::path program;
    };
    const Case cases[] = {
        {"relative path with a folder", "tests/VerdigoWinPeer"},
        {"missing program", compat::programFolder() / "NoSuchProgram"},
        {"not executable", compat::programFolder() / "CTestTestfile.cmake"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(compat::Process::start(c.program, {}, {}, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
}

TEST(Process, ArgumentsArriveUnchangedWithoutAShell)
{
    // "nowindow <code>" exits with its argument: a shell would have run the ';'.
    Peer peer;
    // Run through a shell, the text would end with code 9; passed as one argument it gives 5.
    EXPECT_FALSE(peer.start({"nowindow", "5;exit 9"}));
    EXPECT_EQ(peer.process().exitCode(), 5);
}

TEST(Process, ChildStartsWithDefaultSignals)
{
    // A caller that ignores and blocks SIGTERM must not pass that on: the
    // shell's kill of itself ends it instead of reaching "exit 3".
    struct sigaction ignore
    { };
    struct sigaction before
    { };
    // An ignored signal stays ignored across exec, and so does the blocked mask; a handler would
    // be reset.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGTERM, &ignore, &before), 0);
    sigset_t term;
    sigset_t mask;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &mask), 0);
    // Started while SIGTERM is both ignored and blocked here. $$ is the shell's own process id.
    auto process = compat::Process::start("/bin/sh", {"-c", "kill -TERM $$; exit 3"});
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::sigaction(SIGTERM, &before, nullptr);
    // Checked only after the mask and action are restored: a failed ASSERT leaves the test at once
    // and would otherwise leave SIGTERM ignored for later ones.
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->wait(verdigo::test::kDeadlineMs), 128 + SIGTERM);
}

TEST(Process, ProgramFolderAndName)
{
    EXPECT_EQ(compat::programName(), "VerdigoWinTests");
    EXPECT_TRUE(std::filesystem::exists(compat::programFolder() / "VerdigoWinPeer"));
}

TEST(Process, SplitsCommandLinesWithWin32Rules)
{
    struct Case
    {
        const char* line;
        std::vector<std::string> arguments;
    };
    // Backslashes count as escapes only before a quote: two and a quote give one backslash and end
    // the quoting, three and a quote give a backslash and a literal quote. A doubled quote inside
    // quotes is one literal quote.
    const Case cases[] = {
        {"", {}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {R"("C:\Program Files\x.exe" /HIDE)", {R"(C:\Program Files\x.exe)", "/HIDE"}},
        {R"(a\\b "c d"e)", {R"(a\\b)", "c de"}},
        {R"(\"quoted\")", {R"("quoted")"}},
        {R"("a\\" b)", {R"(a\)", "b"}},
        {R"("a\\\"b")", {R"(a\"b)"}},
        {R"("say ""hi""")", {R"(say "hi")"}},
        {R"("unterminated arg)", {"unterminated arg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(compat::splitCommandLine(c.line), c.arguments);
    }
}

} // namespace

TEST(Process, AKeptLibraryEntrySaysWhatIsMissing)
{
    std::string why;
    EXPECT_EQ(compat::keptLibraryEntry("/nonexistent/libNone.so", "entry", "the none library", why), nullptr);
    EXPECT_EQ(why, "the none library could not be loaded from /nonexistent/libNone.so");
    // Cleared between calls so that an old message cannot satisfy the next check.
    why.clear();
    EXPECT_EQ(compat::keptLibraryEntry("libm.so.6", "no_such_entry", "the maths library", why), nullptr);
    EXPECT_EQ(why, "libm.so.6 lacks its entry no_such_entry");
    why.clear();
    EXPECT_NE(compat::keptLibraryEntry("libm.so.6", "cos", "the maths library", why), nullptr);
    EXPECT_EQ(why, "");
}
