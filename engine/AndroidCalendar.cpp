// The calendar operations of the agent phone: commands 210 to 220.
#include "engine/C_AndroidME.h"

#include "engine/CalendarWire.h"

namespace engine {

namespace {

// Carries out the calendar requests of the phone and turns the replies into events, accounts and
// calendars. A listing starts with ReadFirstCalendarEvent and goes on with ReadNextCalendarEvent;
// neither sends a position, so the phone keeps track of it. The three reads share
// transactCalendarEvent, and adding and modifying share writeCalendarEvent, which ends by reading
// the stored event back. Methods return 1 on success and 0 on failure.
constexpr std::uint16_t kCmdOpen = 210;
constexpr std::uint16_t kCmdAccounts = 211;
constexpr std::uint16_t kCmdCalendars = 212;
constexpr std::uint16_t kCmdReadFirst = 214;
constexpr std::uint16_t kCmdReadNext = 215;
constexpr std::uint16_t kCmdRead = 216;
constexpr std::uint16_t kCmdAdd = 217;
constexpr std::uint16_t kCmdModify = 218;
constexpr std::uint16_t kCmdDelete = 219;
constexpr std::uint16_t kCmdClose = 220;

constexpr int kErrAccountsRead = 21;
constexpr int kErrCalendarRead = 34;
constexpr int kErrCalendarWrite = 35;
constexpr int kErrCalendarDelete = 36;

// The capability limit that bounds the phone's calendar events.
constexpr std::size_t kLimitCalendarEvents = 4;

} // namespace

// The payload is 13 bytes: a byte that is 1 for writing, then the calendar's handle, start and end
// as 32-bit numbers with the high byte first. Only a reading session whose reply carries the count
// fills in status; otherwise a status of 0 still gives 1 and the caller's status is left as it
// was.
int C_AndroidME::OpenCalendarSession(
    int sessionType, CalendarStatus& status, const CxString& calendar, std::uint32_t startTime, std::uint32_t endTime)
{
    m_calStatus.fill(0);
    const bool writing = sessionType != 0;
    Bytes payload;
    payload.push_back(writing ? 1 : 0);
    PutBeU32(payload, ParseHexHandle(calendar));
    PutBeU32(payload, startTime);
    PutBeU32(payload, endTime);
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdOpen, payload);
    const int result = transact(t);
    if (result != 0) {
        // A cancel by the user gets its own code, so the caller can tell it from a broken link.
        if (result == kErrCancelled)
            m_lastError = kErrCancelledByUser;
        return 0;
    }
    const std::uint8_t agentStatus = t.reply.header().status;
    PayloadReader r(t.reply.memory());
    std::uint32_t used = 0;
    if (!writing && agentStatus == 0 && r.u32(used)) {
        const std::uint32_t total = m_capability.nLimits[kLimitCalendarEvents];
        // With a limit of 500 and 120 events on the phone this gives 500, 380, 120, 0. If the
        // phone reports more than the limit, the free count is 0 instead of wrapping round.
        m_calStatus = {total, total >= used ? total - used : 0, used, 0};
        status = m_calStatus;
        m_lastError = 0;
        return 1;
    }
    return agentStatus == 0 ? 1 : 0;
}

int C_AndroidME::CloseCalendarSession()
{
    return closeSession(kCmdClose);
}

int C_AndroidME::ReadFirstCalendarEvent(CCalendarInfo& event)
{
    CAdTransaction t;
    t.request.Set(kCmdReadFirst, nullptr, 0);
    return transactCalendarEvent(t, event);
}

// The handle is not used: the phone itself knows which event comes next.
int C_AndroidME::ReadNextCalendarEvent(std::uint32_t, CCalendarInfo& event)
{
    CAdTransaction t;
    t.request.Set(kCmdReadNext, nullptr, 0);
    return transactCalendarEvent(t, event);
}

// The event is emptied before the request, so after a failure it holds nothing but the handle. A
// caller that needs the old content must pass a copy, as writeCalendarEvent does.
int C_AndroidME::ReadCalendarEvent(std::uint32_t handle, CCalendarInfo& event)
{
    event.Empty();
    event.SetHandle(handle);
    Bytes payload;
    PutBeU32(payload, handle);
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdRead, payload);
    return transactCalendarEvent(t, event);
}

int C_AndroidME::transactCalendarEvent(CAdTransaction& t, CCalendarInfo& event)
{
    const int result = transact(t);
    // A link that failed mid-list is not the end of the list: it gets the
    // read error, never a stale 51 from before.
    if (!MapAgentStatus(result != 0 ? result : t.reply.header().status, true, kErrCalendarRead))
        return 0;
    if (!ParseCalendarEvent(t.reply.memory(), event))
        return fail(kErrCalendarRead);
    return 1;
}

int C_AndroidME::AddCalendarEvent(CCalendarInfo& event)
{
    return writeCalendarEvent(event, true);
}

int C_AndroidME::ModifyCalendarEvent(CCalendarInfo& event)
{
    return writeCalendarEvent(event, false);
}

int C_AndroidME::writeCalendarEvent(CCalendarInfo& event, bool adding)
{
    Bytes payload;
    BuildCalendarEvent(payload, event, adding);
    CAdTransaction t;
    t.request.SetFromBuffer(adding ? kCmdAdd : kCmdModify, payload);
    const int result = transact(t);
    std::uint32_t handle = 0;
    PayloadReader r(t.reply.memory());
    if (result != 0)
        return fail(TransactionError(result, kErrCalendarWrite));
    // The order of the two tests matters: the handle is read only from a reply with status 0. A
    // success without a handle counts as a failure, since the event could not be named later.
    if (t.reply.header().status != 0 || !r.u32(handle))
        return fail(kErrCalendarWrite);
    event.SetHandle(handle);
    // The phone holds the event now. A read-back that fails leaves it as
    // sent: a failure here would have the caller write it a second time.
    CCalendarInfo stored(event);
    if (ReadCalendarEvent(handle, stored))
        event = stored;
    // Clears the error a failed read-back may have left, because the write itself succeeded.
    m_lastError = 0;
    return 1;
}

int C_AndroidME::DeleteCalendarEvent(std::uint32_t handle)
{
    Bytes payload;
    PutBeU32(payload, handle);
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdDelete, payload);
    const int result = transact(t);
    if (!MapAgentStatus(result != 0 ? result : t.reply.header().status, true, kErrCalendarDelete))
        return 0;
    return 1;
}

int C_AndroidME::ReadCalendarAccounts(Pim::CAccounts& accounts)
{
    CAdTransaction t;
    t.request.Set(kCmdAccounts, nullptr, 0);
    t.SetTimeouts(30000, 15000, -1);
    const int result = transact(t);
    if (!MapAgentStatus(result != 0 ? result : t.reply.header().status, true, kErrCalendarRead))
        return 0;
    std::vector<PhoneAccount> list;
    // Only a negative result is a failure; the caller's list is still untouched at this point.
    if (ParseAccountsReply(t.reply.memory(), list) < 0)
        return fail(kErrAccountsRead);
    // The old accounts go only after the reply has been parsed, so a failed read leaves the
    // caller's list as it was.
    accounts.RemoveAll();
    for (const auto& a : list) {
        auto* account = new Pim::CAccount(a.name.c_str(), a.type.c_str());
        account->SetHandle(a.handle.c_str());
        accounts.AddTail(account, 0, true);
    }
    return 1;
}

int C_AndroidME::ReadCalendars(Calendar::CCalendars& calendars)
{
    Bytes payload;
    PutBeU32(payload, 0);
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdCalendars, payload);
    t.SetTimeouts(30000, 15000, -1);
    const int result = transact(t);
    if (!MapAgentStatus(result != 0 ? result : t.reply.header().status, true, kErrCalendarRead))
        return 0;
    if (ParseCalendarList(t.reply.memory(), calendars) < 0)
        return fail(kErrCalendarRead);
    return 1;
}

} // namespace engine
