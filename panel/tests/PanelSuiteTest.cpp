// The whole suite, real processes on the offscreen platform: verdigo-agent
// with a sample phone on 127.0.0.1, Dashlet, which starts Veyor and
// Keystone; the engine goes from connecting to connected, the host's main
// window shows, and a stop request ends everything with no shared object
// left behind. The same road again with the agent killed mid-session.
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
#include <memory>
#include <optional>

using namespace verdigo::test;

namespace {

constexpr int kConnected = 3;
constexpr int kNoPhone = 1;

class PanelSuite : public ::testing::Test
{
protected:
    void SetUp() override { g_bTerminateThread = 0; }
    // A test that failed half-way leaves no suite running behind it.
    void TearDown() override
    {
        if (m_panel && m_panel->running()) {
            m_panel->signal(SIGTERM);
            if (!m_panel->wait(60000))
                m_panel->signal(SIGKILL);
        }
        g_bTerminateThread = 0;
    }

    // An agent on the phone image; port 0 picks a free one, and the first
    // start makes the sample phone.
    void startAgent(int port = 0)
    {
        verdigo::harness::AgentSetup setup;
        setup.program = compat::programFolder() / "verdigo-agent";
        setup.image = compat::tempFolder() / "phone";
        setup.sample = port == 0 ? 5 : 0;
        setup.port = port;
        m_agent.reset();
        m_agent.emplace(setup);
    }

    // Points the engine at the agent on 127.0.0.1, with no discovery and no
    // cable tool.
    void pointEngineAtAgent()
    {
        CxRegSDK engine(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\ENGINE");
        engine.WriteProfileInt(u"Agent", u"LastAddr", 0x7F000001);
        engine.WriteProfileInt(u"Agent", u"AgentPort", m_agent->port());
        engine.WriteProfileInt(u"Agent", u"UseAutoDisc", 0);
        engine.WriteProfileStringW(u"Agent", u"AdbPath", u"/bin/true");
    }

    // No command line: the panel opens the main window, which starts the
    // engine. Returns once the engine is connected, or the panel ended.
    void startSuiteAndConnect()
    {
        m_panel = compat::Process::start(compat::programFolder() / "Dashlet", {});
        ASSERT_TRUE(m_panel);
        EXPECT_TRUE(
            waitUntil([&] { return g_nEngineStatus == kConnected || !m_panel->running(); }, std::chrono::seconds(120)));
        ASSERT_EQ(g_nEngineStatus, kConnected);
        // The host registered with the panel and shows its window.
        EXPECT_TRUE(waitUntil([] { return FindWindow(nullptr, u"Verdigo") != nullptr; }, std::chrono::seconds(60)));
    }

    // The status history holds a connect attempt followed, later, by the
    // connected state.
    static void expectConnectingThenConnected()
    {
        std::array<int, commonry::kStatusHistory> history{};
        const int changes = GetEngineStatusHistory(history.data(), static_cast<int>(history.size()));
        const auto end = history.begin() + changes;
        const auto connecting = std::find(history.begin(), end, 2);
        EXPECT_NE(connecting, end) << "the engine never said it was connecting";
        EXPECT_NE(std::find(connecting, end, kConnected), end);
    }

    // Asks the panel to stop; the host and the engine end with it and
    // every named object of the suite is gone.
    void stopSuiteWithNothingLeft()
    {
        m_panel->signal(SIGTERM);
        EXPECT_TRUE(m_panel->wait(120000).has_value()) << "the panel did not stop";
        EXPECT_EQ(g_bPanelRunning, 0);
        EXPECT_TRUE(waitUntil([] { return FindWindow(nullptr, u"Verdigo") == nullptr; }, std::chrono::seconds(30)));
        // Only the shared state this test maps itself is still held.
        const auto objects = compat::runtimeFolder() / "objects";
        std::vector<std::string> left;
        std::error_code error;
        for (const auto& item : std::filesystem::directory_iterator(objects, error)) {
            if (item.path().filename() != "mem.VX_COMMONRY_SHARED_STATE")
                left.push_back(item.path().filename().string());
        }
        EXPECT_TRUE(left.empty()) << left.size() << " objects left, first " << (left.empty() ? "" : left[0]);
    }

    std::optional<verdigo::harness::AgentProcess> m_agent;
    std::unique_ptr<compat::Process> m_panel;
};

TEST_F(PanelSuite, ConnectsToTheSamplePhoneAndStopsWithNothingLeft)
{
    startAgent();
    ASSERT_NE(m_agent->port(), 0) << "see " << m_agent->log();
    pointEngineAtAgent();
    startSuiteAndConnect();
    if (HasFatalFailure())
        return;
    expectConnectingThenConnected();
    stopSuiteWithNothingLeft();
}

TEST_F(PanelSuite, ShowsThePhoneGoneWhenTheAgentDiesAndReconnectsToANewOne)
{
    startAgent();
    const int port = m_agent->port();
    ASSERT_NE(port, 0) << "see " << m_agent->log();
    pointEngineAtAgent();
    startSuiteAndConnect();
    if (HasFatalFailure())
        return;

    // The phone vanishes without a word: the engine notices at its next poll.
    ASSERT_TRUE(m_agent->kill(30000));
    EXPECT_TRUE(waitUntil([] { return g_nEngineStatus == kNoPhone && g_bCablePlugIn == 0; }, std::chrono::seconds(60)))
        << "status " << g_nEngineStatus << ", cable " << g_bCablePlugIn;
    EXPECT_TRUE(m_panel->running());
    EXPECT_NE(FindWindow(nullptr, u"Verdigo"), nullptr) << "the host ended with the phone";

    // A new agent on the same port and image: the engine finds it again.
    startAgent(port);
    ASSERT_EQ(m_agent->port(), port) << "see " << m_agent->log();
    EXPECT_TRUE(waitUntil([&] { return (g_nEngineStatus == kConnected && g_bCablePlugIn == 1) || !m_panel->running(); },
        std::chrono::seconds(120)));
    EXPECT_EQ(g_nEngineStatus, kConnected);
    EXPECT_EQ(g_bCablePlugIn, 1);

    stopSuiteWithNothingLeft();
}

} // namespace
