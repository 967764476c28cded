// The cache refresh block "CMDBLK_REFLASH" (kind 0x55B4): a module declares
// that it has caught up with the phone's data, and the shared "cache
// modified" flag is cleared, in order behind the commands sent before it.
#pragma once

#include "engine/CmdRecord.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxString.h"

namespace engine {

class CMobileEquipment;
class CmdBlockServer;

class CReflashCmdBlk : public CmdRecord
{
public:
    CReflashCmdBlk()
        : CmdRecord(kKindReflash)
    { }

protected:
    bool Execute(CMobileEquipment* phone) override;

public:
};

void ServeReflashCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package);
// False when the record is not to be completed (no phone object and no
// reply window).
bool ExecuteReflashCmdBlk(CMobileEquipment* phone, CReflashCmdBlk& record);

} // namespace engine
