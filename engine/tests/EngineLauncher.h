// Test support: the Veyor program as the panel starts it (start string,
// queue name, the agent's port in the settings), with the test as panel and
// host relay exchanging command-block packages over the system queues.
// Every wait has a deadline.
#pragma once

#include "sdk/tests/support/engine/EngineHarness.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "sdk/CPackageBlk.h"
#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <optional>
#include <string>

namespace enginetest {

using verdigo::harness::Reply;

class EngineLauncher
{
public:
    explicit EngineLauncher(int agentPort)
    {
        verdigo::harness::pointEngineAtAgent(agentPort);

        const auto start = verdigo::harness::panelStart(verdigo::test::programFolder());
        m_relay
            = std::make_unique<verdigo::harness::Relay>(start.queueName, verdigo::harness::Relay::Match::SameRouting);
        std::string error;
        m_process = compat::Process::start(
            verdigo::test::programFolder() / "Veyor", {compat::utf16ToUtf8(start.startString)}, {}, &error);
        EXPECT_TRUE(m_process) << error;
    }

    ~EngineLauncher()
    {
        if (m_process && m_process->running() && !stop())
            m_process->signal(SIGKILL);
        // Later engines of this process start with the flag down.
        g_bTerminateThread = 0;
    }
    EngineLauncher(const EngineLauncher&) = delete;
    EngineLauncher& operator=(const EngineLauncher&) = delete;

    bool connected()
    {
        return verdigo::harness::waitUntil([] { return g_nEngineStatus == 3; });
    }

    // Sends the package and waits for the reply with the same routing
    // fields; not received when none came before the deadline.
    Reply exchange(CPackageBlk& package, const char16_t* client = u"PHONEBK_VD")
    {
        return m_relay->exchange(package, client);
    }

    // A request the link may meet while it is being rebuilt: a 54 answer
    // is tried again while the engine says it is connected, until the
    // deadline (the status can show connected a moment before the restart
    // is over, so a count of tries would run out under load).
    Reply exchangeWhenUp(CPackageBlk& package, const char16_t* client = u"PHONEBK_VD")
    {
        Reply reply;
        if (!connected())
            return reply;
        verdigo::harness::waitUntil([&] {
            if (g_nEngineStatus != 3)
                return false;
            reply = exchange(package, client);
            return !reply.received || reply.lastError() != 54;
        });
        return reply;
    }

    // Closes this side's queues, sets the shutdown flag and waits for the
    // end: the exit code, or empty when the engine did not end in time.
    std::optional<int> stop()
    {
        m_relay->close();
        g_bTerminateThread = 1;
        return m_process ? m_process->wait(60000) : std::nullopt;
    }

private:
    std::unique_ptr<verdigo::harness::Relay> m_relay;
    std::unique_ptr<compat::Process> m_process;
};

} // namespace enginetest
