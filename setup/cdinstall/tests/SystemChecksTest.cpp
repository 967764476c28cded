/*
 * Checks how the installer tells which system it runs on, how it matches that system against
 * lists, and what it reports about the session. The version comes from a replaceable source:
 * SetOsVersionSource installs a made-up OsVersion, and the tests by name, GetOSName and
 * MatchOSList then answer from it. A null source goes back to reading this machine. In the test of
 * a second installer the order of calls counts, because the first call leaves the lock that the
 * second one finds.
 */
#include "setup/cdinstall/SystemChecks.h"
#include "setup/cdinstall/tests/InstallFixture.h"

#include "compat/win/Process.h"

#include <unistd.h>

using namespace setup;
using namespace setup::test;

namespace {

// The flag is set for NT only. With it clear, the 3 in "95:3" does not rule out Windows 95,
// whereas "VISTA:1" fails on a Vista with service pack 0.
OsVersion windows(OsVersion::Platform platform, DWORD major, DWORD minor, DWORD build, WORD servicePack)
{
    OsVersion v;
    v.platform = platform;
    v.major = major;
    v.minor = minor;
    v.build = build;
    v.reportsServicePack = platform == OsVersion::Platform::WindowsNT;
    v.servicePackMajor = servicePack;
    return v;
}

class SystemChecks : public InstallFixture
{ };

} // namespace

TEST_F(SystemChecks, EachSystemAnswersItsOwnTestsNameAndLists)
{
    using P = OsVersion::Platform;
    struct Case
    {
        const char* name;
        OsVersion version;
        const char* tests; // the true tests, in the order 95 98 98SE ME NT4 2000 XP VISTA NT
        const char* osName;
        // One matching entry of a list is enough. "name:n" asks for exactly that service pack and
        // a plus sign for that one or higher: XP SP3 fails "XP:2" and passes "XP:2+". For Linux
        // the number is the release, so "DEBIAN:11+" matches 12.
        std::vector<std::pair<const char*, bool>> lists;
    };
    // The build of 98 SE carries the version in its upper half: 0x040A08AE is 4, 10 and then
    // 0x08AE, which is 2222.
    const Case cases[] = {
        {"95", windows(P::Windows9x, 4, 0, 950, 0), "95", "Unknown", {{"9X", true}, {"95:3", true}, {"98", false}}},
        {"98", windows(P::Windows9x, 4, 10, 1998, 0), "98", "Unknown",
            {{"98:0", true}, {"98:1", true}, {"98SE", false}, {"9x", true}}},
        {"98 SE", windows(P::Windows9x, 4, 10, 0x040A08AE, 0), "98 98SE", "Windows 98SE",
            {{"98:0", false}, {"98:1", true}, {"98SE", true}, {"ME, 98", true}}},
        {"ME", windows(P::Windows9x, 4, 90, 3000, 0), "ME", "Windows ME", {{"ME", true}, {"9X", true}, {"XP", false}}},
        {"NT 4 SP6", windows(P::WindowsNT, 4, 0, 1381, 6), "NT4 NT", "Unknown",
            {{"NT4:6", true}, {"NT4:5+", true}, {"NT4:7+", false}, {"9X", false}}},
        {"2000 SP4", windows(P::WindowsNT, 5, 0, 2195, 4), "2000 NT", "Windows 2000",
            {{"2K", true}, {"2000:4", true}, {"2000:3", false}, {"XP:2+, 2000:4, 98SE", true}}},
        {"XP SP2", windows(P::WindowsNT, 5, 1, 2600, 2), "XP NT", "Windows XP",
            {{"XP:2", true}, {"XP:2+", true}, {"XP:+2", true}, {"XP:3+", false}}},
        {"XP SP3", windows(P::WindowsNT, 5, 1, 2600, 3), "XP NT", "Windows XP",
            {{"XP:2", false}, {"xp:2+", true}, {"XP:2+, 2000:4, 98SE", true}}},
        {"Server 2003", windows(P::WindowsNT, 5, 2, 3790, 2), "XP NT", "Windows XP", {{"XP:2+", true}}},
        {"Vista", windows(P::WindowsNT, 6, 0, 6000, 0), "VISTA NT", "Unknown", {{"VISTA", true}, {"VISTA:1", false}}},
        {"7", windows(P::WindowsNT, 6, 1, 7600, 1), "NT", "Unknown", {{"VISTA", false}, {"XP, 2000", false}}},
        {"Debian 12", Debian12(), "", "Debian GNU/Linux 12 (bookworm)",
            {{"debian", true}, {"debian:12", true}, {"DEBIAN:11+", true}, {"debian:13+", false},
                {"ubuntu, debian:12+", true}, {"9X", false}, {"XP, VISTA, 2000, NT4, 95", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda holds its own copy of the version, so the source does not depend on the
        // table.
        SetOsVersionSource([v = c.version] { return v; });
        std::string tests;
        const std::pair<const char*, bool (*)()> named[] = {{"95", IsWindows95}, {"98", IsWindows98},
            {"98SE", IsWindows98SE}, {"ME", IsWindowsME}, {"NT4", IsWindowsNT4}, {"2000", IsWindows2000},
            {"XP", IsWindowsXP}, {"VISTA", IsWindowsVista}, {"NT", IsWindowsNT}};
        // Joins the names of the tests that say yes, in table order, so one comparison also shows
        // that the others say no.
        for (const auto& [name, test] : named) {
            if (test())
                tests += tests.empty() ? name : std::string(" ") + name;
        }
        EXPECT_EQ(tests, c.tests);
        EXPECT_EQ(GetOSName(), c.osName);
        for (const auto& [list, expected] : c.lists) {
            SCOPED_TRACE(list);
            // The default passed in is the opposite of the expected answer, so a match cannot come
            // from the default.
            EXPECT_EQ(MatchOSList(list, !expected), expected);
        }
        // An unknown name is a plain no, even with a default of true. A blank or empty list gives
        // the default back.
        EXPECT_FALSE(MatchOSList("ABC", true));
        EXPECT_TRUE(MatchOSList("  ", true));
        EXPECT_FALSE(MatchOSList("", false));
        EXPECT_FALSE(IsWow64());
        EXPECT_FALSE(IsTerminalServer());
    }
}

TEST_F(SystemChecks, OsReleaseGivesTheDistributionAndRelease)
{
    // The comment line is skipped, and single and double quotes around values are removed.
    WriteFile(m_disc / "os-release",
        "# comment\nNAME=\"Debian GNU/Linux\"\nID=debian\nVERSION_ID=\"12\"\n"
        "PRETTY_NAME='Debian GNU/Linux 12 (bookworm)'\n");
    const OsVersion v = ReadOsRelease((m_disc / "os-release").string());
    EXPECT_EQ(v.platform, OsVersion::Platform::Linux);
    EXPECT_EQ(v.distribution, "debian");
    EXPECT_EQ(v.release, "12");
    EXPECT_EQ(v.prettyName, "Debian GNU/Linux 12 (bookworm)");
    WriteFile(m_disc / "bare", "NAME=Plain\nVERSION_ID=3.1\n");
    // Without PRETTY_NAME the text is put together from NAME and VERSION_ID.
    EXPECT_EQ(ReadOsRelease((m_disc / "bare").string()).prettyName, "Plain 3.1");
    EXPECT_EQ(ReadOsRelease((m_disc / "missing").string()).distribution, "");
    // The system's own source reads this machine's file.
    SetOsVersionSource(nullptr);
    EXPECT_FALSE(GetOSName().empty());
    EXPECT_FALSE(IsWindowsNT());
}

TEST_F(SystemChecks, ASecondInstallerOfTheSessionFindsTheFirst)
{
    // Asking is also claiming: the first call makes the lock file and keeps it, so the same
    // question counts as running even from the same process.
    EXPECT_FALSE(IsAlreadyRunning("Install-{b3951866-5e39-4dad-89b2-bdd69d476131}"));
    EXPECT_TRUE(IsAlreadyRunning("Install-{b3951866-5e39-4dad-89b2-bdd69d476131}"));
    // A null name is not checked and gives false. An empty name or one with a path in it is
    // answered as running.
    EXPECT_FALSE(IsAlreadyRunning(nullptr));
    EXPECT_TRUE(IsAlreadyRunning(""));
    EXPECT_TRUE(IsAlreadyRunning("../escape"));
    EXPECT_TRUE(
        std::filesystem::exists(compat::runtimeFolder() / "Install-{b3951866-5e39-4dad-89b2-bdd69d476131}.lock"));
}

TEST_F(SystemChecks, SessionQueries)
{
    int width = 0;
    int height = 0;
    EXPECT_FALSE(GetScreenSize(width, height));
    EXPECT_FALSE(GetLogonUserName().empty());
    EXPECT_EQ(GetParentProcessId(), long(::getppid()));
    EXPECT_EQ(GetProcessImagePath(long(::getpid())), compat::programPath().string());
    EXPECT_EQ(GetProcessImagePath(-5), "");
    EXPECT_FALSE(RebootSystem());
}
