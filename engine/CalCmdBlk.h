// The calendar block "CMDBLK_CAL" (kind 0x55AB): the request record, its
// server on the IPC thread and its executor on the connection thread. The
// operation travels in m_nCmd (1 open to 9 read calendars).
#pragma once

#include "datamodel/CAccounts.h"
#include "datamodel/CCalendarInfo.h"
#include "datamodel/CCalendars.h"
#include "engine/CMobileEquipment.h"
#include "engine/CmdRecord.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxString.h"

namespace engine {

class CmdBlockServer;

class CCalCmdBlk : public CmdRecord
{
public:
    CCalCmdBlk()
        : CmdRecord(kKindCal)
    { }

protected:
    bool Execute(CMobileEquipment* phone) override;

public:
    int m_nSessionType = 0;
    CalendarStatus m_CalSt{};
    std::uint32_t m_hHandle = 0;
    CCalendarInfo m_Cal;
    Pim::CAccounts m_Accounts;
    Calendar::CCalendars m_Calendars;
    CxString m_hCalendar;
    std::uint32_t m_tStartTime = 0;
    std::uint32_t m_tEndTime = 0;
};

void ServeCalCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package);
// False when the record is not to be completed (no phone object and no
// reply window: the server's wait ends on the restart flag instead).
bool ExecuteCalCmdBlk(CMobileEquipment* phone, CCalCmdBlk& record);

} // namespace engine
