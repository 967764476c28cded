// A test program started by hand, not by CTest, keeps its state, Qt's runtime
// folder and the XDG folders in the build tree from its first instruction:
// libraries and Qt read them before main.
#include "compat/testing/ChildProcess.h"
#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

// The suite root is left out: each case gets a fresh one before it runs.
constexpr const char* kStartVariables[]
    = {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};

} // namespace

// Run as the peer of the case below only.
TEST(TestProgramStartPeer, PrintsItsFolders)
{
    if (!std::getenv("VERDIGO_TEST_PRINT_FOLDERS"))
        GTEST_SKIP() << "only as a peer of TestProgramStart";
    for (const char* variable : kStartVariables) {
        const char* value = std::getenv(variable);
        std::printf("%s=%s\n", variable, value ? value : "(unset)");
    }
    std::printf("done\n");
    std::fflush(stdout);
}

TEST(TestProgramStart, AProgramStartedWithOtherFoldersUsesTheBuildTreesFromItsStart)
{
    const std::filesystem::path loadRoot = verdigo::test::programFolder().parent_path() / "test-load-root";
    // As a person's shell would start it: the user's own home, no runtime
    // folder, no suite root.
    verdigo::test::ChildProcess peer({(verdigo::test::programFolder() / "BasaltUTests").string(),
                                         "--gtest_filter=TestProgramStartPeer.PrintsItsFolders"},
        verdigo::test::ChildOptions{.environment = {{"HOME", "/"}, {"XDG_RUNTIME_DIR", ""}, {"XDG_CONFIG_HOME", ""},
                                        {"XDG_DATA_HOME", ""}, {"XDG_CACHE_HOME", ""}, {"VERDIGO_ROOT", ""},
                                        {"VERDIGO_TEST_RESTARTED", ""}, {"VERDIGO_TEST_PRINT_FOLDERS", "1"}}});
    std::map<std::string, std::string> seen;
    for (std::string line = peer.readLine(); !line.empty() && line != "done"; line = peer.readLine()) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            seen[line.substr(0, equals)] = line.substr(equals + 1);
    }
    EXPECT_EQ(peer.wait(), std::optional<int>(0));
    const std::map<std::string, std::filesystem::path> wanted{{"HOME", loadRoot / "home"},
        {"XDG_RUNTIME_DIR", loadRoot / "xdg-run"}, {"XDG_CONFIG_HOME", loadRoot / "xdg-config"},
        {"XDG_DATA_HOME", loadRoot / "xdg-data"}, {"XDG_CACHE_HOME", loadRoot / "xdg-cache"}};
    for (const auto& [variable, folder] : wanted) {
        SCOPED_TRACE(variable);
        ASSERT_TRUE(seen.count(variable));
        std::error_code error;
        EXPECT_TRUE(std::filesystem::equivalent(seen[variable], folder, error)) << seen[variable];
    }
}
