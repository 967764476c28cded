// The file-transfer block "CMDBLK_FILETRANS" (kind 0x55B9): a text-style
// door to the file manager's operations. Requests name objects in bracketed
// text keys; folders come back as "||"-separated text lines in
// "<FT_DESCRIPTION>". The server runs on the IPC thread, the executor and
// the known file objects on the connection thread.
#pragma once

#include "engine/CmdRecord.h"
#include "engine/FileObject.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxString.h"

#include <string>

namespace engine {

class CMobileEquipment;
class CmdBlockServer;

class CFileTransCmdBlk : public CmdRecord
{
public:
    CFileTransCmdBlk()
        : CmdRecord(kKindFileTrans)
    { }

protected:
    bool Execute(CMobileEquipment* phone) override;

public:
    int m_nSessionType = 0;
    int m_nOperType = 0;
    ME_FMOBJ m_src;
    ME_FMOBJ m_dest;
};

inline constexpr char16_t kDriveMarker[] = u"[~DRIVE~]";
inline constexpr char16_t kEmptyName[] = u"[@mPt#Y]";

// The short text form of one object (one "<...>" entry).
std::u16string EncodeFileObject(ME_FMOBJ& object);
// The short form of the children (folders, then files), or of the object itself.
std::u16string EncodeFileObjects(ME_FMOBJ& object, bool itself);
// The long form of playlist answers: the media details, playlist figures,
// device and file path too; paths unwrapped, empty texts as kEmptyName.
std::u16string EncodeFileObjectLong(ME_FMOBJ& object);
std::u16string EncodeFileObjectsLong(ME_FMOBJ& object, bool itself);

// Fills the record from a command-style request ("<FT_COMMAND>"), its code
// included (0 for an unknown command word).
void DecodeFtCommand(CUnpackageBlk& package, CFileTransCmdBlk& record);
// Fills the record from a playlist-style request ("<FT_SESSION>") by the
// record's code (19 to 22); false, and nothing read, without a session word.
bool DecodeFtSession(CUnpackageBlk& package, CFileTransCmdBlk& record);

void ServeFileTransCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block,
    const CxString& command, CUnpackageBlk& package);
// phone null: between two sessions.
void ExecuteFileTransCmdBlk(CMobileEquipment* phone, CFileTransCmdBlk& record);

} // namespace engine
