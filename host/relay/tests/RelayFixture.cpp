/*
 * Runs a relay between a fake engine and a window that belongs to the test thread. SetUp sets the
 * shared flags and makes the window and the engine; startRelay then starts the relay on the same
 * queue name, and send puts records into g_pQueue. What the relay posts lands in m_seen, but only
 * while waitFor or pumpFor dispatches on the test thread. TearDown stops the relay before the
 * engine and the window go.
 */
#include "RelayFixture.h"

#include "compat/commonry/Commonry.h"
#include "sdk/CxMsgQueue.h"
#include "sdk/tests/support/MessageWait.h"
#include "sdk/tests/support/WaitUntil.h"

#include <atomic>

namespace relaytest {

void RelayFixture::SetUp()
{
    static std::atomic<int> next{0};
    // The process id keeps test programs that run side by side apart, the counter the fixtures
    // within one program.
    const std::string name = "RelayTest" + std::to_string(compat::currentProcessId()) + "_" + std::to_string(next++);
    m_queueName.assign(name.begin(), name.end());
    SetSystemExistFlag(true);
    g_bTerminateThread = 0;
    g_bRestartPhone = 0;
    // With neither reading reported, the link check takes the engine as up, whatever battery and
    // signal values are left over.
    commonry::state().cap.update([&](ME_CAPABILITY& cap) { cap.nBatterySupport = 0; });
    commonry::state().cap.update([&](ME_CAPABILITY& cap) { cap.nSignalSupport = 0; });
    m_window = compat::createWindow(u"", u"relay test frame", [this](HWND w, UINT m, WPARAM wp, LPARAM lp) {
        // Only what the relay posts; the window's own creation messages are not.
        if (m == WM_CLOSE || m >= WM_USER)
            m_seen.push_back({w, m, wp, lp});
        return LRESULT(0);
    });
    ASSERT_TRUE(m_window);
    g_pMainFrame = m_window;
    m_engine = std::make_unique<FakeEngine>(m_queueName);
}

void RelayFixture::TearDown()
{
    stopRelay();
    m_engine.reset();
    g_pMainFrame = nullptr;
    if (m_window)
        DestroyWindow(m_window);
    g_bTerminateThread = 0;
    g_bRestartPhone = 0;
}

relay::RelayTiming RelayFixture::fastTiming()
{
    relay::RelayTiming timing;
    timing.slice = std::chrono::milliseconds(200);
    timing.emsSlice = std::chrono::milliseconds(300);
    timing.restartPause = std::chrono::milliseconds(50);
    timing.requestDeadline = std::chrono::milliseconds(5000);
    timing.flagPoll = std::chrono::milliseconds(20);
    return timing;
}

void RelayFixture::startRelay(relay::RelayTiming timing)
{
    m_relay = std::make_unique<relay::CommandRelay>(m_queueName, timing);
    ASSERT_TRUE(m_relay->start());
    ASSERT_TRUE(verdigo::test::waitUntil([] { return g_pQueue != nullptr; }));
}

void RelayFixture::stopRelay()
{
    if (m_relay)
        m_relay->stop();
    m_relay.reset();
}

void RelayFixture::send(void* record)
{
    // A failed assertion here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(g_pQueue);
    ASSERT_GE(g_pQueue->InsertMessage(record, 0, 0, nullptr), 0);
}

Posted RelayFixture::waitFor(UINT message, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    // Kept across the rounds, so a recorded message is compared once; those with other numbers
    // stay in m_seen for later waits.
    std::size_t looked = 0;
    while (std::chrono::steady_clock::now() < end) {
        for (; looked < m_seen.size(); ++looked)
            if (m_seen[looked].message == message) {
                Posted found = m_seen[looked];
                m_seen.erase(m_seen.begin() + std::ptrdiff_t(looked));
                return found;
            }
        MSG msg;
        if (verdigo::test::getMessageWithin(&msg, std::chrono::milliseconds(50)) == TRUE)
            DispatchMessage(&msg);
    }
    return {nullptr, message, 0, 0};
}

void RelayFixture::pumpFor(std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    MSG msg;
    while (std::chrono::steady_clock::now() < end)
        if (verdigo::test::getMessageWithin(&msg, std::chrono::milliseconds(10)) == TRUE)
            DispatchMessage(&msg);
}

} // namespace relaytest
