// The whole suite, real processes on the offscreen platform: verdigo-agent
// with a sample phone on 127.0.0.1, Dashlet, which starts Veyor and
// Keystone; the engine goes from connecting to connected, the host's main
// window shows, and a stop request ends everything with no shared object
// left behind. The same road again with the agent killed mid-session.
#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/suite/SuiteRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace verdigo::test;

namespace {

constexpr int kConnected = SuiteRun::kConnected;
constexpr int kNoPhone = SuiteRun::kNoPhone;

class PanelSuite : public ::testing::Test
{
protected:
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

    SuiteRun m_suite;
};

TEST_F(PanelSuite, ConnectsToTheSamplePhoneAndStopsWithNothingLeft)
{
    m_suite.startAgent(5);
    ASSERT_NE(m_suite.agent().port(), 0) << "see " << m_suite.agent().log();
    m_suite.pointEngineAtAgent();
    ASSERT_TRUE(m_suite.startSuiteAndConnect());
    expectConnectingThenConnected();
    m_suite.stopSuiteWithNothingLeft();
}

TEST_F(PanelSuite, ShowsThePhoneGoneWhenTheAgentDiesAndReconnectsToANewOne)
{
    m_suite.startAgent(5);
    const int port = m_suite.agent().port();
    ASSERT_NE(port, 0) << "see " << m_suite.agent().log();
    m_suite.pointEngineAtAgent();
    ASSERT_TRUE(m_suite.startSuiteAndConnect());

    // The phone vanishes without a word: the engine notices at its next poll.
    ASSERT_TRUE(m_suite.agent().kill(30000));
    EXPECT_TRUE(pumpUntil([] { return g_nEngineStatus == kNoPhone && g_bCablePlugIn == 0; }, std::chrono::seconds(60)))
        << "status " << g_nEngineStatus << ", cable " << g_bCablePlugIn;
    EXPECT_TRUE(m_suite.panel().running());
    EXPECT_NE(FindWindow(nullptr, u"Verdigo"), nullptr) << "the host ended with the phone";

    // A new agent on the same port and image: the engine finds it again.
    // Only the status can say so: the panel takes the cable flag at its
    // next tick, often before the engine's after-connect work ends. The
    // new agent's first battery answer is held so that it always does.
    m_suite.startAgent(0, port, {"--fault", "stall@1", "--stall-ms", "2000"});
    ASSERT_EQ(m_suite.agent().port(), port) << "see " << m_suite.agent().log();
    EXPECT_TRUE(pumpUntil(
        [&] { return g_nEngineStatus == kConnected || !m_suite.panel().running(); }, std::chrono::seconds(120)))
        << "status " << g_nEngineStatus << ", see " << m_suite.agent().log();
    EXPECT_EQ(g_nEngineStatus, kConnected);
    EXPECT_TRUE(m_suite.panel().running());

    m_suite.stopSuiteWithNothingLeft();
}

} // namespace
