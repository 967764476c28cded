/*
 * Checks the process-wide services that the host, panel and engine share: log lines and where they
 * go, a program's log file, the auto-sync lock, and the web-install block that other programs can
 * open by name. Much of this state is global, held in the three g_pDbg pointers, the lock and the
 * shared block, so the tests put back what they set before they end. The logger tests point those
 * pointers at recorders or a real file, send a line and compare what arrived. The web-install
 * tests write through the globals and read back through them or through a second mapping.
 */
#include "compat/commonry/Commonry.h"
#include "compat/commonry/HostServices.h"
#include "compat/commonry/ProgramLog.h"
#include "sdk/CxLogMsg.h"
#include "sdk/tests/support/LogRecorder.h"

#include "compat/win/NamedObjects.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

TEST(Commonry, LoggersStartNullAndReachTheProgramsLogger)
{
    EXPECT_EQ(g_pDbgUI, nullptr);
    EXPECT_EQ(g_pDbgEng, nullptr);
    EXPECT_EQ(g_pDbgPanel, nullptr);

    auto file = compat::tempFolder() / "eng.log";
    g_pDbgEng = new CxLogMsg(kLogToFile, compat::utf8ToUtf16(file.string()).c_str(), 1, 0, 0, 100000);
    if (g_pDbgEng)
        g_pDbgEng->LogMsg(u"engine %d", 1);
    // The logger goes before the size is read, so the file is not measured while a logger still
    // has it open.
    delete g_pDbgEng;
    g_pDbgEng = nullptr;
    // "engine 1" is 8 UTF-16 units, so 16 bytes, and the file holds 2 bytes besides: 18 in all. A
    // line end added by the logger would show up here.
    EXPECT_EQ(std::filesystem::file_size(file), 2u + 2u * 8u);
}

TEST(Commonry, ALogLineReachesTheRunningProgramsLoggerElseTheProblemLine)
{
    struct Case
    {
        const char* name;
        bool host, panel, engine;
        int expected; // 0 host, 1 panel, 2 engine, -1 the standard error
    };
    const Case cases[] = {
        {"host first", true, true, true, 0},
        {"panel without a host logger", false, true, true, 1},
        {"the engine's own", false, false, true, 2},
        {"no logger at all", false, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogRecorder logs[3]; // each made the host's logger; the case sets its own
        g_pDbgUI = c.host ? &logs[0] : nullptr;
        g_pDbgPanel = c.panel ? &logs[1] : nullptr;
        g_pDbgEng = c.engine ? &logs[2] : nullptr;
        testing::internal::CaptureStderr();
        commonry::logLine(u"one line\n");
        const std::string error = testing::internal::GetCapturedStderr();
        // The recorders live for one pass of the loop, so the pointers let go of them here. The
        // checks below read the recorders directly.
        g_pDbgUI = g_pDbgPanel = g_pDbgEng = nullptr;
        // With expected 1, logs[1] must hold the line and logs[0] and logs[2] must be empty. With
        // -1 no index matches, so the three must be empty.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(logs[i].lines,
                i == c.expected ? std::vector<std::u16string>{u"one line\n"} : std::vector<std::u16string>{})
                << i;
        EXPECT_EQ(error, c.expected < 0 ? "verdigo: one line\n" : "");

        // A problem a person must see reaches the standard error as well.
        g_pDbgUI = c.host ? &logs[0] : nullptr;
        g_pDbgPanel = c.panel ? &logs[1] : nullptr;
        g_pDbgEng = c.engine ? &logs[2] : nullptr;
        testing::internal::CaptureStderr();
        commonry::reportProblem(u"a problem\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "verdigo: a problem\n");
        g_pDbgUI = g_pDbgPanel = g_pDbgEng = nullptr;
        // -1 cannot index the array. back() is compared because the recorder still holds the first
        // line from above.
        if (c.expected >= 0) {
            EXPECT_EQ(logs[c.expected].lines.back(), u"a problem\n");
        }
    }
}

TEST(Commonry, ALibrarysStartAndEndLinesGoToTheHostLoggerAsWritten)
{
    {
        LogRecorder log;
        EXPECT_TRUE(commonry::logLibraryLine(u"\tSOME.DLL Initializing!\n"));
        {
            // The end line is written by the destructor, so the inner braces decide when it
            // appears. Its "100% %s" would come out changed if the text were used as a format.
            const commonry::LibraryEndLine end(u"SOME.DLL Terminating! 100% %s\n");
            EXPECT_EQ(log.lines.size(), 1U); // not before it ends
        }
        // The texts are lines, never formats.
        EXPECT_EQ(log.lines,
            (std::vector<std::u16string>{u"\tSOME.DLL Initializing!\n", u"SOME.DLL Terminating! 100% %s\n"}));
    }

    // Without a host logger a library still attaches and ends, silently.
    ASSERT_EQ(g_pDbgUI, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(commonry::logLibraryLine(u"\tSOME.DLL Initializing!\n"));
    {
        const commonry::LibraryEndLine end(u"SOME.DLL Terminating!\n");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Commonry, AProgramLogMakesItsFolderPrivateOrIsNoneWhenItCannot)
{
    namespace fs = std::filesystem;
    const fs::path folder = compat::tempFolder() / "program-log" / "Log";
    // Both folder levels are removed, so the log has to be opened with neither of them there.
    fs::remove_all(folder.parent_path());
    {
        // The inner block destroys the logger before the file size is checked.
        const std::unique_ptr<CxLogMsg> log = commonry::openProgramLog(folder / "Program.log");
        ASSERT_NE(log, nullptr);
        log->LogMsg(u"one line\n");
    }
    // The mask keeps only the group and other bits; what the owner may do is not tested.
    EXPECT_EQ(fs::status(folder).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    EXPECT_GT(fs::file_size(folder / "Program.log"), 0u);

    // A file where the folder should be: no logger, and the file stays.
    fs::remove_all(folder);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the log is opened.
    std::ofstream(folder) << "not a folder";
    EXPECT_EQ(commonry::openProgramLog(folder / "Program.log"), nullptr);
    EXPECT_TRUE(fs::is_regular_file(folder));
    fs::remove_all(folder.parent_path());
}

TEST(AutoSyncLockTest, OneHolderAtATimeUntilItLetsGo)
{
    // A holder is known by its address. The two variables only supply two different addresses, and
    // their values play no part in the test.
    int host = 0;
    int panel = 0;
    ASSERT_TRUE(LockAutoSync(&host));
    EXPECT_FALSE(LockAutoSync(&panel));
    EXPECT_FALSE(LockAutoSync(&host)); // not twice for one holder
    UnlockAutoSync(&panel); // holds nothing: changes nothing
    EXPECT_FALSE(LockAutoSync(&panel));
    UnlockAutoSync(&host);
    EXPECT_TRUE(LockAutoSync(&panel));
    // The lock outlives the test, so the last holder must release it or a later LockAutoSync in
    // this process would fail.
    UnlockAutoSync(&panel);
}

// The web-install hand-over as another program sees it: through the named
// block, not this process's mapping.
TEST(WebInstallHandOverTest, LineAndFlagReachOtherProgramsAndClear)
{
    const commonry::SharedState* mine = &commonry::state();
    compat::SharedMemory other = compat::SharedMemory::openExisting(u"VX_COMMONRY_SHARED_STATE");
    ASSERT_TRUE(other.isValid());
    // The size is checked before the block is read as a SharedState, so no read can run past the
    // mapping.
    ASSERT_GE(other.size(), sizeof(commonry::SharedState));
    const auto* seen = static_cast<const commonry::SharedState*>(other.data());
    // Different addresses show that this is a second view of the block. Without that, the reads
    // below would prove nothing about other programs.
    ASSERT_NE(seen, mine);

    EXPECT_EQ(g_bEnableWebInstall, 0);
    EXPECT_EQ(std::u16string(g_szWebInstallCmdLine), u"");

    ASSERT_TRUE(SetWebInstallData(u"VXVD-MUSIC:http://example.com/a b.mp3"));
    g_bEnableWebInstall = 1;
    EXPECT_EQ(std::u16string(seen->szWebInstallCmdLine), u"VXVD-MUSIC:http://example.com/a b.mp3");
    EXPECT_EQ(seen->bEnableWebInstall, 1);

    // A shorter line leaves nothing of the longer one behind.
    ASSERT_TRUE(SetWebInstallData(u"VXVD-APP:x"));
    EXPECT_EQ(std::u16string(seen->szWebInstallCmdLine), u"VXVD-APP:x");

    EXPECT_TRUE(SetWebInstallData(nullptr));
    EXPECT_EQ(std::u16string(seen->szWebInstallCmdLine), u"");
    EXPECT_TRUE(SetWebInstallData(u""));
    EXPECT_EQ(std::u16string(g_szWebInstallCmdLine), u"");
    // The flag was set directly, so it is also reset by hand; the shared block keeps its value
    // after the test.
    g_bEnableWebInstall = 0;
}

TEST(WebInstallHandOverTest, ALineThatDoesNotFitIsRefusedNotCut)
{
    // One unit of the capacity is kept for the terminating null, so capacity - 1 is the longest
    // line that fits.
    const std::u16string longest(commonry::kWebInstallCapacity - 1, u'a');
    ASSERT_TRUE(SetWebInstallData(longest.c_str()));
    EXPECT_EQ(std::u16string(g_szWebInstallCmdLine), longest);

    // The prefix has 11 units, so this line is 11 over the capacity even before its terminating
    // null.
    const std::u16string tooLong = u"VXVD-VIDEO:" + std::u16string(commonry::kWebInstallCapacity, u'b');
    EXPECT_FALSE(SetWebInstallData(tooLong.c_str()));
    // Neither the old line nor a cut new one stays for the views to take.
    EXPECT_EQ(std::u16string(g_szWebInstallCmdLine), u"");
}
