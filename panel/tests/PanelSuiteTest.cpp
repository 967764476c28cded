// The whole suite, real processes on the offscreen platform: verdigo-agent
// with a sample phone on 127.0.0.1, Dashlet, which starts Veyor and
// Keystone; the engine goes from connecting to connected, the host's main
// window shows, and a stop request ends everything with no shared object
// left behind.
#include "EngineHarness.h"
#include "compat/commonry/Commonry.h"
#include "compat/ui/tests/support/GuiTest.h"
#include "compat/win/Messages.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "sdk/CxRegSDK.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>

using namespace verdigo::test;

TEST(PanelSuite, ConnectsToTheSamplePhoneAndStopsWithNothingLeft)
{
    verdigo::harness::AgentSetup setup;
    setup.program = compat::programFolder() / "verdigo-agent";
    setup.image = compat::tempFolder() / "phone";
    setup.sample = 5;
    verdigo::harness::AgentProcess agent(setup);
    ASSERT_NE(agent.port(), 0) << "see " << agent.log();
    CxRegSDK engine(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\ENGINE");
    engine.WriteProfileInt(u"Agent", u"LastAddr", 0x7F000001);
    engine.WriteProfileInt(u"Agent", u"AgentPort", agent.port());
    engine.WriteProfileInt(u"Agent", u"UseAutoDisc", 0);
    engine.WriteProfileStringW(u"Agent", u"AdbPath", u"/bin/true");
    g_bTerminateThread = 0;

    // No command line: the panel opens the main window, which starts the engine.
    auto panel = compat::Process::start(compat::programFolder() / "Dashlet", {});
    ASSERT_TRUE(panel);
    EXPECT_TRUE(waitUntil([&] { return g_nEngineStatus == 3 || !panel->running(); }, std::chrono::seconds(120)));
    ASSERT_EQ(g_nEngineStatus, 3);
    std::array<int, commonry::kStatusHistory> history{};
    const int changes = GetEngineStatusHistory(history.data(), static_cast<int>(history.size()));
    const auto end = history.begin() + changes;
    const auto connecting = std::find(history.begin(), end, 2);
    EXPECT_NE(connecting, end) << "the engine never said it was connecting";
    EXPECT_NE(std::find(connecting, end, 3), end);
    // The host registered with the panel and shows its window.
    EXPECT_TRUE(waitUntil([] { return FindWindow(nullptr, u"Verdigo") != nullptr; }, std::chrono::seconds(60)));

    panel->signal(SIGTERM);
    EXPECT_TRUE(panel->wait(120000).has_value()) << "the panel did not stop";
    EXPECT_EQ(g_bPanelRunning, 0);
    EXPECT_TRUE(waitUntil([] { return FindWindow(nullptr, u"Verdigo") == nullptr; }, std::chrono::seconds(30)));
    // Every holder of the suite's named objects has ended and removed them;
    // only the shared state this test maps itself is still held.
    const auto objects = compat::runtimeFolder() / "objects";
    std::vector<std::string> left;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(objects, error)) {
        if (item.path().filename() != "mem.VX_COMMONRY_SHARED_STATE")
            left.push_back(item.path().filename().string());
    }
    EXPECT_TRUE(left.empty()) << left.size() << " objects left, first " << (left.empty() ? "" : left[0]);
    g_bTerminateThread = 0;
}
