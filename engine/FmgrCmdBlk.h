// The file-manager block "CMDBLK_FMGR" (kind 0x55B0): the request record
// with its source and destination file objects, the server on the IPC
// thread and the executor on the connection thread, which works on phone
// objects through the phone object and on PC objects itself.
#pragma once

#include "engine/CmdRecord.h"
#include "engine/FileObject.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxString.h"

namespace engine {

class CMobileEquipment;
class CmdBlockServer;

enum : int {
    kFmgrBegin = 1,
    kFmgrEnd = 2,
    kFmgrGet = 3,
    kFmgrSet = 4,
    kFmgrRemove = 5,
    kFmgrRename = 6,
    kFmgrTotalSpace = 9,
    kFmgrFreeSpace = 10,
    kFmgrCache = 11,
    kFmgrRemovePcFile = 17,
};

class CFmgrCmdBlk : public CmdRecord
{
public:
    CFmgrCmdBlk()
        : CmdRecord(kKindFmgr)
    { }

protected:
    bool Execute(CMobileEquipment* phone) override;

public:
    int m_nSessionType = 0;
    int m_nOperType = 0;
    ME_FMOBJ m_src;
    ME_FMOBJ m_dest;
};

// The operation code of a command name, or 0 for an unknown name.
int FmgrCommandCode(const CxString& command);

void ServeFmgrCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package);
// phone null: between two sessions.
void ExecuteFmgrCmdBlk(CMobileEquipment* phone, CFmgrCmdBlk& record);

} // namespace engine
