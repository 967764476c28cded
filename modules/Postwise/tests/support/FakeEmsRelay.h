// The host's relay as the messages module meets it: installs an in-process
// queue as g_pQueue and serves it on a thread from scripted phone messages,
// one record at a time, posting each answered record to its reply window (or
// freeing it when there is none). Tests read the request log, hold an answer
// back until they release it, or drop one as a relay that never answers.
#pragma once

#include "modules/Postwise/tests/support/ScriptedMessages.h"
#include "sdk/tests/support/gui/QueueRelay.h"

#include <map>
#include <utility>
#include <vector>

namespace postwise::test {

struct RelayedEms
{
    int command = 0;
    int sessionType = 0;
    int timeStamp = 0;
    DWORD handle = 0;
    std::u16string recipient;
    std::u16string text;
};

class FakeEmsRelay : public verdigo::test::QueueRelay
{
public:
    explicit FakeEmsRelay(ScriptedMessages& phone);
    ~FakeEmsRelay() override;

    std::vector<RelayedEms> Requests() const;
    std::vector<int> Commands() const;
    std::size_t Served() const;
    // The n-th request (1-based) of command is swallowed: no reply ever.
    void SwallowAt(int command, int nth);
    void ClearLog();

private:
    void Serve(void* raw) override;
    void Discard(void* raw) override;

    ScriptedMessages& m_phone;
    std::vector<RelayedEms> m_log;
    std::pair<int, int> m_swallow{0, 0};
    std::map<int, int> m_seen;
    std::size_t m_served = 0;
};

} // namespace postwise::test
