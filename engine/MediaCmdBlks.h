// The media and application blocks: pictures and logos "CMDBLK_LOGO",
// ringtones "CMDBLK_RINGTONE", videos "CMDBLK_VIDEO", music "CMDBLK_AUDIO"
// and applications "CMDBLK_APPMGR". Each has its request record, its server
// (IPC thread) and its executor (connection thread); an executor returns
// false when the record is not to be completed (no phone object and no
// reply window: its server's wait ends on the restart flag with kErrNotConnected).
#pragma once

#include "datamodel/CAudioFile.h"
#include "datamodel/CAudioFolder.h"
#include "engine/CmdRecord.h"
#include "engine/MediaRecords.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxString.h"

#include <array>

namespace engine {

class CMobileEquipment;
class CmdBlockServer;

class CLogoCmdBlk : public CmdRecord
{
public:
    CLogoCmdBlk()
        : CmdRecord(kKindLogo)
    { }

protected:
    bool Execute(CMobileEquipment* phone) override;

public:
    std::uint32_t m_nSessionType = 0;
    std::uint32_t m_nOperType = 0;
    std::array<std::uint8_t, 16> m_picSt{};
    std::uint32_t m_nIndex = 0;
    ME_PICTURE m_picture;
};

class CMelodyCmdBlk : public CmdRecord
{
public:
    CMelodyCmdBlk()
        : CmdRecord(kKindMelody)
    { }

protected:
    bool Execute(CMobileEquipment* phone) override;

public:
    std::uint32_t m_nSessionType = 0;
    std::uint32_t m_nOperType = 0;
    std::array<std::uint8_t, 16> m_toneSt{};
    std::uint32_t m_nIndex = 0;
    ME_MELODY m_melody;
};

class CVideoCmdBlk : public CmdRecord
{
public:
    CVideoCmdBlk()
        : CmdRecord(kKindVideo)
    { }

protected:
    bool Execute(CMobileEquipment* phone) override;

public:
    std::uint32_t m_nSessionType = 0;
    std::uint32_t m_nOperType = 0;
    std::array<std::uint8_t, 16> m_VideoSt{};
    std::uint32_t m_nIndex = 0;
    ME_VIDEO m_video;
};

class CAudioCmdBlk : public CmdRecord
{
public:
    CAudioCmdBlk()
        : CmdRecord(kKindAudio)
    { }

protected:
    bool Execute(CMobileEquipment* phone) override;

public:
    std::uint32_t m_nSessionType = 0;
    std::uint32_t m_nOperType = 0;
    std::u16string m_handle;
    std::u16string m_sNewName;
    CAudioFolder m_folder{CAudioFolder::ST_FOLDER, 3};
    CAudioFile m_file{7};
};

class CAppMgrCmdBlk : public CmdRecord
{
public:
    CAppMgrCmdBlk()
        : CmdRecord(kKindAppMgr)
    { }

protected:
    bool Execute(CMobileEquipment* phone) override;

public:
    std::uint32_t m_nSessionType = 0;
    ME_APPOBJ m_obj;
};

void ServeLogoCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package);
void ServeMelodyCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package);
void ServeVideoCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package);
void ServeAudioCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package);
void ServeAppMgrCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package);

bool ExecuteLogoCmdBlk(CMobileEquipment* phone, CLogoCmdBlk& record);
bool ExecuteMelodyCmdBlk(CMobileEquipment* phone, CMelodyCmdBlk& record);
bool ExecuteVideoCmdBlk(CMobileEquipment* phone, CVideoCmdBlk& record);
bool ExecuteAudioCmdBlk(CMobileEquipment* phone, CAudioCmdBlk& record);
bool ExecuteAppMgrCmdBlk(CMobileEquipment* phone, CAppMgrCmdBlk& record);

// The operation code of a command name of the block (0: not a command of it).
int LogoCommandCode(const CxString& command);
int MelodyCommandCode(const CxString& command);
int VideoCommandCode(const CxString& command);
int AudioCommandCode(const CxString& command);
int AppMgrCommandCode(const CxString& command);

} // namespace engine
