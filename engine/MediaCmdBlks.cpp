#include "engine/MediaCmdBlks.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "engine/CMobileEquipment.h"
#include "engine/CmdBlockServer.h"
#include "engine/SharedRecords.h"

#include <cstring>

namespace engine {

namespace {

constexpr int kErrUnsupported = 50;
constexpr int kErrLinkDown = 54;

bool readU32(CUnpackageBlk& package, const std::u16string& key, std::uint32_t& value)
{
    void* data = nullptr;
    DWORD length = 0;
    if (!package.GetData(key.c_str(), data, length) || length != 4)
        return false;
    std::memcpy(&value, data, 4);
    return true;
}

void readText(CUnpackageBlk& package, const std::u16string& key, std::u16string& value)
{
    void* data = nullptr;
    DWORD length = 0;
    if (!package.GetData(key.c_str(), data, length))
        return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::u16string text;
    for (DWORD at = 0; at + 1 < length; at += 2) {
        const auto unit = static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8);
        if (!unit)
            break;
        text += unit;
    }
    value = std::move(text);
}

template<std::size_t N>
void readBlock(CUnpackageBlk& package, const std::u16string& key, std::array<std::uint8_t, N>& block)
{
    void* data = nullptr;
    DWORD length = 0;
    if (package.GetData(key.c_str(), data, length) && length == N)
        std::memcpy(block.data(), data, N);
}

int codeOf(const CxString& command, std::initializer_list<std::pair<const char16_t*, int>> table)
{
    for (const auto& [name, code] : table)
        if (command == name)
            return code;
    return 0;
}

// Without a phone object: 54 for a record that has a reply window, else no
// completion at all.
bool noPhone(CmdRecord& r)
{
    if (!r.m_hWnd || !IsWindow(r.m_hWnd))
        return false;
    r.m_nResult = 0;
    r.m_nLastError = kErrLinkDown;
    return true;
}

// The common end of a server: the record's result and last error, or 54
// when the connection thread still holds it.
void reply(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CPackageBlk& package, const CmdRecord& r)
{
    server.SendReplyBlk(client, block, command, package, r.m_nResult, r.m_nLastError);
}

} // namespace

int LogoCommandCode(const CxString& command)
{
    return codeOf(command,
        {{u"CMD_LOGO_BEGIN", 1}, {u"CMD_LOGO_END", 2}, {u"CMD_LOGO_GETFIRST", 3}, {u"CMD_LOGO_GETNEXT", 4},
            {u"CMD_LOGO_GETCURDIR", 19}, {u"CMD_LOGO_SETCURDIR", 20}, {u"CMD_LOGO_GET", 5}, {u"CMD_LOGO_ADD", 6},
            {u"CMD_LOGO_MODIFY", 7}, {u"CMD_LOGO_REMOVE", 8}, {u"CMD_LOGO_SEND", 9}, {u"CMD_LOGO_RENAME", 10},
            {u"CMD_LOGO_SET_WALLPAPER", 11}, {u"CMD_LOGO_SET_SCREEN2_WALLPAPER", 12},
            {u"CMD_LOGO_SET_STARTUP_LOGO", 13}, {u"CMD_LOGO_SET_SCREEN2_STARTUP_LOGO", 14},
            {u"CMD_LOGO_SET_SHUTDOWN_LOGO", 15}, {u"CMD_LOGO_SET_SCREEN2_SHUTDOWN_LOGO", 16},
            {u"CMD_LOGO_SET_OPERATOR_LOGO", 17}, {u"CMD_LOGO_SET_SCREEN_SAVER", 18}});
}

int MelodyCommandCode(const CxString& command)
{
    return codeOf(command,
        {{u"CMD_MELODY_BEGIN", 1}, {u"CMD_MELODY_END", 2}, {u"CMD_MELODY_GETFIRST", 3}, {u"CMD_MELODY_GETNEXT", 4},
            {u"CMD_MELODY_GETCURDIR", 11}, {u"CMD_MELODY_SETCURDIR", 12}, {u"CMD_MELODY_GET", 5},
            {u"CMD_MELODY_ADD", 6}, {u"CMD_MELODY_MODIFY", 7}, {u"CMD_MELODY_REMOVE", 8}, {u"CMD_MELODY_SEND", 9},
            {u"CMD_MELODY_RENAME", 10}, {u"CMD_MELODY_SET_SHUTDOWN", 13}});
}

int VideoCommandCode(const CxString& command)
{
    return codeOf(command,
        {{u"CMD_VIDEO_BEGIN", 1}, {u"CMD_VIDEO_END", 2}, {u"CMD_VIDEO_GETFIRST", 3}, {u"CMD_VIDEO_GETNEXT", 4},
            {u"CMD_VIDEO_GETCURDIR", 11}, {u"CMD_VIDEO_SETCURDIR", 12}, {u"CMD_VIDEO_GET", 5}, {u"CMD_VIDEO_ADD", 6},
            {u"CMD_VIDEO_MODIFY", 7}, {u"CMD_VIDEO_REMOVE", 8}, {u"CMD_VIDEO_SEND", 9}, {u"CMD_VIDEO_RENAME", 10}});
}

int AudioCommandCode(const CxString& command)
{
    return codeOf(command,
        {{u"CMD_AUDIO_BEGIN", 1}, {u"CMD_AUDIO_END", 2}, {u"CMD_AUDIO_GETDIR", 3}, {u"CMD_AUDIO_GETDATA", 4},
            {u"CMD_AUDIO_ADDDATA", 5}, {u"CMD_AUDIO_ADDFOLDER", 6}, {u"CMD_AUDIO_MODIFYDATA", 7},
            {u"CMD_AUDIO_MODIFYFOLDER", 8}, {u"CMD_AUDIO_RENAME", 9}, {u"CMD_AUDIO_REMOVE", 10},
            {u"CMD_AUDIO_SETRINGTONE", 11}});
}

int AppMgrCommandCode(const CxString& command)
{
    return codeOf(command,
        {{u"CMD_APPMGR_BEGIN", 1}, {u"CMD_APPMGR_END", 2}, {u"CMD_APPMGR_GETHANDLES", 3},
            {u"CMD_APPMGR_GETPROPERTY", 4}, {u"CMD_APPMGR_GETICON", 5}, {u"CMD_APPMGR_GETPACKAGE", 6},
            {u"CMD_APPMGR_INSTALL", 7}, {u"CMD_APPMGR_UNINSTALL", 8}});
}

// ---- pictures, ringtones and videos: the same frame, their own object

namespace {

template<typename Record, typename Object>
void serveListing(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package, int code, std::uint32_t kind, const char16_t* statusKey, Object Record::*object,
    std::array<std::uint8_t, 16> Record::*status)
{
    CPackageBlk out;
    if (server.context().Interrupted()) {
        server.SendReplyBlk(client, block, command, out, 0, kErrLinkDown);
        return;
    }
    RecordRef ref(new Record);
    auto& r = static_cast<Record&>(*ref.get());
    r.m_nResult = 0;
    if (!code) {
        r.m_nLastError = kErrUnsupported;
        reply(server, client, block, command, out, r);
        return;
    }
    r.m_nCmd = code;
    if (code == 1) {
        readU32(package, u"m_nSessionType", r.m_nSessionType);
        readU32(package, u"m_nOperType", r.m_nOperType);
        readBlock(package, statusKey, r.*status);
    } else if (code != 2) {
        (r.*object).UnpackData(u"", package);
    }
    const RecordRef completed = server.ForwardToConnection(client, kind, ref);
    if (!CmdBlockServer::MayRead(completed, ref)) {
        server.SendReplyBlk(client, block, command, out, 0, kErrLinkDown);
        return;
    }
    if (code != 1 && code != 2)
        (r.*object).PackData(u"", out);
    reply(server, client, block, command, out, r);
}

} // namespace

void ServeLogoCmdBlk(
    CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command, CUnpackageBlk& p)
{
    serveListing(server, client, block, command, p, LogoCommandCode(command), kKindLogo, u"m_picSt",
        &CLogoCmdBlk::m_picture, &CLogoCmdBlk::m_picSt);
}

void ServeMelodyCmdBlk(
    CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command, CUnpackageBlk& p)
{
    serveListing(server, client, block, command, p, MelodyCommandCode(command), kKindMelody, u"m_toneSt",
        &CMelodyCmdBlk::m_melody, &CMelodyCmdBlk::m_toneSt);
}

void ServeVideoCmdBlk(
    CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command, CUnpackageBlk& p)
{
    serveListing(server, client, block, command, p, VideoCommandCode(command), kKindVideo, u"m_VideoSt",
        &CVideoCmdBlk::m_video, &CVideoCmdBlk::m_VideoSt);
}

bool ExecuteLogoCmdBlk(CMobileEquipment* phone, CLogoCmdBlk& r)
{
    if (!phone)
        return noPhone(r);
    ME_PICTURE& p = r.m_picture;
    if (r.m_nCmd >= 6 && r.m_nCmd <= 10)
        SetCacheModify(true);
    int result = 0;
    switch (r.m_nCmd) {
    case 1:
        ResetProgressRecord();
        result = phone->BeginPictureList(int(r.m_nSessionType), int(r.m_nOperType), r.m_picSt);
        break;
    case 2:
        result = phone->EndPictureList();
        break;
    case 3:
        result = phone->GetFirstPicture(p);
        break;
    case 4:
        result = phone->GetNextPicture(p);
        break;
    case 5:
        result = phone->GetPicture(p);
        break;
    case 6:
        result = phone->AddPicture(p);
        break;
    case 7:
        result = phone->ModifyPicture(p);
        break;
    case 8:
        result = phone->RemovePicture(p);
        if (result)
            phone->DropRemovedPicture(p);
        break;
    case 20:
        result = phone->SetPictureFolder(p);
        break;
    default:
        // Send, rename, the set-as commands and the folder query: not on this phone.
        result = phone->CallSlotDefault(73);
        break;
    }
    r.m_nResult = result ? 1 : 0;
    r.m_nLastError = phone->GetLastError();
    return true;
}

bool ExecuteMelodyCmdBlk(CMobileEquipment* phone, CMelodyCmdBlk& r)
{
    if (!phone)
        return noPhone(r);
    if (r.m_nCmd >= 6 && r.m_nCmd <= 10)
        SetCacheModify(true);
    int result = 0;
    switch (r.m_nCmd) {
    case 1:
        ResetProgressRecord();
        result = phone->BeginMelodyList(int(r.m_nSessionType), int(r.m_nOperType), r.m_toneSt);
        break;
    case 2:
        result = phone->EndMelodyList();
        break;
    case 3:
        result = phone->GetFirstMelody(r.m_melody);
        break;
    case 4:
        result = phone->GetNextMelody(r.m_melody);
        break;
    default:
        result = phone->CallSlotDefault(52);
        break;
    }
    r.m_nResult = result ? 1 : 0;
    r.m_nLastError = phone->GetLastError();
    return true;
}

bool ExecuteVideoCmdBlk(CMobileEquipment* phone, CVideoCmdBlk& r)
{
    if (!phone)
        return noPhone(r);
    ME_VIDEO& v = r.m_video;
    if (r.m_nCmd >= 6 && r.m_nCmd <= 10)
        SetCacheModify(true);
    int result = 0;
    switch (r.m_nCmd) {
    case 1:
        ResetProgressRecord();
        result = phone->BeginVideoList(int(r.m_nSessionType), int(r.m_nOperType), r.m_VideoSt);
        break;
    case 2:
        result = phone->EndVideoList();
        break;
    case 3:
        result = phone->GetFirstVideo(v);
        break;
    case 4:
        result = phone->GetNextVideo(v);
        break;
    case 5:
        result = phone->GetVideo(v);
        break;
    case 6:
        result = phone->AddVideo(v);
        break;
    case 7:
        result = phone->ModifyVideo(v);
        break;
    case 8:
        result = phone->RemoveVideo(v);
        if (result)
            phone->DropRemovedVideo(v);
        break;
    case 12:
        result = phone->SetVideoFolder(v);
        break;
    default:
        result = phone->CallSlotDefault(90);
        break;
    }
    r.m_nResult = result ? 1 : 0;
    r.m_nLastError = phone->GetLastError();
    return true;
}

// ---- music

void ServeAudioCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package)
{
    CPackageBlk out;
    if (server.context().Interrupted()) {
        server.SendReplyBlk(client, block, command, out, 0, kErrLinkDown);
        return;
    }
    RecordRef ref(new CAudioCmdBlk);
    auto& r = static_cast<CAudioCmdBlk&>(*ref.get());
    const int code = AudioCommandCode(command);
    r.m_nResult = 0;
    if (!code) {
        r.m_nLastError = kErrUnsupported;
    } else {
        r.m_nCmd = code;
        readU32(package, u"CAudioCmdBlk::m_nSessionType", r.m_nSessionType);
        readU32(package, u"CAudioCmdBlk::m_nOperType", r.m_nOperType);
        readText(package, u"CAudioCmdBlk::m_handle", r.m_handle);
        readText(package, u"CAudioCmdBlk::m_sNewName", r.m_sNewName);
        const bool folder = code == 3 || code == 6 || code == 8;
        const bool song = code == 4 || code == 5 || code == 7;
        if (folder)
            r.m_folder.UnpackData(u"CAudioCmdBlk::m_folder", package, true);
        if (song)
            r.m_file.UnpackData(u"CAudioCmdBlk::m_file", package, true);
        const RecordRef completed = server.ForwardToConnection(client, kKindAudio, ref);
        if (!CmdBlockServer::MayRead(completed, ref)) {
            server.SendReplyBlk(client, block, command, out, 0, kErrLinkDown);
            return;
        }
        if (folder)
            r.m_folder.PackData(u"CAudioCmdBlk::m_folder", out, true);
        if (song)
            r.m_file.PackData(u"CAudioCmdBlk::m_file", out, true);
    }
    out.Add(u"CAudioCmdBlk::m_nResult", r.m_nResult);
    out.Add(u"CAudioCmdBlk::m_nLastError", r.m_nLastError);
    reply(server, client, block, command, out, r);
}

bool ExecuteAudioCmdBlk(CMobileEquipment* phone, CAudioCmdBlk& r)
{
    if (!phone)
        return noPhone(r);
    r.m_nLastError = 0;
    int result = 0;
    switch (r.m_nCmd) {
    case 1:
        ResetProgressRecord();
        result = phone->BeginMusicSession();
        break;
    case 2:
        result = phone->EndMusicSession();
        break;
    case 3:
        result = phone->GetMusicFolder(r.m_folder);
        break;
    case 4:
        result = phone->GetSongData(r.m_file);
        break;
    case 5:
        result = phone->AddSong(r.m_handle, r.m_file);
        break;
    case 6:
        result = phone->AddPlaylist(r.m_handle, r.m_folder);
        break;
    case 8:
        result = phone->ModifyPlaylist(r.m_folder);
        break;
    case 9:
        result = phone->RenamePlaylist(r.m_handle, r.m_sNewName);
        break;
    case 10:
        result = phone->RemoveSong(r.m_handle);
        break;
    case 11:
        result = phone->SetSongAsRingtone(r.m_handle);
        break;
    default:
        r.m_nResult = 0;
        r.m_nLastError = kErrUnsupported;
        return true;
    }
    r.m_nResult = result;
    if (result == 0 && r.m_nLastError == 0)
        r.m_nLastError = phone->GetLastError();
    return true;
}

// ---- applications

void ServeAppMgrCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package)
{
    CPackageBlk out;
    if (server.context().Interrupted()) {
        server.SendReplyBlk(client, block, command, out, 0, kErrLinkDown);
        return;
    }
    RecordRef ref(new CAppMgrCmdBlk);
    auto& r = static_cast<CAppMgrCmdBlk&>(*ref.get());
    const int code = AppMgrCommandCode(command);
    r.m_nResult = 0;
    if (!code) {
        r.m_nLastError = kErrUnsupported;
    } else {
        r.m_nCmd = code;
        if (code == 1)
            readU32(package, u"CAppMgrCmdBlk::m_nSessionType", r.m_nSessionType);
        else if (code > 2)
            r.m_obj.UnpackData(u"CAppMgrCmdBlk::m_obj", package);
        const RecordRef completed = server.ForwardToConnection(client, kKindAppMgr, ref);
        if (!CmdBlockServer::MayRead(completed, ref)) {
            server.SendReplyBlk(client, block, command, out, 0, kErrLinkDown);
            return;
        }
        if (code > 2)
            r.m_obj.PackData(u"CAppMgrCmdBlk::m_obj", out);
    }
    out.Add(u"CAppMgrCmdBlk::m_nResult", r.m_nResult);
    out.Add(u"CAppMgrCmdBlk::m_nLastError", r.m_nLastError);
    reply(server, client, block, command, out, r);
}

bool ExecuteAppMgrCmdBlk(CMobileEquipment* phone, CAppMgrCmdBlk& r)
{
    if (!phone)
        return noPhone(r);
    int result = 0;
    switch (r.m_nCmd) {
    case 1:
        ResetProgressRecord();
        result = phone->OpenAppSession(int(r.m_nSessionType));
        break;
    case 2:
        result = phone->CloseAppSession();
        break;
    case 3:
        result = phone->ReadAppHandles(r.m_obj);
        break;
    case 4:
        result = phone->ReadAppProperty(r.m_obj);
        break;
    case 5:
        result = phone->ReadAppIcon(r.m_obj);
        break;
    case 6:
        result = phone->ReadAppPackage(r.m_obj);
        break;
    case 7:
        result = phone->InstallApp(r.m_obj);
        break;
    case 8:
        result = phone->UninstallApp(r.m_obj);
        break;
    default:
        r.m_nResult = 0;
        r.m_nLastError = kErrUnsupported;
        return true;
    }
    r.m_nResult = result;
    r.m_nLastError = phone->GetLastError();
    return true;
}

} // namespace engine
