// The application manager in the whole suite: verdigo-agent with its sample
// phone and its applications, the panel, the engine and the host as real
// processes on 127.0.0.1, driven as a person drives them. The first Sync
// fetches the phone's applications into the library; one is marked and
// removed from the phone by the next, then marked again and installed back
// from the library by the third. The agent's image and the library agree.
#include "agent/MediaStore.h"
#include "agent/PhoneImage.h"
#include "sdk/tests/support/WaitUntil.h"
#include "sdk/tests/support/gui/ProbeClient.h"
#include "sdk/tests/support/suite/SuiteRun.h"
#include "wareshelf_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace fs = std::filesystem;
using verdigo::test::ProbeClient;

namespace wareshelf_in_suite {
namespace {

constexpr const char* kHostTitle = "Verdigo";
constexpr const char* kSyncTitle = "Application Synchronization";
constexpr int kList = 7201;
constexpr auto kPoll = std::chrono::milliseconds(200);

std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::map<std::string, agent::AppRecord> phoneApps(const fs::path& image)
{
    std::string error;
    auto phone = agent::PhoneImage::open(image, error);
    EXPECT_TRUE(phone) << error;
    std::map<std::string, agent::AppRecord> apps;
    if (!phone)
        return apps;
    agent::MediaStore store(*phone);
    for (auto& app : store.apps())
        apps[app.packageName] = app;
    return apps;
}

// Sync from the Control menu; the summary is grabbed and closed with OK.
::testing::AssertionResult sync(ProbeClient& probe, const std::string& grab)
{
    if (!probe.ask({"command", kHostTitle, std::to_string(wareshelf::ids::kCmdSync)}).ok)
        return ::testing::AssertionFailure() << "Sync was not taken";
    if (!verdigo::test::waitUntil(
            [&] { return probe.control(kSyncTitle, 1).has_value(); }, std::chrono::seconds(120), kPoll))
        return ::testing::AssertionFailure()
            << "the run did not finish; boxes: " << testing::PrintToString(probe.boxTexts());
    probe.keepGrab(kSyncTitle, grab);
    if (!probe.ask({"click", kSyncTitle, "1"}).ok)
        return ::testing::AssertionFailure() << "OK could not be clicked";
    if (!verdigo::test::waitUntil([&] { return !probe.windowShows(kSyncTitle); }, std::chrono::seconds(30), kPoll))
        return ::testing::AssertionFailure() << "the dialog stays";
    return ::testing::AssertionSuccess();
}

std::set<std::string> rows(ProbeClient& probe)
{
    const auto texts = probe.columnTexts(kHostTitle, kList, 0);
    return {texts.begin(), texts.end()};
}

TEST(WareshelfInSuite, SyncFetchesRemovesAndInstallsBackOnTheAgentsPhone)
{
    verdigo::test::SuiteRun suite;
    suite.startAgent(5);
    ASSERT_NE(suite.agent().port(), 0) << "see " << suite.agent().log();
    const auto before = phoneApps(suite.phoneImage());
    ASSERT_EQ(before.size(), 4u) << "the sample phone's applications";
    ASSERT_TRUE(before.contains("com.verdant.notes"));
    suite.pointEngineAtAgent();
    ASSERT_TRUE(suite.startSuiteAndConnect(true));
    ProbeClient probe(suite.hostProcess());

    ASSERT_TRUE(probe.askUntilOk({"item", kHostTitle, "0", "Application"}).ok);
    // The empty library's hint.
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return !probe.boxTexts().empty(); }, std::chrono::seconds(30), kPoll));
    ASSERT_TRUE(probe.ask({"answer", "1"}).ok);

    ASSERT_TRUE(sync(probe, "WareshelfInSuite-fetched"));
    const std::set<std::string> labels = {"Chess Club", "Gallery", "Notes", "Weather Now"};
    std::set<std::string> shown;
    EXPECT_TRUE(
        verdigo::test::waitUntil([&] { return (shown = rows(probe)) == labels; }, std::chrono::seconds(30), kPoll))
        << testing::PrintToString(shown);
    EXPECT_TRUE(probe.keepGrab(kHostTitle, "WareshelfInSuite-library"));

    // A double click marks the installed Notes for removal.
    ASSERT_TRUE(probe.ask({"item", kHostTitle, std::to_string(kList), "Notes", "double"}).ok);
    ASSERT_TRUE(sync(probe, "WareshelfInSuite-removed"));
    ASSERT_TRUE(probe.waitForPosted());
    const auto removed = phoneApps(suite.phoneImage());
    EXPECT_FALSE(removed.contains("com.verdant.notes")) << "Notes is still on the phone";
    EXPECT_EQ(removed.size(), 3u);

    // Marked again, it is installed from the library.
    ASSERT_TRUE(probe.ask({"item", kHostTitle, std::to_string(kList), "Notes", "double"}).ok);
    ASSERT_TRUE(sync(probe, "WareshelfInSuite-installed"));
    EXPECT_TRUE(probe.keepGrab(kHostTitle, "WareshelfInSuite-after"));
    suite.stopSuiteWithNothingLeft();

    const auto after = phoneApps(suite.phoneImage());
    ASSERT_EQ(after.size(), 4u);
    ASSERT_TRUE(after.contains("com.verdant.notes"));
    EXPECT_NE(after.at("com.verdant.notes").number, before.at("com.verdant.notes").number) << "not installed anew";
    EXPECT_EQ(after.at("com.verdant.notes").versionName, "2.0");

    // The library: one folder per package, its file the phone's package.
    const fs::path root = std::getenv("VERDIGO_ROOT");
    std::map<std::string, fs::path> library;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& path = entry.path();
        if (entry.is_regular_file() && path.extension() == ".apk"
            && path.parent_path().parent_path().filename() == "apk")
            library[path.parent_path().filename().string()] = path;
    }
    ASSERT_EQ(library.size(), 4u) << "the library's packages";
    const fs::path installed = suite.phoneImage() / "apps";
    for (const auto& [package, app] : after) {
        ASSERT_TRUE(library.contains(package)) << package;
        EXPECT_EQ(bytesOf(library[package]), bytesOf(installed / (package + ".apk"))) << package;
    }
}

} // namespace
} // namespace wareshelf_in_suite
