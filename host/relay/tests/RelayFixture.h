// A relay thread against a fake engine, with a window on the test thread
// standing in for the main frame and for the modules' reply windows: the
// test sends records through g_pQueue and pumps its own queue for what
// comes back. Short slices and deadlines; every wait is bounded.
#pragma once

#include "FakeEngine.h"

#include "host/relay/CommandRelay.h"

#include "compat/win/Messages.h"
#include "sdk/tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace relaytest {

struct Posted
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class RelayFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static relay::RelayTiming fastTiming();
    void startRelay(relay::RelayTiming timing = fastTiming());
    void stopRelay();
    // Queues the record for the relay (g_pQueue must exist).
    void send(void* record);
    // Pumps until a message of that number reaches our window; null lParam when none came.
    // The first message of that number posted to the window, dispatching
    // meanwhile; a null window in it when none came before the deadline.
    Posted waitFor(UINT message, std::chrono::milliseconds deadline = verdigo::test::kDeadline);
    // Pumps what is pending now and a little more, without blocking long.
    void pumpFor(std::chrono::milliseconds span);

    std::u16string m_queueName;
    HWND m_window = nullptr;
    std::vector<Posted> m_seen;
    std::unique_ptr<FakeEngine> m_engine;
    std::unique_ptr<relay::CommandRelay> m_relay;
};

} // namespace relaytest
