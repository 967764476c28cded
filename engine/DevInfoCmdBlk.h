// The device information block "CMDBLK_DEVINFO" (kind 0x55BC): one command,
// "CMD_DEVIFO_GETSTATS", answered with the phone's identity texts and its
// two storage blocks. Server on the IPC thread, executor on the connection thread.
#pragma once

#include "engine/CmdRecord.h"
#include "engine/DeviceStatistics.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxString.h"

namespace engine {

class CMobileEquipment;
class CmdBlockServer;

class CDevInfoCmdBlk : public CmdRecord
{
public:
    CDevInfoCmdBlk()
        : CmdRecord(kKindDevInfo)
    { }

protected:
    bool Execute(CMobileEquipment* phone) override;

public:
    DeviceStatistics m_devStat;
};

void ServeDevInfoCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package);
// False when the record is not to be completed: without a phone object a
// record with no reply window (every record the engine builds) is left to
// its server's wait, which ends on the restart flag with the preset kErrNotConnected.
bool ExecuteDevInfoCmdBlk(CMobileEquipment* phone, CDevInfoCmdBlk& record);

} // namespace engine
