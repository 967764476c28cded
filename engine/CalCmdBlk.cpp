/*
 * Carries a calendar request from its package to the phone object and back. The serving side
 * unpacks the items into a CCalCmdBlk, refuses a record of another kind and packs the reply from
 * the same record. The executing side switches on m_nCmd, calls the matching phone operation and
 * leaves its outcome in m_nResult and m_nLastError. Between open and close, reading sessions also
 * keep the shared progress record up to date.
 */
#include "engine/CalCmdBlk.h"

#include "engine/CmdBlockServer.h"
#include "engine/PimBlockItems.h"
#include "engine/SharedRecords.h"

namespace engine {

namespace {

constexpr BlockKeys key(u"CCalCmdBlk");

constexpr int kUpdateSession = 2;

// A reading session counts its events in the shared progress record, so a
// client that reads a whole calendar can follow the engine; an update gets
// one event per request and knows no total, so it publishes none.
void countCalendarRead(const CCalCmdBlk& r, bool opened)
{
    commonry::SharedProgress* info = g_pCommunicationInfo;
    if (!info || r.m_nSessionType == kUpdateSession)
        return;
    // With m_CalSt[2] at 3, opening publishes 0 of 3 and the first successful read makes it 1 of
    // 3. A read counts only while nCurMemory still holds the 1 that opening put there.
    info->update([&](COMMUNICATION_INFO_DATA& record) {
        if (opened) {
            record.nCurMemory = 1;
            record.nItemTotal = static_cast<std::int32_t>(r.m_CalSt[2]);
            record.nItemCount = 0;
        } else if (record.nCurMemory == 1) {
            ++record.nItemCount;
        }
    });
}

void unpackRequest(CUnpackageBlk& package, CCalCmdBlk& r)
{
    std::uint32_t v = 0;
    // The scratch value is copied only when the item was read, so a missing item leaves the field
    // as it was.
    if (ReadItemU32(package, key(u"m_nCmdType"), v))
        r.m_nCmdType = v;
    if (ReadItemU32(package, key(u"m_nCmd"), v))
        r.m_nCmd = static_cast<int>(v);
    if (ReadItemU32(package, key(u"m_nSessionType"), v))
        r.m_nSessionType = static_cast<int>(v);
    ReadItemWords(package, key(u"m_CalSt"), r.m_CalSt);
    ReadItemU32(package, key(u"m_hHandle"), r.m_hHandle);
    std::u16string text;
    if (ReadItemText(package, key(u"m_hCalendar"), text))
        r.m_hCalendar = CxString(text.c_str());
    ReadItemU32(package, key(u"m_tStartTime"), r.m_tStartTime);
    ReadItemU32(package, key(u"m_tEndTime"), r.m_tEndTime);
    r.m_Cal.UnpackData(key(u"m_Cal"), package);
    r.m_Accounts.UnpackData(key(u"m_Accounts"), package);
    r.m_Calendars.UnpackData(key(u"m_Calendars"), package);
}

// Echoes the request along with its outcome, but not m_hCalendar or the two times, which only the
// request carries.
void packReply(const CCalCmdBlk& r, CPackageBlk& reply)
{
    reply.Add(key(u"m_nCmdType"), static_cast<unsigned int>(r.m_nCmdType));
    reply.Add(key(u"m_nCmd"), r.m_nCmd);
    reply.Add(key(u"m_nSessionType"), r.m_nSessionType);
    AddItemWords(reply, key(u"m_CalSt"), r.m_CalSt);
    reply.Add(key(u"m_hHandle"), static_cast<unsigned int>(r.m_hHandle));
    reply.Add(key(u"m_nResult"), r.m_nResult);
    reply.Add(key(u"m_nLastError"), r.m_nLastError);
    r.m_Cal.PackData(key(u"m_Cal"), reply);
    r.m_Accounts.PackData(key(u"m_Accounts"), reply);
    r.m_Calendars.PackData(key(u"m_Calendars"), reply);
}

} // namespace

void ServeCalCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package)
{
    server.ServeRecord<CCalCmdBlk>(
        client, block, command, kKindCal,
        [&package](CCalCmdBlk& r, CPackageBlk& reply) -> int {
            unpackRequest(package, r);
            if (r.m_nCmdType == kKindCal)
                return 0;
            // A record of another kind would reach another block's executor.
            r.m_nCmdType = kKindCal;
            return RefuseUnsupported(r, reply, packReply);
        },
        [](CCalCmdBlk& r, CPackageBlk& reply) { packReply(r, reply); });
}

bool ExecuteCalCmdBlk(CMobileEquipment* phone, CCalCmdBlk& r)
{
    if (!phone)
        return CompleteWithoutPhone(r);
    int result = 0;
    switch (r.m_nCmd) {
    case 1:
        // The reset must precede the open, or it would wipe the total published below; that total
        // waits for success because the open receives m_CalSt by reference to fill in.
        ResetProgressRecord();
        result = phone->OpenCalendarSession(r.m_nSessionType, r.m_CalSt, r.m_hCalendar, r.m_tStartTime, r.m_tEndTime);
        if (result)
            countCalendarRead(r, true);
        break;
    case 2:
        result = phone->CloseCalendarSession();
        // Done whether or not the close succeeded, so no finished session's count stays behind.
        ResetProgressRecord();
        break;
    case 3:
        result = phone->ReadFirstCalendarEvent(r.m_Cal);
        if (result)
            countCalendarRead(r, false);
        break;
    case 4:
        result = phone->ReadNextCalendarEvent(r.m_hHandle, r.m_Cal);
        if (result)
            countCalendarRead(r, false);
        break;
    case 5:
        // The event goes in by reference and packReply sends m_Cal back, so changes the phone
        // object makes to it reach the client.
        result = phone->AddCalendarEvent(r.m_Cal);
        break;
    case 6:
        result = phone->ModifyCalendarEvent(r.m_Cal);
        break;
    case 7:
        result = phone->DeleteCalendarEvent(r.m_hHandle);
        break;
    case 8:
        result = phone->ReadCalendarAccounts(r.m_Accounts);
        break;
    case 9:
        result = phone->ReadCalendars(r.m_Calendars);
        break;
    default:
        return CompleteUnsupported(r);
    }
    // Any nonzero result becomes 1, while the last error is taken on success too, straight after
    // the operation.
    r.m_nResult = result ? 1 : 0;
    r.m_nLastError = phone->GetLastError();
    return true;
}

bool CCalCmdBlk::Execute(CMobileEquipment* phone)
{
    return ExecuteCalCmdBlk(phone, *this);
}

} // namespace engine
