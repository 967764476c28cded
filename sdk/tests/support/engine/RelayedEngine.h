// What a module's end-to-end test runs against: verdigo-agent with a sample
// phone on 127.0.0.1, Veyor started with a start string as the panel builds
// it, and the host's relay thread serving g_pQueue (telling a main frame when
// the engine connects, when one is asked for). The test program links the
// host's relay.
#pragma once

#include "compat/win/Process.h"
#include "host/relay/CommandRelay.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/engine/EngineHarness.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace verdigo::harness {

class RelayedEngine
{
public:
    // Starts the agent with a sample phone in image; agentArgs are further
    // options of the agent (its faults).
    RelayedEngine(
        const std::filesystem::path& image, int sample, bool mainFrame = true, std::vector<std::string> agentArgs = {})
        : m_mainFrame(mainFrame)
    {
        m_setup.program = verdigo::test::programFolder() / "verdigo-agent";
        m_setup.image = image;
        m_setup.sample = sample;
        m_setup.extra = std::move(agentArgs);
        m_agent = std::make_unique<AgentProcess>(m_setup);
    }
    ~RelayedEngine() { stop(); }
    RelayedEngine(const RelayedEngine&) = delete;
    RelayedEngine& operator=(const RelayedEngine&) = delete;

    // The engine and the relay, once the agent is up.
    ::testing::AssertionResult start()
    {
        if (m_agent->port() == 0)
            return ::testing::AssertionFailure() << "the agent did not start, see " << m_agent->log();
        pointEngineAtAgent(m_agent->port());
        const auto folder = verdigo::test::programFolder();
        const auto panel = panelStart(folder);
        std::string error;
        m_engine = compat::Process::start(folder / "Veyor", {compat::utf16ToUtf8(panel.startString)}, {}, &error);
        if (!m_engine)
            return ::testing::AssertionFailure() << "Veyor did not start: " << error;
        if (!waitUntil([] { return g_nEngineStatus == 3; }))
            return ::testing::AssertionFailure() << "the engine did not connect to the agent";
        if (m_mainFrame) {
            m_frame = compat::createWindow(u"", u"main frame", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT(0); });
            g_pMainFrame = m_frame;
        }
        m_relay = std::make_unique<relay::CommandRelay>(panel.queueName);
        if (!m_relay->start())
            return ::testing::AssertionFailure() << "the relay did not start";
        if (!waitUntil([] { return g_pQueue != nullptr; }))
            return ::testing::AssertionFailure() << "the relay installed no queue";
        return ::testing::AssertionSuccess();
    }

    // Stops the relay, then the engine and the agent; a failure when either
    // does not end as asked.
    void stop()
    {
        if (m_stopped)
            return;
        m_stopped = true;
        if (m_relay)
            m_relay->stop();
        if (m_frame) {
            g_pMainFrame = nullptr;
            DestroyWindow(m_frame);
        }
        if (m_engine) {
            g_bTerminateThread = 1;
            if (!m_engine->wait(60000)) {
                m_engine->signal(SIGKILL);
                ADD_FAILURE() << "the engine did not stop";
            }
            g_bTerminateThread = 0;
        }
        if (m_agentKilled)
            return;
        EXPECT_EQ(m_agent->stop(30000).value_or(-1), 0);
    }

    AgentProcess& agent() { return *m_agent; }
    // Ends the agent at once, as a phone that vanishes; stop() then expects
    // no clean exit of it.
    bool killAgent(int waitMs)
    {
        m_agentKilled = true;
        return m_agent->kill(waitMs);
    }
    // After killAgent: a new agent on the same phone image and port, with
    // these options, once the engine has seen the phone go and has found
    // the new one.
    ::testing::AssertionResult restartAgent(std::vector<std::string> agentArgs = {})
    {
        if (!waitUntil([] { return g_nEngineStatus != 3; }))
            return ::testing::AssertionFailure() << "the engine did not see the phone go";
        AgentSetup setup = m_setup;
        setup.sample = 0;
        setup.port = m_agent->port();
        setup.extra = std::move(agentArgs);
        m_agent = std::make_unique<AgentProcess>(setup);
        m_agentKilled = false;
        if (m_agent->port() != setup.port)
            return ::testing::AssertionFailure() << "the new agent did not take the port, see " << m_agent->log();
        if (!waitUntil([] { return g_nEngineStatus == 3; }))
            return ::testing::AssertionFailure() << "the engine did not connect to the new agent";
        return ::testing::AssertionSuccess();
    }

private:
    bool m_mainFrame = true;
    bool m_stopped = false;
    bool m_agentKilled = false;
    AgentSetup m_setup;
    std::unique_ptr<AgentProcess> m_agent;
    std::unique_ptr<compat::Process> m_engine;
    HWND m_frame = nullptr;
    std::unique_ptr<relay::CommandRelay> m_relay;
};

} // namespace verdigo::harness
