// The host's relay as a module meets it: installs an in-process queue as
// g_pQueue and serves it on a thread from a scripted phone, one record at a
// time, posting each answered record to its reply window (or freeing it when
// there is none, as the relay does). Tests read the request log, hold an
// answer back until they release it, and add a delay per answer.
#pragma once

#include "modules/Rolodeck/tests/support/ScriptedPhone.h"
#include "sdk/tests/support/gui/QueueRelay.h"

#include <chrono>
#include <vector>

namespace rolodeck::test {

struct RelayedRequest
{
    int command = 0;
    DWORD handle = 0; // m_hHandle for reads, the contact's handle otherwise
    std::u16string name; // the contact's name for adds, modifies, deletes
    bool answered = false; // false: no reply window, freed by the relay
};

// Holds (HoldAt) are keyed by command.
class FakeRelay : public verdigo::test::QueueRelay
{
public:
    explicit FakeRelay(ScriptedPhone& phone);
    ~FakeRelay() override;

    std::vector<RelayedRequest> Requests() const;
    std::vector<int> Commands() const;
    void SetDelay(std::chrono::milliseconds delay) { m_delay = delay; }

private:
    void Serve(void* raw) override;
    void Discard(void* raw) override;

    ScriptedPhone& m_phone;
    std::vector<RelayedRequest> m_log;
    std::chrono::milliseconds m_delay{0};
};

} // namespace rolodeck::test
