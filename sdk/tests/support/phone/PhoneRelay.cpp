/*
 * Takes each queued record along one path: it is logged, held if a test asks for it, answered by
 * the scripted phone and posted to its reply window. The steps up to the phone's answer run under
 * the relay's lock; the delay and the post come after it, so a slow answer does not block a test
 * that reads the phone.
 */
#include "sdk/tests/support/phone/PhoneRelay.h"

#include "compat/win/Messages.h"

#include <cstring>
#include <thread>
#include <type_traits>

namespace verdigo::test {

PhoneRelayBase::PhoneRelayBase(ScriptedPhone& phone)
    : m_phone(phone)
{ }

PhoneRelayBase::~PhoneRelayBase() = default;

void PhoneRelayBase::SwallowAt(int key, int nth)
{
    // Counting starts afresh, so earlier requests do not count towards nth.
    std::lock_guard lock(m_mutex);
    m_swallow = {key, nth};
    m_swallowSeen = 0;
}

std::size_t PhoneRelayBase::Served() const
{
    std::lock_guard lock(m_mutex);
    return m_served;
}

void PhoneRelayBase::Discard(void* raw)
{
    // A record of a kind unknown here has a type only its sender knows: it
    // stays allocated, as the relay leaves it.
    VisitRecord(raw, [](auto& record) { delete &record; });
}

void PhoneRelayBase::Serve(void* raw)
{
    bool swallow = false;
    {
        std::unique_lock lock(m_mutex);
        const int key = KeyOf(raw);
        // Logging comes before the wait, so a held request is already in the log.
        Logged(raw);
        WaitIfHeld(lock, key);
        // The counter moves only for a matching key, as && stops at the first false test.
        swallow = m_swallow.first == key && m_swallow.second > 0 && ++m_swallowSeen == m_swallow.second;
        if (!swallow)
            m_phone.Serve(raw);
        ++m_served;
    }
    if (swallow)
        return Discard(raw);
    if (m_delay.count() > 0)
        std::this_thread::sleep_for(m_delay);
    const bool known = VisitRecord(raw, [](auto& record) {
        using Record = std::remove_reference_t<decltype(record)>;
        // Read first, because the unique_ptr owns the record from the post on.
        const HWND window = record.m_hReplyWnd;
        const UINT message = record.m_nReplyMsg;
        compat::postOwned(window, message, 0, std::unique_ptr<Record>(&record));
    });
    if (!known) {
        relay::CmdBlkHeader header;
        std::memcpy(&header, raw, sizeof header);
        // The empty deleter leaves the record allocated, since its type is unknown here.
        compat::postOwnedMessage(header.m_hReplyWnd, header.m_nReplyMsg, cmdblk::kErrNotSupported, raw, [](void*) {});
    }
}

PhoneRelay::PhoneRelay(ScriptedPhone& phone)
    : PhoneRelayBase(phone)
{
    Start();
}

PhoneRelay::~PhoneRelay()
{
    // The serving thread must end while this class's Logged() and KeyOf() still exist.
    Stop();
}

std::vector<PhoneRequest> PhoneRelay::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

void PhoneRelay::Logged(const void* record)
{
    relay::CmdBlkHeader header;
    std::memcpy(&header, record, sizeof header);
    m_log.push_back({header.m_nCmdType, RecordCommand(record), header.m_hReplyWnd != nullptr});
}

int PhoneRelay::KeyOf(const void* record) const
{
    // Kind 3 with command 12 gives 3012.
    return Key(RecordKind(record), RecordCommand(record));
}

} // namespace verdigo::test
