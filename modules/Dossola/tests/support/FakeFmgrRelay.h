// The host's relay as the file manager meets it: installs an in-process
// queue as g_pQueue and serves it on a thread from a scripted storage, one
// record at a time, posting each answered record to its reply window (freed
// when that window is gone, as the relay does). Tests read the request log
// and hold an answer back until they release it.
#pragma once

#include "modules/Dossola/tests/support/ScriptedStorage.h"
#include "sdk/tests/support/gui/QueueRelay.h"

#include <mutex>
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

// Holds (HoldAt) are keyed by op, kRefreshOp for cache-refresh records.
class FakeFmgrRelay : public verdigo::test::QueueRelay
{
public:
    explicit FakeFmgrRelay(ScriptedStorage& storage);
    ~FakeFmgrRelay() override;

    std::vector<RelayedFmgr> Requests() const;
    std::vector<int> Ops() const;
    // The op that stands for cache-refresh records in holds and Ops().
    static constexpr int kRefreshOp = -1;
    // Runs f on the storage under the relay's lock.
    template<class F>
    auto WithStorage(F f)
    {
        std::lock_guard lock(m_mutex);
        return f(m_storage);
    }

private:
    void Serve(void* raw) override;
    void Discard(void* raw) override;

    ScriptedStorage& m_storage;
    std::vector<RelayedFmgr> m_log;
};

} // namespace dossola::test
