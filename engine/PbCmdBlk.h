// The contacts block "CMDBLK_PBOOK" (kind 0x55AA): the request record, its
// server on the IPC thread and its executor on the connection thread, with
// the conversion between the suite's contact record and the phone object's.
#pragma once

#include "datamodel/CAccounts.h"
#include "datamodel/CGroups.h"
#include "datamodel/CPersonalInfo.h"
#include "engine/CmdRecord.h"
#include "engine/PhoneRecords.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxString.h"

#include <array>

namespace engine {

class CMobileEquipment;
class CmdBlockServer;

// Not the data model's CPbCmdBlk, on purpose: that one is the plain record a
// module posts to the host's relay with its reply window; this one lives
// inside the engine between its IPC and connection threads, reference
// counted with a queue state (CmdRecord), and travels to and from the relay
// as a package. They share the field names of the contract, not a layout.
class CPbCmdBlk : public CmdRecord
{
public:
    CPbCmdBlk()
        : CmdRecord(kKindPbook)
    { }

protected:
    bool Execute(CMobileEquipment* phone) override;

public:
    int m_nSessionType = 0;
    std::array<std::uint8_t, 32> m_PInfoSt{};
    CPersonalInfo m_PInfo;
    std::uint32_t m_hHandle = 0;
    Pim::CAccounts m_Accounts;
    Pim::CGroups m_Groups;
};

// The phone object's contact as the suite's record (name from the name
// field; phone numbers keep the valid phone characters), and back (the name
// becomes a name field again, so it travels to the phone).
void ToPersonalInfo(const PhoneContact& contact, CPersonalInfo& info);
PhoneContact FromPersonalInfo(const CPersonalInfo& info);

void ServePbCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package);
// phone null: between two sessions. Always completes the record.
void ExecutePbCmdBlk(CMobileEquipment* phone, CPbCmdBlk& record);

} // namespace engine
