/*
 * Runs the agent and the panel as child processes for a test, and checks from the test's own
 * process that they come up and go away. startAgent must come before pointEngineAtAgent, which
 * reads the agent's port, and startSuiteAndConnect before either stop method, since both use
 * m_panel unchecked. Progress is watched by polling the engine status and the window list through
 * pumpUntil. The destructor ends a panel that a failed test left running.
 */
#include "sdk/tests/support/suite/SuiteRun.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/win/Messages.h"
#include "compat/win/Paths.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace verdigo::test {

SuiteRun::SuiteRun()
{
    g_bTerminateThread = 0;
}

SuiteRun::~SuiteRun()
{
    // After a normal stop the panel is no longer running and this is skipped. Otherwise it gets 60
    // seconds to end by itself, so that it can take its children down, before it is killed.
    if (m_panel && m_panel->running()) {
        m_panel->signal(SIGTERM);
        if (!m_panel->wait(60000))
            m_panel->signal(SIGKILL);
    }
    // Cleared at both ends of a run, so a value set during one test does not carry over into the
    // next.
    g_bTerminateThread = 0;
    ::unsetenv("VERDIGO_TEST_PROBE");
}

std::filesystem::path SuiteRun::phoneImage() const
{
    return compat::tempFolder() / "phone";
}

void SuiteRun::startAgent(int sample, int port, const std::vector<std::string>& extra)
{
    verdigo::harness::AgentSetup setup;
    setup.program = compat::programFolder() / "verdigo-agent";
    setup.image = phoneImage();
    setup.sample = sample;
    setup.port = port;
    setup.extra = extra;
    m_agent.reset();
    m_agent.emplace(setup);
}

void SuiteRun::pointEngineAtAgent()
{
    // The panel the suite starts sets the engine's start flags itself.
    verdigo::writeLocalAgentSettings(m_agent->port());
}

bool SuiteRun::startSuiteAndConnect(bool probe, const std::filesystem::path& folder)
{
    // Set before the panel starts, so that the new process can inherit it; the destructor removes
    // it again.
    if (probe)
        ::setenv("VERDIGO_TEST_PROBE", "1", 1);
    // Nobody is at the screen to answer the start and end reminders.
    SilenceRemindMessage(ACTION_GENERAL, ACTION_BEFORE_UPDATE);
    SilenceRemindMessage(ACTION_GENERAL, ACTION_AFTER_UPDATE);
    m_panel = compat::Process::start((folder.empty() ? compat::programFolder() : folder) / "Dashlet", {});
    if (!m_panel) {
        ADD_FAILURE() << "the panel did not start";
        return false;
    }
    // The wait also ends when the panel exits, so an early crash is reported at once and not after
    // 120 seconds. The status check below then tells the two outcomes apart.
    EXPECT_TRUE(
        pumpUntil([&] { return g_nEngineStatus == kConnected || !m_panel->running(); }, std::chrono::seconds(120)));
    if (g_nEngineStatus != kConnected) {
        ADD_FAILURE() << "the engine is not connected: status " << g_nEngineStatus;
        return false;
    }
    // The host registered with the panel and shows its window.
    const bool shows = pumpUntil([] { return FindWindow(nullptr, u"Verdigo") != nullptr; }, std::chrono::seconds(60));
    EXPECT_TRUE(shows) << "the host's main window does not show";
    return shows;
}

pid_t SuiteRun::hostProcess() const
{
    HWND main = FindWindow(nullptr, u"Verdigo");
    DWORD pid = 0;
    if (!main || GetWindowThreadProcessId(main, &pid) == 0)
        return 0;
    return static_cast<pid_t>(pid);
}

void SuiteRun::stopSuiteWithNothingLeft()
{
    m_panel->signal(SIGTERM);
    expectSuiteEndedWithNothingLeft();
}

std::optional<int> SuiteRun::expectSuiteEndedWithNothingLeft()
{
    // The exit code is only handed back, not judged here; it is empty when the panel is still
    // running after 120 seconds.
    const auto code = m_panel->wait(120000);
    EXPECT_TRUE(code.has_value()) << "the panel did not stop";
    EXPECT_EQ(g_bPanelRunning, 0);
    EXPECT_TRUE(pumpUntil([] { return FindWindow(nullptr, u"Verdigo") == nullptr; }, std::chrono::seconds(30)));
    // Only the shared state this test maps itself is still held.
    const auto objects = compat::runtimeFolder() / "objects";
    std::vector<std::string> left;
    // With the error code given, a folder that cannot be opened yields no entries instead of
    // throwing, and so counts as nothing left.
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(objects, error)) {
        if (item.path().filename() != "mem.VX_COMMONRY_SHARED_STATE")
            left.push_back(item.path().filename().string());
    }
    EXPECT_TRUE(left.empty()) << left.size() << " objects left, first " << (left.empty() ? "" : left[0]);
    return code;
}

} // namespace verdigo::test
