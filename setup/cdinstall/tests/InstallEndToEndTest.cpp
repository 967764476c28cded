// The installer as a person runs it: a distribution made by
// scripts/make-distribution from this build, install with a handset and an
// interface, the installed suite started against verdigo-agent's sample
// phone, and the uninstall that removes what the install wrote.
#include "compat/commonry/Autostart.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "sdk/tests/support/gui/XDisplay.h"
#include "sdk/tests/support/suite/SuiteRun.h"
#include "setup/cdinstall/DiscChange.h"
#include "setup/cdinstall/InstallStart.h"
#include "setup/cdinstall/PackageQueries.h"
#include "setup/cdinstall/shared/SetupHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

using namespace setup;
namespace fs = std::filesystem;

namespace {

constexpr const char* kProductCode = "{6C1E5B2A-2F4D-4E8B-9A61-5E0D7A3C1B90}";

std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int run(const StringList& command, DWORD waitMs)
{
    const int code = RunAndWait(command, waitMs);
    EXPECT_NE(code, kStillActive) << CommandText(command) << " did not end";
    return code;
}

fs::path makeDistribution(const fs::path& out, const char* discs)
{
    EXPECT_EQ(run({"/bin/bash", VERDIGO_SOURCE_DIR "/scripts/make-distribution", "--build", VERDIGO_BUILD_DIR,
                      "--discs", discs, out.string()},
                  600000),
        0);
    return out;
}

fs::path applications()
{
    return compat::dataFolder().parent_path().parent_path() / "applications";
}

class InstallEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        // The installer and the installed suite show on an X server of the
        // test's own, as on a person's desktop.
        m_display.emplace(*compat::suiteRoot() / "display");
        ASSERT_EQ(m_display->failure(), "");
        for (const auto& [name, value] : m_display->qtEnvironment())
            ::setenv(name.c_str(), value.c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        // Qt's X side keeps a D-Bus buffer at exit: not the suite's, and the
        // leak check would turn each exit into an abort.
        const fs::path suppressions = *compat::suiteRoot() / "lsan.supp";
        std::ofstream(suppressions) << "leak:libdbus-1.so\n";
        ::setenv("LSAN_OPTIONS", ("suppressions=" + suppressions.string()).c_str(), 1);
        // Nobody is at the screen: the installer's probe answers its boxes.
        ::setenv("VERDIGO_TEST_PROBE", "1", 1);
    }
    void TearDown() override
    {
        ::unsetenv("VERDIGO_TEST_PROBE");
        ::unsetenv("LSAN_OPTIONS");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("DISPLAY");
        m_display.reset();
    }

    std::optional<verdigo::test::XDisplay> m_display;
};

} // namespace

TEST_F(InstallEndToEnd, InstallsRunsAndUninstalls)
{
    const fs::path disc = makeDistribution(*compat::suiteRoot() / "dist", "1");
    ASSERT_TRUE(fs::exists(disc / "install"));
    ASSERT_EQ(run({(disc / "install").string(), "Android Phone", "0"}, 300000), 0);

    const fs::path prefix = compat::installPrefix();
    EXPECT_TRUE(IsExecutableFile((prefix / "Dashlet").string()));
    EXPECT_NE(readAll(compat::udevRulesFolder() / "70-verdigo.rules").find("\"4ee7\""), std::string::npos);
    EXPECT_EQ(GetInstalledProductInfo(kProductCode, kProductVersionValue).empty(), false);
    EXPECT_TRUE(fs::exists(applications() / "verdigo.desktop"));
    EXPECT_TRUE(fs::exists(commonry::AutostartFile()));
    // The installation ended: no resume entry waits for the next login.
    EXPECT_FALSE(fs::exists(ResumeEntryFile()));

    {
        verdigo::test::SuiteRun suite;
        suite.startAgent(20);
        suite.pointEngineAtAgent();
        ASSERT_TRUE(suite.startSuiteAndConnect(false, prefix));
        const pid_t host = suite.hostProcess();
        ASSERT_NE(host, 0);
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(host) + "/exe").parent_path(), prefix);
        suite.stopSuiteWithNothingLeft();
    }

    // What the suite and the user made meanwhile: a log the package's clean-up
    // names, a file of the user's.
    std::ofstream(prefix / "session.log") << "log";
    std::ofstream(prefix / "notes.txt") << "mine";
    ASSERT_EQ(
        run({(disc / "verdigo-package-setup").string(), "/x", "/qb", "/s", (disc / "Verdigo.zip").string()}, 120000),
        0);
    EXPECT_FALSE(fs::exists(prefix / "Dashlet"));
    EXPECT_FALSE(fs::exists(prefix / "session.log"));
    EXPECT_TRUE(fs::exists(prefix / "notes.txt"));
    EXPECT_FALSE(fs::exists(applications() / "verdigo.desktop"));
    EXPECT_FALSE(fs::exists(commonry::AutostartFile()));
    EXPECT_TRUE(GetInstalledProductInfo(kProductCode, kProductVersionValue).empty());
    // The distribution itself is untouched.
    EXPECT_TRUE(fs::exists(disc / "Verdigo.zip"));
}

TEST_F(InstallEndToEnd, TwoDiscsGoThroughADiscChange)
{
    const fs::path discs = makeDistribution(*compat::suiteRoot() / "dist2", "2");
    const fs::path first = discs / "disc1";
    CInstallConfig config(first.string(), {}, 0x0409);
    config.Load();
    HANDSET_INFO* phone = config.FindHandset("Android Phone");
    ASSERT_TRUE(phone);
    INTERFACE_INFO* wifi = nullptr;
    for (INTERFACE_INFO& info : phone->interfaces) {
        if (info.number == 1)
            wifi = &info;
    }
    ASSERT_TRUE(wifi);
    config.Select(phone, wifi);
    const int disc = config.DiscIndexOf(*wifi);
    ASSERT_EQ(disc, 1);
    ASSERT_FALSE(config.IsDiscPresent(disc, ""));
    // The parent starts its copy; the second disc then turns up where the
    // first one was, and the copy starts its installer with the same choice.
    ASSERT_TRUE(PromptChangeDisc(config, disc, (first / "install").string()));
    std::ofstream(first / "disc2.tag") << "";
    const fs::path prefix = compat::installPrefix();
    for (int i = 0; i < 1200 && !GetInstalledProductInfo(kProductCode, kProductVersionValue).size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_TRUE(IsExecutableFile((prefix / "Dashlet").string()));
    // Over Wi-Fi the driver has nothing to do.
    EXPECT_FALSE(fs::exists(compat::udevRulesFolder() / "70-verdigo.rules"));
}
