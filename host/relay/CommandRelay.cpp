#include "host/relay/CommandRelay.h"

#include "host/relay/RelayKinds.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/FlagWatcher.h"
#include "compat/win/Messages.h"
#include "compat/win/NamedObjects.h"
#include "sdk/CxLogMsg.h"
#include "sdk/CxMsgQueue.h"
#include "sdk/MSGQUEUE_INFO.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <system_error>

namespace relay {

namespace {

void postToFrame(UINT message, WPARAM wParam)
{
    if (HWND frame = g_pMainFrame)
        PostMessage(frame, message, wParam, 0);
}

// Queued by wake(): ends the relay's wait; never a record, never dispatched.
char wakeMarker;
void* const kWake = &wakeMarker;

} // namespace

bool CheckEngineLink()
{
    const auto batteryReported = static_cast<std::int32_t>(g_cap.nBatterySupport) > 0;
    const auto signalReported = static_cast<std::int32_t>(g_cap.nSignalSupport) > 0;
    bool up = true;
    if (signalReported)
        up = g_nRSSI != -1;
    if (batteryReported) {
        const int battery = g_nBattery;
        if (battery == -1)
            return false;
        if (battery >= 0 && battery <= 100)
            return true;
    }
    return up;
}

CommandRelay::CommandRelay(std::u16string queueName, RelayTiming timing)
    : m_queueName(std::move(queueName))
    , m_timing(timing)
{ }

CommandRelay::~CommandRelay()
{
    stop();
}

bool CommandRelay::start()
{
    if (m_thread.joinable())
        return true;
    m_closing = false;
    m_running = true;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        m_running = false;
        return false;
    }
    return true;
}

void CommandRelay::stop()
{
    if (!m_thread.joinable())
        return;
    m_closing = true;
    wake();
    m_thread.join();
    m_stopAtExit.reset();
}

std::uint32_t CommandRelay::watcherThreadId() const
{
    std::lock_guard guard(m_wakeLock);
    return m_watcher ? m_watcher->threadId() : 0;
}

void CommandRelay::wake()
{
    std::lock_guard guard(m_wakeLock);
    // A full queue refuses the marker: the relay does not wait then.
    if (m_wakeQueue)
        m_wakeQueue->InsertMessage(kWake, 0, 0, nullptr);
    m_wakeCondition.notify_all();
}

void CommandRelay::run()
{
    m_threadId = compat::systemThreadId();
    EngineExchange exchange(
        m_queueName, m_timing, [this] { return m_closing.load(); },
        [] {
            if (!CheckEngineLink())
                postToFrame(WM_ENGINE_CONNECT, 0);
        });
    auto queue = std::make_unique<CxMsgQueue>(2048, 0);
    // Made before the first look at the flags: a change after that look wakes us.
    std::optional<commonry::FlagWatcher> watcher(std::in_place, [this] { wake(); });
    // Without a watcher (no thread to be had) the shared flags are looked at
    // every flagPoll; stop() wakes us itself either way.
    const bool watching = watcher->running();
    {
        std::lock_guard guard(m_wakeLock);
        m_wakeQueue = queue.get();
        m_watcher = &*watcher;
    }
    // Made once the shared objects above exist (with the statics they use):
    // an exit() stops the relay before it destroys them. Dropped by stop()
    // after the join.
    m_stopAtExit.emplace([this] {
        // An exit on this thread cannot join it.
        if (std::this_thread::get_id() != m_thread.get_id())
            stop();
    });
    g_pQueue = queue.get();
    RelayKinds kinds(exchange, [](WPARAM up) { postToFrame(WM_ENGINE_CONNECT, up); });
    bool connectPending = true;
    // Only a system flag that stood and fell ends the relay: a host started
    // without the panel never sees it set, and keeps its window.
    bool systemSeen = false;
    const auto systemGone = [&] {
        if (CheckSystemExistFlag()) {
            systemSeen = true;
            return false;
        }
        return systemSeen;
    };

    // A record, the wake marker, or null when the time ran out.
    const auto take = [&](UINT timeoutMs) {
        MSGQUEUE_INFO info;
        return queue->GetMessageW(timeoutMs, &info, 1);
    };
    const auto drain = [&] {
        while (void* record = take(0))
            if (record != kWake)
                kinds.dispatch(record);
    };
    // The end of one wait that ends at end: without a watcher, a flagPoll at most.
    const auto stepEnd = [&](std::chrono::steady_clock::time_point end) {
        return watching ? end : std::min(end, std::chrono::steady_clock::now() + m_timing.flagPoll);
    };
    const auto msUntil = [](std::chrono::steady_clock::time_point end) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        return UINT(std::clamp<long long>(left.count(), 0, INT_MAX));
    };
    if (!g_bTerminateThread) {
        while (!m_closing && !systemGone()) {
            while (!g_bRestartPhone) {
                if (g_bTerminateThread || m_closing)
                    break;
                if (connectPending) {
                    postToFrame(WM_ENGINE_CONNECT, 1);
                    connectPending = false;
                }
                // The whole slice in one wait: a record, stop() or a flag
                // change (through the watcher) ends it early.
                void* record = nullptr;
                const auto sliceEnd = std::chrono::steady_clock::now() + m_timing.slice;
                while (!record && !m_closing && !g_bTerminateThread && !g_bRestartPhone
                    && std::chrono::steady_clock::now() < sliceEnd) {
                    record = take(msUntil(stepEnd(sliceEnd)));
                    if (record == kWake)
                        record = nullptr;
                }
                if (!record) {
                    if (m_closing || g_bTerminateThread || g_bRestartPhone)
                        continue;
                    if (systemGone()) {
                        m_closing = true;
                        break;
                    }
                    if (!CheckEngineLink())
                        postToFrame(WM_ENGINE_CONNECT, 0);
                    continue;
                }
                kinds.dispatch(record);
            }
            // One of the flags is set: every record still queued is answered at once.
            drain();
            if (g_bRestartPhone) {
                connectPending = true;
                // Records that come in meanwhile stay queued until the pause ends.
                const auto pauseEnd = std::chrono::steady_clock::now() + m_timing.restartPause;
                std::unique_lock lock(m_wakeLock);
                while (!m_closing && !g_bTerminateThread && std::chrono::steady_clock::now() < pauseEnd)
                    m_wakeCondition.wait_until(lock, stepEnd(pauseEnd));
            }
            if (g_bTerminateThread)
                break;
        }
    }
    g_pQueue = nullptr;
    // Records that came in after the last drain: answered, not dropped.
    m_closing = true;
    drain();
    {
        std::lock_guard guard(m_wakeLock);
        m_wakeQueue = nullptr;
        m_watcher = nullptr;
    }
    watcher.reset();
    queue.reset();
    postToFrame(WM_CLOSE, 0);
    m_threadId = 0;
    m_running = false;
}

} // namespace relay
