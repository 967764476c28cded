// The host's queue when it is full: refuses the chosen inserts (1-based) and
// hands the rest to the queue that was g_pQueue. Installed as g_pQueue for
// its life.
#pragma once

#include "compat/commonry/Commonry.h"
#include "sdk/CxMsgQueue.h"

#include <set>
#include <utility>

namespace verdigo::test {

class RefusingQueue : public CxMsgQueue
{
public:
    explicit RefusingQueue(std::set<int> refused)
        : m_refused(std::move(refused))
        , m_target(g_pQueue)
    {
        g_pQueue = this;
    }
    ~RefusingQueue() override { g_pQueue = m_target; }
    RefusingQueue(const RefusingQueue&) = delete;
    RefusingQueue& operator=(const RefusingQueue&) = delete;

    int InsertMessage(void* data, DWORD length, int atHead, MSGQUEUE_INFO* info) override
    {
        if (m_refused.count(++m_inserts) || !m_target)
            return -1;
        return m_target->InsertMessage(data, length, atHead, info);
    }

private:
    std::set<int> m_refused;
    CxMsgQueue* m_target;
    int m_inserts = 0;
};

} // namespace verdigo::test
