// The whole suite, real processes on the offscreen platform: verdigo-agent
// with a sample phone on 127.0.0.1, Dashlet, which starts Veyor and
// Keystone; the engine goes from connecting to connected, the host's main
// window shows, and a stop request ends everything with no shared object
// left behind. The same road again with the agent killed mid-session, and
// with the engine killed mid-session.
#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/suite/SuiteRun.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

using namespace verdigo::test;

namespace {

constexpr int kConnected = SuiteRun::kConnected;
constexpr int kNoPhone = SuiteRun::kNoPhone;

// The child of parent that runs the program of that name; 0 when none.
pid_t childNamed(pid_t parent, const std::string& name)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > line.size())
            continue;
        const std::string comm = line.substr(open + 1, close - open - 1);
        const pid_t ppid = static_cast<pid_t>(std::atol(line.c_str() + line.find(' ', close + 2) + 1));
        if (comm == name && ppid == parent)
            return static_cast<pid_t>(std::atol(line.c_str()));
    }
    return 0;
}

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

TEST_F(PanelSuite, AKilledEngineStopsTheSuiteAndLeavesNoWindowShowingThePhone)
{
    m_suite.startAgent(5);
    ASSERT_NE(m_suite.agent().port(), 0) << "see " << m_suite.agent().log();
    m_suite.pointEngineAtAgent();
    ASSERT_TRUE(m_suite.startSuiteAndConnect());
    const pid_t engine = childNamed(m_suite.panel().pid(), "Veyor");
    ASSERT_GT(engine, 0);

    // Killed, the engine cannot say the phone is gone: the panel, which
    // watches it, stops the suite and says so in its place.
    ASSERT_EQ(::kill(engine, SIGKILL), 0);
    EXPECT_TRUE(pumpUntil([] { return g_nEngineStatus != kConnected; }, std::chrono::seconds(30)))
        << "the tray icon and the host's sidebar still show the phone connected";
    m_suite.expectSuiteEndedWithNothingLeft();
    EXPECT_EQ(g_nEngineStatus, kNoPhone);
}

} // namespace
