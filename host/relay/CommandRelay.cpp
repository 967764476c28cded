#include "host/relay/CommandRelay.h"

#include "host/relay/RelayKinds.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "sdk/CxLogMsg.h"
#include "sdk/CxMsgQueue.h"
#include "sdk/MSGQUEUE_INFO.h"

#include <algorithm>
#include <memory>
#include <system_error>

namespace relay {

namespace {

void postToFrame(UINT message, WPARAM wParam)
{
    if (HWND frame = g_pMainFrame)
        PostMessage(frame, message, wParam, 0);
}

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
    m_thread.join();
}

void CommandRelay::run()
{
    EngineExchange exchange(
        m_queueName, m_timing, [this] { return m_closing.load(); },
        [] {
            if (!CheckEngineLink())
                postToFrame(WM_ENGINE_CONNECT, 0);
        });
    auto queue = std::make_unique<CxMsgQueue>(2048, 0);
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

    const auto take = [&](UINT timeoutMs) {
        MSGQUEUE_INFO info;
        return queue->GetMessageW(timeoutMs, &info, 1);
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
                // Short waits inside the slice, so a stop is seen quickly.
                void* record = nullptr;
                const auto sliceEnd = std::chrono::steady_clock::now() + m_timing.slice;
                while (!record && !m_closing && !g_bTerminateThread && !g_bRestartPhone
                    && std::chrono::steady_clock::now() < sliceEnd)
                    record = take(UINT(m_timing.flagPoll.count()));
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
            while (void* record = take(0))
                kinds.dispatch(record);
            if (g_bRestartPhone) {
                connectPending = true;
                const auto pauseEnd = std::chrono::steady_clock::now() + m_timing.restartPause;
                while (!m_closing && !g_bTerminateThread && std::chrono::steady_clock::now() < pauseEnd)
                    std::this_thread::sleep_for(std::min(m_timing.flagPoll, m_timing.restartPause));
            }
            if (g_bTerminateThread)
                break;
        }
    }
    g_pQueue = nullptr;
    // Records that came in after the last drain: answered, not dropped.
    m_closing = true;
    while (void* record = take(0))
        kinds.dispatch(record);
    queue.reset();
    postToFrame(WM_CLOSE, 0);
    m_running = false;
}

} // namespace relay
