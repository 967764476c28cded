// The relay thread: owns the host's in-process request queue (g_pQueue)
// and its ends of the engine's queues, serves one record at a time, tells
// the main frame whether the phone link stands (WM_ENGINE_CONNECT) and
// closes it when the suite shuts down. Stopped cooperatively: stop() sets
// the closing flag, which every wait looks at, and joins. At rest it sleeps
// on its queue for whole slices: stop() and a flag watcher (a change of the
// shared terminate or restart flag) wake it. Made, started and stopped on
// the UI thread.
#pragma once

#include "keystonerelay_export.h"

#include "compat/win/StopSignals.h"
#include "host/relay/EngineExchange.h"
#include "sdk/ModuleMessages.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class CxMsgQueue;

namespace commonry {
class FlagWatcher;
}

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
    // The kernel ids of the relay's thread and of its flag watcher's while
    // they run (0 otherwise): for tests and diagnostics.
    std::uint32_t threadId() const { return m_threadId.load(); }
    std::uint32_t watcherThreadId() const;

private:
    void run();
    // Ends the relay's current wait so that it looks at its flags again.
    void wake();

    std::u16string m_queueName;
    RelayTiming m_timing;
    std::thread m_thread;
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_running{false};
    std::atomic<int> m_exitCode{0};
    std::atomic<std::uint32_t> m_threadId{0};
    // What wake() reaches while run() has them; the condition ends the
    // restart pause, which leaves the queue alone.
    mutable std::mutex m_wakeLock;
    std::condition_variable m_wakeCondition;
    CxMsgQueue* m_wakeQueue = nullptr;
    const commonry::FlagWatcher* m_watcher = nullptr;
    // Qt ends the host with exit() when the display goes: the relay and its
    // watcher read the shared state and queues, which exit() then destroys.
    // Made on the relay's thread, dropped by stop().
    std::optional<compat::StopAtExit> m_stopAtExit;
};

} // namespace relay
