// The host's relay as the modules meet it, serving every record from one
// scripted phone: installs an in-process queue as g_pQueue and answers each
// record on a thread, posting it to its reply window as an owned post (freed
// when that window is gone), as the relay does. A record of a kind the phone
// has no block for goes back with wParam 50, as the relay sends back a kind
// it does not know. Tests hold a request until they release it, swallow one
// (a relay that never answers), add a delay per answer, and change or read
// the phone under the relay's lock.
#pragma once

#include "sdk/tests/support/gui/QueueRelay.h"
#include "sdk/tests/support/phone/ScriptedPhone.h"

#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

namespace verdigo::test {

// The part the modules' fakes share: a fake logs the requests it cares for
// in Logged() and keys holds and swallows by KeyOf(); it calls Start() at
// the end of its constructor and Stop() in its destructor.
class PhoneRelayBase : public QueueRelay
{
public:
    // Runs f on the phone under the relay's lock.
    template<class F>
    auto WithPhone(F f)
    {
        std::lock_guard lock(m_mutex);
        return f(m_phone);
    }
    // The n-th request (1-based) of key is swallowed: freed, never answered.
    void SwallowAt(int key, int nth);
    // Requests taken from the queue so far, swallowed ones included.
    std::size_t Served() const;
    // Each answer waits this long before it is posted.
    void SetDelay(std::chrono::milliseconds delay) { m_delay = delay; }

protected:
    explicit PhoneRelayBase(ScriptedPhone& phone);
    ~PhoneRelayBase() override;

    // Called with m_mutex held, before the phone answers the record.
    virtual void Logged(const void* /*record*/) { }
    // What holds and swallows count by; by default the record's command.
    virtual int KeyOf(const void* record) const { return RecordCommand(record); }

    ScriptedPhone& m_phone;

private:
    void Serve(void* raw) override;
    void Discard(void* raw) override;

    std::pair<int, int> m_swallow{0, 0};
    int m_swallowSeen = 0;
    std::size_t m_served = 0;
    std::chrono::milliseconds m_delay{0};
};

// A module's fake that logs one record type: Logged() appends to m_log
// (m_mutex is held there); the log reads and clears under the lock.
template<class Request>
class LoggingPhoneRelay : public PhoneRelayBase
{
public:
    std::vector<Request> Requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_log;
    }
    // The logged requests' commands, in order.
    std::vector<int> Commands() const
    {
        std::vector<int> commands;
        for (const auto& request : Requests())
            commands.push_back(request.command);
        return commands;
    }
    void ClearLog()
    {
        std::lock_guard lock(m_mutex);
        m_log.clear();
    }

protected:
    using PhoneRelayBase::PhoneRelayBase;

    std::vector<Request> m_log;
};

struct PhoneRequest
{
    std::uint32_t kind = 0;
    int command = 0;
    bool answered = false; // false: no reply window
};

// The relay for a test that drives several blocks: logs kind and command of
// every request and keys holds and swallows by both (Key()).
class PhoneRelay final : public PhoneRelayBase
{
public:
    explicit PhoneRelay(ScriptedPhone& phone);
    ~PhoneRelay() override;

    static constexpr int Key(std::uint32_t kind, int command) { return int(kind) * 1000 + command; }
    std::vector<PhoneRequest> Requests() const;

private:
    void Logged(const void* record) override;
    int KeyOf(const void* record) const override;

    std::vector<PhoneRequest> m_log;
};

} // namespace verdigo::test
