// The file manager's page in the real host. With no phone: the host reports
// the link up when it starts and tells a module first visited later, so the
// first visit to Files must still find the handset row shut, as every later
// one does. With the sample phone (agent, panel, engine and host as real
// processes) the row opens on the phone's folders, each under its own name,
// and a chosen folder's storage hint shows in the host's status bar.
#include "compat/testing/ChildProcess.h"
#include "dossola_ids.h"
#include "modules/Dossola/view/HandsetRowSlide.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/WaitUntil.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/gui/ProbeClient.h"
#include "sdk/tests/support/suite/SuiteRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using verdigo::test::ChildProcess;
using verdigo::test::ProbeClient;

namespace {

constexpr const char* kHostTitle = "Verdigo";

struct ShownControl
{
    int x = 0, y = 0, w = 0, h = 0;
};

// The control of the host's window as the probe lists it; nothing when it
// does not show.
std::optional<ShownControl> hostControl(ProbeClient& probe, int id)
{
    const auto row = probe.control(kHostTitle, id);
    if (!row)
        return std::nullopt;
    ShownControl c;
    char comma = 0;
    std::istringstream((*row)[3]) >> c.x >> comma >> c.y >> comma >> c.w >> comma >> c.h;
    return c;
}

void keepHostGrab(ProbeClient& probe, const std::string& name)
{
    EXPECT_TRUE(probe.keepGrab(kHostTitle, name)) << name;
}

TEST(DossolaInHost, TheFirstVisitToFilesWithNoPhoneFindsTheHandsetRowShut)
{
    const fs::path root = std::getenv("VERDIGO_ROOT");
    ChildProcess host({(verdigo::test::programFolder() / "Keystone").string()}, verdigo::test::probedHostOptions(root));
    ASSERT_TRUE(host.started());
    ProbeClient probe(host.pid());
    const auto contacts = probe.askUntilOk({"item", kHostTitle, "0", "Contacts"});
    ASSERT_TRUE(contacts.ok) << contacts.error << "; see " << (root / "keystone.err");
    // The host idles first, as a person's first click comes later: its
    // sidebar has settled on "no phone" by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    for (const char* visit : {"first", "second"}) {
        SCOPED_TRACE(visit);
        const auto files = probe.askUntilOk({"item", kHostTitle, "0", "Files"});
        ASSERT_TRUE(files.ok) << files.error;
        ASSERT_TRUE(
            verdigo::test::waitUntil([&] { return hostControl(probe, dossola::ids::kPcFolderTree + 1000).has_value(); },
                std::chrono::seconds(60)))
            << "the page does not show";
        // The page told the frame about the link while it opened; once that
        // message is handled, a slide would be under way on its timer.
        ASSERT_TRUE(probe.waitForPosted());
        const std::vector<int> timers = probe.timerIds(kHostTitle);
        EXPECT_EQ(std::count(timers.begin(), timers.end(), dossola::HandsetRowSlide::kTimerId), 0)
            << "the handset row slides open";
        EXPECT_FALSE(hostControl(probe, dossola::ids::kTree).has_value()) << "the handset tree shows";
        EXPECT_FALSE(hostControl(probe, dossola::ids::kHandsetList).has_value()) << "the handset list shows";
        keepHostGrab(probe, std::string("DossolaInHost-files-") + visit);
        ASSERT_TRUE(probe.askUntilOk({"item", kHostTitle, "0", "Contacts"}).ok);
    }
    // The host's exit command ends it in order.
    ASSERT_TRUE(probe.ask({"command", kHostTitle, "57665"}).ok);
    EXPECT_EQ(host.wait(60000), std::optional<int>(0));
}

TEST(DossolaInSuite, WithThePhoneTheHandsetRowOpens)
{
    verdigo::test::SuiteRun suite;
    suite.startAgent(5);
    ASSERT_NE(suite.agent().port(), 0) << "see " << suite.agent().log();
    suite.pointEngineAtAgent();
    ASSERT_TRUE(suite.startSuiteAndConnect(true));
    ProbeClient probe(suite.hostProcess());
    const auto files = probe.askUntilOk({"item", kHostTitle, "0", "Files"});
    ASSERT_TRUE(files.ok) << files.error;
    ASSERT_TRUE(verdigo::test::waitUntil(
        [&] {
            const auto tree = hostControl(probe, dossola::ids::kTree);
            return tree && tree->h > 0;
        },
        std::chrono::seconds(60)))
        << "the handset row does not open";
    // The first visit lists the phone's folders without a refresh.
    const std::set<std::string> expected
        = {"Handset", "DCIM", "Documents", "Download", "Movies", "Music", "Pictures", "Ringtones"};
    std::set<std::string> shown;
    const bool listed = verdigo::test::waitUntil(
        [&] {
            shown.clear();
            for (const auto& row : probe.ask({"items", kHostTitle, std::to_string(dossola::ids::kTree)}).rows)
                if (row.size() >= 3 && row[0] == "item")
                    shown.insert(row[2]);
            return shown == expected;
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(listed) << "the tree shows: " << testing::PrintToString(shown);
    // Choosing a folder: its list, and the storage hint in the status bar.
    ASSERT_TRUE(probe.ask({"item", kHostTitle, std::to_string(dossola::ids::kTree), "Music"}).ok);
    // Once the slide has ended and the hint has shown.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    keepHostGrab(probe, "DossolaInSuite-files");
    suite.stopSuiteWithNothingLeft();
}

} // namespace
