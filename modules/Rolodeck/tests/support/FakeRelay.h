// The host's relay as a module meets it: installs an in-process queue as
// g_pQueue and serves it on a thread from a scripted phone, one record at a
// time, posting each answered record to its reply window (or freeing it when
// there is none, as the relay does). Tests read the request log, hold an
// answer back until they release it, and add a delay per answer.
#pragma once

#include "modules/Rolodeck/tests/support/ScriptedPhone.h"
#include "sdk/CxMsgQueue.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace rolodeck::test {

struct RelayedRequest
{
    int command = 0;
    DWORD handle = 0; // m_hHandle for reads, the contact's handle otherwise
    std::u16string name; // the contact's name for adds, modifies, deletes
    bool answered = false; // false: no reply window, freed by the relay
};

class FakeRelay
{
public:
    explicit FakeRelay(ScriptedPhone& phone);
    ~FakeRelay();
    FakeRelay(const FakeRelay&) = delete;
    FakeRelay& operator=(const FakeRelay&) = delete;

    // Serves what is queued, then stops the thread.
    void Stop();

    std::vector<RelayedRequest> Requests() const;
    std::vector<int> Commands() const;
    // The n-th request (1-based) of command waits until Release().
    void HoldAt(int command, int nth);
    // True once a held request is waiting.
    bool Holding() const;
    void Release();
    void SetDelay(std::chrono::milliseconds delay) { m_delay = delay; }

private:
    void Run();

    ScriptedPhone& m_phone;
    CxMsgQueue m_queue;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::vector<RelayedRequest> m_log;
    std::pair<int, int> m_hold{0, 0};
    int m_holdSeen = 0;
    bool m_holding = false;
    bool m_stop = false;
    std::chrono::milliseconds m_delay{0};
};

} // namespace rolodeck::test
