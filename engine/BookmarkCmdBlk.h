// The bookmark block "CMDBLK_BOOKMARK" (kind 0x55BB): all of the phone's
// bookmarks as one opaque file, read into the engine's temporary folder or
// sent from a PC file. Server on the IPC thread, executor on the connection
// thread.
#pragma once

#include "engine/CmdRecord.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxString.h"

#include <cstdint>
#include <vector>

namespace engine {

class CMobileEquipment;
class CmdBlockServer;

class CBookmarkCmdBlk : public CmdRecord
{
public:
    CBookmarkCmdBlk()
        : CmdRecord(kKindBookmark)
    { }

protected:
    bool Execute(CMobileEquipment* phone) override;

public:
    CxString strfilename;
    // The request's file data item: kept with the record, never sent (the
    // phone gets the file the name points at).
    std::vector<std::uint8_t> m_fileData;
};

void ServeBookmarkCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package);
// False when the record is not to be completed (no phone object and no
// reply window).
bool ExecuteBookmarkCmdBlk(CMobileEquipment* phone, CBookmarkCmdBlk& record);

} // namespace engine
