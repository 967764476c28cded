// The queue-thread part of the modules' fake relays: installs an in-process
// queue as g_pQueue for its life and serves it on a thread, one record at a
// time, as the host's relay does. A module's fake relay answers each record
// in Serve() and frees a record left unserved in Discard(); it calls Start()
// at the end of its constructor and Stop() in its destructor, so the thread
// never sees a half-built or half-gone fake.
#pragma once

#include "sdk/CxMsgQueue.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <utility>

namespace verdigo::test {

class QueueRelay
{
public:
    QueueRelay(const QueueRelay&) = delete;
    QueueRelay& operator=(const QueueRelay&) = delete;

    // Serves what is queued, then stops the thread and frees what is left.
    void Stop();

    // The n-th request (1-based) of key waits until Release().
    void HoldAt(int key, int nth);
    // True once a held request is waiting.
    bool Holding() const;
    void Release();
    // True when nothing is queued and no record is being served: all that
    // was sent before the call has been answered and logged.
    bool Settled();
    // Records taken from the queue so far.
    std::size_t Taken() const { return m_taken; }

protected:
    QueueRelay();
    virtual ~QueueRelay();

    void Start();
    // Takes the record over: answers and posts it, or frees it.
    virtual void Serve(void* record) = 0;
    virtual void Discard(void* record) = 0;
    // Called from Serve() with m_mutex held: waits here while a hold on key is due.
    void WaitIfHeld(std::unique_lock<std::mutex>& lock, int key);

    CxMsgQueue m_queue;
    mutable std::mutex m_mutex;

private:
    void Run();

    std::thread m_thread;
    std::condition_variable m_released;
    std::pair<int, int> m_hold{0, 0};
    int m_holdSeen = 0;
    bool m_holding = false;
    bool m_stop = false;
    std::atomic<bool> m_serving{false};
    std::atomic<std::size_t> m_taken{0};
};

} // namespace verdigo::test
