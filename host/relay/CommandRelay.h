// The relay thread: owns the host's in-process request queue (g_pQueue)
// and its ends of the engine's queues, serves one record at a time, tells
// the main frame whether the phone link stands (WM_ENGINE_CONNECT) and
// closes it when the suite shuts down. Stopped cooperatively: stop() sets
// the closing flag, which every wait looks at, and joins. Made, started and
// stopped on the UI thread.
#pragma once

#include "keystonerelay_export.h"

#include "host/relay/EngineExchange.h"
#include "sdk/ModuleMessages.h"

#include <atomic>
#include <string>
#include <thread>

namespace relay {

using modmsg::WM_ENGINE_CONNECT;

// The link check: the battery and signal the phone reports, when it
// reports them (g_cap, g_nBattery, g_nRSSI).
KEYSTONERELAY_EXPORT bool CheckEngineLink();

class KEYSTONERELAY_EXPORT CommandRelay
{
public:
    explicit CommandRelay(std::u16string queueName, RelayTiming timing = {});
    ~CommandRelay();
    CommandRelay(const CommandRelay&) = delete;
    CommandRelay& operator=(const CommandRelay&) = delete;

    // False when the thread could not be started.
    bool start();
    // Sets the closing flag and joins the thread.
    void stop();
    bool running() const { return m_running.load(); }
    // 0 after a normal end, 1 when the request queue could not be made.
    int exitCode() const { return m_exitCode.load(); }
    const std::u16string& queueName() const { return m_queueName; }
    bool closing() const { return m_closing.load(); }

private:
    void run();

    std::u16string m_queueName;
    RelayTiming m_timing;
    std::thread m_thread;
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_running{false};
    std::atomic<int> m_exitCode{0};
};

} // namespace relay
