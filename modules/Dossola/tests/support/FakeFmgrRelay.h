// The host's relay as the file manager meets it: installs an in-process
// queue as g_pQueue and serves it on a thread from a scripted storage, one
// record at a time, posting each answered record to its reply window (freed
// when that window is gone, as the relay does). Tests read the request log
// and hold an answer back until they release it.
#pragma once

#include "modules/Dossola/tests/support/ScriptedStorage.h"
#include "sdk/CxMsgQueue.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace dossola::test {

struct RelayedFmgr
{
    int op = 0;
    bool refresh = false; // a cache-refresh record
    std::u16string source; // the source object's handle
    std::u16string sourceName;
    std::u16string destination;
    int sessionType = 0;
    int operType = 0;
};

class FakeFmgrRelay
{
public:
    explicit FakeFmgrRelay(ScriptedStorage& storage);
    ~FakeFmgrRelay();
    FakeFmgrRelay(const FakeFmgrRelay&) = delete;
    FakeFmgrRelay& operator=(const FakeFmgrRelay&) = delete;

    // Serves what is queued, then stops the thread.
    void Stop();

    std::vector<RelayedFmgr> Requests() const;
    std::vector<int> Ops() const;
    // The op that stands for cache-refresh records in holds and Ops().
    static constexpr int kRefreshOp = -1;
    // The n-th request (1-based) of op waits until Release().
    void HoldAt(int op, int nth);
    bool Holding() const;
    void Release();
    // Runs f on the storage under the relay's lock.
    template<class F>
    auto WithStorage(F f)
    {
        std::lock_guard lock(m_mutex);
        return f(m_storage);
    }

private:
    void Run();

    ScriptedStorage& m_storage;
    CxMsgQueue m_queue;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::vector<RelayedFmgr> m_log;
    std::pair<int, int> m_hold{0, 0};
    int m_holdSeen = 0;
    bool m_holding = false;
    bool m_stop = false;
};

} // namespace dossola::test
