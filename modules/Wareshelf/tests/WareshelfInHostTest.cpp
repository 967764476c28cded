// The application manager's page in the real host, no phone: the host loads
// libWareshelf.so by name, its sidebar shows "Application" with its two
// nodes, the first visit of an empty library hints at Sync once, and the
// page shows its list.
#include "compat/testing/ChildProcess.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/WaitUntil.h"
#include "sdk/tests/support/gui/ProbeClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using verdigo::test::ChildProcess;
using verdigo::test::ProbeClient;

namespace {

constexpr const char* kHostTitle = "Verdigo";
constexpr int kList = 7201;

bool listShows(ProbeClient& probe)
{
    const auto row = probe.control(kHostTitle, kList);
    if (!row)
        return false;
    int x = 0, y = 0, w = 0, h = 0;
    char comma = 0;
    std::istringstream((*row)[3]) >> x >> comma >> y >> comma >> w >> comma >> h;
    return w > 0 && h > 0;
}

TEST(WareshelfInHost, TheHostLoadsTheModuleAndShowsItsPage)
{
    const fs::path root = std::getenv("VERDIGO_ROOT");
    ChildProcess host({(verdigo::test::programFolder() / "Keystone").string()}, verdigo::test::probedHostOptions(root));
    ASSERT_TRUE(host.started());
    ProbeClient probe(host.pid());
    const auto application = probe.askUntilOk({"item", kHostTitle, "0", "Application"});
    ASSERT_TRUE(application.ok) << application.error << "; see " << (root / "keystone.err");
    // An empty library: the hint to sync, once.
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return !probe.boxTexts().empty(); }, std::chrono::seconds(30)))
        << "no hint";
    EXPECT_NE(probe.boxTexts().front().find("click Sync"), std::string::npos);
    ASSERT_TRUE(probe.ask({"answer", "1"}).ok);
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return listShows(probe); }, std::chrono::seconds(30)))
        << "the application list does not show";
    EXPECT_TRUE(probe.keepGrab(kHostTitle, "WareshelfInHost-application"));

    for (const char* node : {"Installed", "Not Installed"})
        EXPECT_TRUE(probe.askUntilOk({"item", kHostTitle, "0", node}).ok) << node;
    EXPECT_TRUE(listShows(probe));
    EXPECT_EQ(probe.boxTexts().size(), 1u) << "the hint shows once a run";
    ASSERT_TRUE(probe.ask({"command", kHostTitle, "57665"}).ok);
    EXPECT_EQ(host.wait(60000), std::optional<int>(0));
}

} // namespace
