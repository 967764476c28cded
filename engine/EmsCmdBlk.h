// The message block "CMDBLK_EMS" (kind 0x55B3): the request record, its
// server on the IPC thread and its executor on the connection thread. The
// operation travels in the command name; the server reads only the keys
// that the command needs.
#pragma once

#include "datamodel/CGsmPhoneNo.h"
#include "datamodel/CSmContext.h"
#include "engine/CMobileEquipment.h"
#include "engine/CmdRecord.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxString.h"

#include <string>

namespace engine {

class CmdBlockServer;

class CEmsCmdBlk : public CmdRecord
{
public:
    CEmsCmdBlk()
        : CmdRecord(kKindEms)
    { }

protected:
    bool Execute(CMobileEquipment* phone) override;

public:
    int m_nSessionType = 0;
    std::uint32_t m_tTimeStamp = 0;
    MessageStatus m_smSt{};
    std::uint32_t m_hHandle = 0xFFFFFFFF;
    CSmContext m_ems;
    CGsmPhoneNo m_Recipient;
    std::u16string m_szSignature; // at most 160 units
};

void ServeEmsCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package);
// False when the record is not to be completed (no phone object and no
// reply window).
bool ExecuteEmsCmdBlk(CMobileEquipment* phone, CEmsCmdBlk& record);

} // namespace engine
