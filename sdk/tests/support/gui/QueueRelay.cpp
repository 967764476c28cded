#include "sdk/tests/support/gui/QueueRelay.h"

#include "compat/commonry/Commonry.h"

namespace verdigo::test {

QueueRelay::QueueRelay()
{
    g_pQueue = &m_queue;
}

QueueRelay::~QueueRelay()
{
    // The derived fake has stopped the thread; only the queue is unhooked here.
    if (g_pQueue == &m_queue)
        g_pQueue = nullptr;
}

void QueueRelay::Start()
{
    m_thread = std::thread([this] { Run(); });
}

void QueueRelay::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_released.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (g_pQueue == &m_queue)
        g_pQueue = nullptr;
    while (void* record = m_queue.GetMessageW(0, nullptr, 1))
        Discard(record);
}

void QueueRelay::HoldAt(int key, int nth)
{
    std::lock_guard lock(m_mutex);
    m_hold = {key, nth};
    m_holdSeen = 0;
}

bool QueueRelay::Holding() const
{
    std::lock_guard lock(m_mutex);
    return m_holding;
}

void QueueRelay::Release()
{
    {
        std::lock_guard lock(m_mutex);
        m_hold = {0, 0};
    }
    m_released.notify_all();
}

void QueueRelay::WaitIfHeld(std::unique_lock<std::mutex>& lock, int key)
{
    if (m_hold.first != key || ++m_holdSeen != m_hold.second)
        return;
    m_holding = true;
    m_released.wait(lock, [this] { return m_stop || m_hold.first == 0; });
    m_holding = false;
}

bool QueueRelay::Settled()
{
    // The count first: a record gone from the queue was marked before it went.
    return m_queue.GetMessageCount() == 0 && !m_serving;
}

void QueueRelay::Run()
{
    for (;;) {
        // What was queued before the stop is still served, as the relay does.
        // Marked as served before it leaves the queue, so Settled() never
        // sees a record that is neither queued nor served.
        if (!m_queue.GetMessageW(20, nullptr, 0)) {
            std::lock_guard lock(m_mutex);
            // A record queued just after the wait gave up came before the
            // stop was asked for: it is served too.
            if (m_stop && m_queue.GetMessageCount() == 0)
                return;
            continue;
        }
        m_serving = true;
        if (void* record = m_queue.GetMessageW(0, nullptr, 1)) {
            ++m_taken;
            Serve(record);
        }
        m_serving = false;
    }
}

} // namespace verdigo::test
