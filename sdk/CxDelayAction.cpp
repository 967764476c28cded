/*
 * Debounces requests on one thread. RegisterAction queues small heap blocks, and run() takes them
 * off, keeping the newest as pending until the queue stays silent for the whole delay. Each action
 * that run() takes ends in discard(), also after act(), so the discard callback is the place to
 * release what a value refers to. The destructor queues a quit request and joins the thread.
 */
#include "sdk/CxDelayAction.h"

#include "compat/win/Messages.h"
#include "compat/win/Waitable.h"
#include "sdk/CxMsgQueue.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr DWORD kMinimumDelay = 50;
constexpr DWORD kDelayQueueCapacity = 2048;

} // namespace

CxDelayAction::CxDelayAction(void* user, CX_DELAY_ACTION_PROC onAction, CX_DELAY_ACTION_PROC onDiscard, DWORD delay)
    : m_queue(std::make_unique<CxMsgQueue>(kDelayQueueCapacity, 0))
    , m_user(user)
    , m_onAction(onAction)
    , m_onDiscard(onDiscard)
    , m_delay(std::max(delay, kMinimumDelay))
{
    start();
}

CxDelayAction::CxDelayAction(HWND window, UINT message, WPARAM actionParam, WPARAM discardParam, DWORD delay)
    : m_queue(std::make_unique<CxMsgQueue>(kDelayQueueCapacity, 0))
    , m_window(window)
    , m_message(message)
    , m_actionParam(actionParam)
    , m_discardParam(discardParam)
    , m_delay(std::max(delay, kMinimumDelay))
{
    start();
}

CxDelayAction::~CxDelayAction()
{
    // Clearing m_running first turns away later RegisterAction calls. It is already 0 when the
    // thread did not start, and then there is nothing to join.
    if (m_running) {
        m_running = 0;
        auto* quit = new _THREAD_ACTION_DATA{0, 0};
        // The quit request must arrive; a full queue drains as the thread works.
        while (m_queue->InsertMessage(quit, sizeof *quit, 0, nullptr) < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_thread->join();
    }
    while (void* left = m_queue->GetMessageW(0, nullptr, 1))
        delete static_cast<_THREAD_ACTION_DATA*>(left);
}

void CxDelayAction::start()
{
    m_thread = std::make_unique<compat::Thread>([this] { run(); });
    m_running = m_thread->started() ? 1 : 0;
}

int CxDelayAction::RegisterAction(LONG value)
{
    if (!m_running)
        return 0;
    auto* request = new _THREAD_ACTION_DATA{1, value};
    // A negative result means the queue did not take the block, so it is freed here; once queued
    // it belongs to the thread.
    if (m_queue->InsertMessage(request, sizeof *request, 0, nullptr) < 0) {
        delete request;
        return 0;
    }
    return 1;
}

// A callback wins over a window; with neither, nothing happens.
void CxDelayAction::act(LONG value)
{
    if (m_onAction)
        m_onAction(m_user, value);
    else if (m_window)
        PostMessage(m_window, m_message, m_actionParam, value);
}

void CxDelayAction::discard(_THREAD_ACTION_DATA* request)
{
    if (m_onDiscard)
        m_onDiscard(m_user, request->nValue);
    else if (m_window)
        PostMessage(m_window, m_message, m_discardParam, request->nValue);
    delete request;
}

// With a delay of 200 and the values 1, 2, 3 registered at 0, 100 and 150 ms, 1 is discarded at
// 100, 2 at 150, and 3 is acted on and discarded at about 350.
void CxDelayAction::run()
{
    _THREAD_ACTION_DATA* pending = nullptr;
    auto quit = [&](_THREAD_ACTION_DATA* request) {
        delete request;
        // The pending one goes behind what is queued; all of it is discarded.
        while (void* left = m_queue->GetMessageW(0, nullptr, 1))
            discard(static_cast<_THREAD_ACTION_DATA*>(left));
        if (pending)
            discard(pending);
    };
    for (;;) {
        // Without a pending request there is no deadline to keep, so the wait is endless; with
        // one, a null result means that the delay ran out.
        auto* request
            = static_cast<_THREAD_ACTION_DATA*>(m_queue->GetMessageW(pending ? m_delay : INFINITE, nullptr, 1));
        if (request) {
            if (request->nKind == 0) {
                quit(request);
                return;
            }
            if (pending)
                discard(pending);
            pending = request;
            continue;
        }
        if (!pending)
            continue;
        // The delay passed: anything that came meanwhile still supersedes.
        while (auto* newer = static_cast<_THREAD_ACTION_DATA*>(m_queue->GetMessageW(0, nullptr, 1))) {
            if (newer->nKind == 0) {
                quit(newer);
                return;
            }
            discard(pending);
            pending = newer;
        }
        act(pending->nValue);
        discard(pending);
        pending = nullptr;
    }
}
