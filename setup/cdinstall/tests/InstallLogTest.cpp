/*
 * Checks what opening, writing and rotating the install log leave on disk, and the texts of the
 * report header and the copy names. A test makes the folder, opens the log, writes with LogMessage
 * and closes it before reading the files back. The open log and the log routine outlive a single
 * call, so the fixture resets both after each test.
 */
#include "setup/cdinstall/InstallLog.h"
#include "setup/cdinstall/tests/InstallFixture.h"

#include "compat/win/Process.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>

using namespace setup;
using namespace setup::test;
namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The log routine is a bare function without a context argument, so its destination has to be a
// global. Point it at a vector before installing recordLine, which uses it unchecked.
std::vector<std::string>* g_lines = nullptr;

void recordLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_lines->push_back(line);
}

class InstallLog : public InstallFixture
{
protected:
    // An ASSERT that fails between OpenLog and CloseLog leaves the test early, so the log is
    // closed here. The routine goes too, because recordLine writes to a vector that died with the
    // test body.
    void TearDown() override
    {
        CloseLog();
        SetLogRoutine(nullptr);
        InstallFixture::TearDown();
    }
};

} // namespace

TEST_F(InstallLog, WithoutTheFolderNothingIsWrittenAndTheFolderIsNotMade)
{
    const fs::path folder = compat::dataFolder() / "Log";
    EXPECT_FALSE(OpenLog(folder.string()));
    LogMessage("line %d\n", 1);
    EXPECT_FALSE(IsLogOpen());
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(InstallLog, ThreeRunsLeaveTheLogAndTwoCopiesTheNewestInTheLog)
{
    const fs::path folder = compat::dataFolder() / "Log";
    fs::create_directories(folder);
    SetLogRoutine(&LogMessage);
    // Each opening moves the earlier logs up by one: run 1 is copy 1 once run 2 opens, and copy 2
    // once run 3 opens, when run 2 becomes copy 1.
    for (int run = 1; run <= 3; ++run) {
        ASSERT_TRUE(OpenLog(folder.string()));
        LogMessage("run %d\n", run);
        CloseLog();
    }
    const std::string newest = readText(folder / "Install.log");
    EXPECT_NE(newest.find("] run 3\n"), std::string::npos);
    EXPECT_NE(readText(folder / "Install (1).log").find("] run 2\n"), std::string::npos);
    EXPECT_NE(readText(folder / "Install (2).log").find("] run 1\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "Install (3).log"));
    // Each entry: [hh:mm:ss] and the message as given.
    const auto at = newest.find("] run 3\n");
    // The position found is that of the closing bracket. "[hh:mm:ss" takes the nine characters
    // before it, which puts the colons six and three back; a smaller position would wrap around in
    // the subtractions.
    ASSERT_GE(at, 9u);
    EXPECT_EQ(newest[at - 9], '[');
    EXPECT_EQ(newest[at - 6], ':');
    EXPECT_EQ(newest[at - 3], ':');
}

TEST_F(InstallLog, ALinkInTheLogsPlaceIsReplacedNotWrittenThrough)
{
    const fs::path folder = compat::dataFolder() / "Log";
    fs::create_directories(folder);
    const fs::path kept = m_disc / "notes.txt";
    WriteFile(kept, "the user's own text");
    fs::create_symlink(kept, folder / "Install.log");
    ASSERT_TRUE(OpenLog(folder.string()));
    LogMessage("run %d\n", 1);
    CloseLog();
    EXPECT_EQ(readText(kept), "the user's own text");
    // symlink_status looks at the entry itself. A plain is_regular_file would follow a link to
    // notes.txt and pass even if the link were still there.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "Install.log")));
    EXPECT_NE(readText(folder / "Install.log").find("] run 1\n"), std::string::npos);
    // The link was no log of ours: no copy is made of what it points at.
    EXPECT_FALSE(fs::exists(folder / "Install (1).log"));
}

TEST_F(InstallLog, TheHeaderFramesTitleBuildDateSystemAndUser)
{
    const std::string report = BuildSystemReport("T");
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only text ended by a line break is collected, so the count of six also proves that the
    // closing frame line is terminated.
    for (std::size_t end; (end = report.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(report.substr(start, end - start));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "  T (Build " + GetFileVersionText(compat::programPath().string()) + ")  ");
    EXPECT_EQ(lines[0], std::string(lines[1].size(), '='));
    EXPECT_EQ(lines[5], lines[0]);
    EXPECT_EQ(lines[2].rfind("    Date: ", 0), 0u);
    EXPECT_EQ(lines[3], "      OS: Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(lines[4], "    User: " + GetLogonUserName());

    OsVersion xp;
    xp.platform = OsVersion::Platform::WindowsNT;
    xp.major = 5;
    xp.minor = 1;
    xp.reportsServicePack = true;
    xp.servicePackMajor = 3;
    SetOsVersionSource([xp] { return xp; });
    EXPECT_NE(BuildSystemReport("T").find("      OS: Windows XP (SP3)\n"), std::string::npos);
    // The copy still carries service pack 3, but with reportsServicePack off the header has to
    // print SP0.
    OsVersion w98 = xp;
    w98.platform = OsVersion::Platform::Windows9x;
    w98.major = 4;
    w98.minor = 10;
    w98.reportsServicePack = false;
    SetOsVersionSource([w98] { return w98; });
    EXPECT_NE(BuildSystemReport("T").find("      OS: Unknown (SP0)\n"), std::string::npos);
}

TEST_F(InstallLog, RotationShiftsTheCopiesAndLogsWhatItDeletes)
{
    std::vector<std::string> lines;
    g_lines = &lines;
    SetLogRoutine(&recordLine);
    const fs::path file = m_disc / "Install.log";
    WriteFile(file, "now");
    // Copy 2 is deleted first to make room, and its absence is logged, not treated as an error.
    // The second rotation then moves "now" from copy 1 to copy 2 and copies "newer" into copy 1,
    // while the file itself stays in place.
    RotateFileCopies(file.string(), 2);
    EXPECT_EQ(readText(m_disc / "Install (1).log"), "now");
    EXPECT_FALSE(fs::exists(m_disc / "Install (2).log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Delete " + (m_disc / "Install (2).log").string() + " [Failed] (file not found)\n");
    WriteFile(file, "newer");
    RotateFileCopies(file.string(), 2);
    EXPECT_EQ(readText(m_disc / "Install (2).log"), "now");
    EXPECT_EQ(readText(m_disc / "Install (1).log"), "newer");
    EXPECT_EQ(readText(file), "newer");
}

TEST_F(InstallLog, NumberedCopiesKeepTheFoldersAndLowerTheExtension)
{
    // The third path has a percent sign and a dot in its folder: neither may be read as a format
    // or as the start of the extension. A name without an extension still ends in a dot.
    struct Case
    {
        const char* path;
        const char* copy;
    } cases[] = {
        {"/log/Install.log", "/log/Install (2).log"},
        {"/log/Install.LOG", "/log/Install (2).log"},
        {"/log/100%.d/Install", "/log/100%.d/Install (2)."},
        {"plain", "plain (2)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(NumberedCopyName(c.path, 2), c.copy);
    }
}
