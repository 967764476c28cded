/*
 * Turns named media and application commands into numbered records, runs each against the phone
 * object and packs the answer. A command name goes through its block's table to an operation code;
 * the serving side unpacks just the items that code needs, and the executing side later picks the
 * phone call by the same code. Pictures, ringtones and videos share one pair of templates, driven
 * by member pointers and a table of phone calls, while music and applications have their own
 * switches. The code tables, the item tests and the switches must therefore agree on the numbers.
 */
#include "engine/MediaCmdBlks.h"

#include "compat/commonry/Commonry.h"
#include "engine/CMobileEquipment.h"
#include "engine/CmdBlockServer.h"
#include "engine/PimBlockItems.h"
#include "engine/SharedRecords.h"

namespace engine {

namespace {

// Scans the table in order and returns the code of the first equal name. The servers take 0 as "no
// such command", so no table may give 0 to a real one.
int codeOf(const CxString& command, std::initializer_list<std::pair<const char16_t*, int>> table)
{
    for (const auto& [name, code] : table)
        if (command == name)
            return code;
    return 0;
}

} // namespace

// Codes 1 to 8 mean the same in all three listing blocks: begin, end, first, next, get, add,
// modify, remove. Here 11 to 18 are the set-as commands, and SETCURDIR is 20, which must equal
// setFolderCode in kPictureCalls.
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

// Every name here passes the server, but kMelodyCalls has phone calls for codes 1 to 4 only; the
// others, SETCURDIR (12) among them, end in the default answer of slot 52.
int MelodyCommandCode(const CxString& command)
{
    return codeOf(command,
        {{u"CMD_MELODY_BEGIN", 1}, {u"CMD_MELODY_END", 2}, {u"CMD_MELODY_GETFIRST", 3}, {u"CMD_MELODY_GETNEXT", 4},
            {u"CMD_MELODY_GETCURDIR", 11}, {u"CMD_MELODY_SETCURDIR", 12}, {u"CMD_MELODY_GET", 5},
            {u"CMD_MELODY_ADD", 6}, {u"CMD_MELODY_MODIFY", 7}, {u"CMD_MELODY_REMOVE", 8}, {u"CMD_MELODY_SEND", 9},
            {u"CMD_MELODY_RENAME", 10}, {u"CMD_MELODY_SET_SHUTDOWN", 13}});
}

// SETCURDIR is 12 and must equal setFolderCode in kVideoCalls, or choosing a folder would fall
// through to the default answer.
int VideoCommandCode(const CxString& command)
{
    return codeOf(command,
        {{u"CMD_VIDEO_BEGIN", 1}, {u"CMD_VIDEO_END", 2}, {u"CMD_VIDEO_GETFIRST", 3}, {u"CMD_VIDEO_GETNEXT", 4},
            {u"CMD_VIDEO_GETCURDIR", 11}, {u"CMD_VIDEO_SETCURDIR", 12}, {u"CMD_VIDEO_GET", 5}, {u"CMD_VIDEO_ADD", 6},
            {u"CMD_VIDEO_MODIFY", 7}, {u"CMD_VIDEO_REMOVE", 8}, {u"CMD_VIDEO_SEND", 9}, {u"CMD_VIDEO_RENAME", 10}});
}

// The numbers differ from those of the listing blocks: 3 is a folder query here and 6 adds a
// folder. ServeAudioCmdBlk decides by these codes whether the folder or the file travels with the
// request.
int AudioCommandCode(const CxString& command)
{
    return codeOf(command,
        {{u"CMD_AUDIO_BEGIN", 1}, {u"CMD_AUDIO_END", 2}, {u"CMD_AUDIO_GETDIR", 3}, {u"CMD_AUDIO_GETDATA", 4},
            {u"CMD_AUDIO_ADDDATA", 5}, {u"CMD_AUDIO_ADDFOLDER", 6}, {u"CMD_AUDIO_MODIFYDATA", 7},
            {u"CMD_AUDIO_MODIFYFOLDER", 8}, {u"CMD_AUDIO_RENAME", 9}, {u"CMD_AUDIO_REMOVE", 10},
            {u"CMD_AUDIO_SETRINGTONE", 11}});
}

// Codes above 2 carry the application object in both directions, as ServeAppMgrCmdBlk tests just
// for that; a new command without the object would need its own test there.
int AppMgrCommandCode(const CxString& command)
{
    return codeOf(command,
        {{u"CMD_APPMGR_BEGIN", 1}, {u"CMD_APPMGR_END", 2}, {u"CMD_APPMGR_GETHANDLES", 3},
            {u"CMD_APPMGR_GETPROPERTY", 4}, {u"CMD_APPMGR_GETICON", 5}, {u"CMD_APPMGR_GETPACKAGE", 6},
            {u"CMD_APPMGR_INSTALL", 7}, {u"CMD_APPMGR_UNINSTALL", 8}});
}

// ---- pictures, ringtones and videos: the same frame, their own object and calls

namespace {

// The first callback fills the record from the request, the second packs the object into the
// reply. The member pointers name the record's object and its 16 status bytes, so one body serves
// three record types; statusKey is the item name of those bytes, which differs per block.
template<typename Record, typename Object>
void serveListing(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package, int code, std::uint32_t kind, const char16_t* statusKey, Object Record::*object,
    std::array<std::uint8_t, 16> Record::*status)
{
    server.ServeRecord<Record>(
        client, block, command, kind,
        [&](Record& r, CPackageBlk&) -> int {
            if (!code)
                return kErrNotSupported;
            r.m_nCmd = code;
            // Begin carries the session items and no object, end carries nothing, and the other
            // codes carry the object with an empty item prefix. The second callback must skip the
            // same two codes.
            if (code == 1) {
                ReadItemU32(package, u"m_nSessionType", r.m_nSessionType);
                ReadItemU32(package, u"m_nOperType", r.m_nOperType);
                ReadItemBytes(package, statusKey, (r.*status).data(), (r.*status).size());
            } else if (code != 2) {
                (r.*object).UnpackData(u"", package);
            }
            return 0;
        },
        [&](Record& r, CPackageBlk& out) {
            if (code != 1 && code != 2)
                (r.*object).PackData(u"", out);
        });
}

// The phone calls of a listing block; a null call is not on this phone kind
// and gets the default answer of the block's slot.
template<typename Object>
struct ListingCalls
{
    // The first four calls have no initializer because executeListing calls begin and end without
    // a null test; a table must supply them.
    int (CMobileEquipment::*begin)(int, int, const MediaStatus&);
    int (CMobileEquipment::*end)();
    int (CMobileEquipment::*first)(Object&);
    int (CMobileEquipment::*next)(Object&);
    int (CMobileEquipment::*get)(Object&) = nullptr;
    int (CMobileEquipment::*add)(Object&) = nullptr;
    int (CMobileEquipment::*modify)(Object&) = nullptr;
    int (CMobileEquipment::*remove)(Object&) = nullptr;
    // Called only after a successful remove, so it must be set wherever remove is set.
    void (CMobileEquipment::*dropRemoved)(const Object&) = nullptr;
    // The code of this block's folder command, which differs between blocks. 0 means none, since
    // the server lets no record through with code 0.
    int setFolderCode = 0;
    int (CMobileEquipment::*setFolder)(Object&) = nullptr;
    int defaultSlot;
};

// Designated initializers must keep the member order of ListingCalls. Members left out stay null
// and lead to the default slot.
constexpr ListingCalls<ME_PICTURE> kPictureCalls{
    .begin = &CMobileEquipment::BeginPictureList,
    .end = &CMobileEquipment::EndPictureList,
    .first = &CMobileEquipment::GetFirstPicture,
    .next = &CMobileEquipment::GetNextPicture,
    .get = &CMobileEquipment::GetPicture,
    .add = &CMobileEquipment::AddPicture,
    .modify = &CMobileEquipment::ModifyPicture,
    .remove = &CMobileEquipment::RemovePicture,
    .dropRemoved = &CMobileEquipment::DropRemovedPicture,
    .setFolderCode = 20,
    .setFolder = &CMobileEquipment::SetPictureFolder,
    // Send, rename, the set-as commands and the folder query: not on this phone.
    .defaultSlot = 73,
};

// Only the walk is wired up: a get (5) or remove (8) finds a null pointer and is answered by slot
// 52.
constexpr ListingCalls<ME_MELODY> kMelodyCalls{
    .begin = &CMobileEquipment::BeginMelodyList,
    .end = &CMobileEquipment::EndMelodyList,
    .first = &CMobileEquipment::GetFirstMelody,
    .next = &CMobileEquipment::GetNextMelody,
    .defaultSlot = 52,
};

// The same set of calls as for pictures, with the folder command at 12 instead of 20.
constexpr ListingCalls<ME_VIDEO> kVideoCalls{
    .begin = &CMobileEquipment::BeginVideoList,
    .end = &CMobileEquipment::EndVideoList,
    .first = &CMobileEquipment::GetFirstVideo,
    .next = &CMobileEquipment::GetNextVideo,
    .get = &CMobileEquipment::GetVideo,
    .add = &CMobileEquipment::AddVideo,
    .modify = &CMobileEquipment::ModifyVideo,
    .remove = &CMobileEquipment::RemoveVideo,
    .dropRemoved = &CMobileEquipment::DropRemovedVideo,
    .setFolderCode = 12,
    .setFolder = &CMobileEquipment::SetVideoFolder,
    .defaultSlot = 90,
};

// Picks a member pointer for the code first and makes the call afterwards, so that a null entry in
// the table and a code without a case both end in the same default answer. Object and status are
// parts of the record, so what the phone call writes to the object is what the server packs.
template<typename Record, typename Object>
bool executeListing(
    CMobileEquipment* phone, Record& r, Object& object, const MediaStatus& status, const ListingCalls<Object>& calls)
{
    if (!phone)
        return CompleteWithoutPhone(r);
    // Codes 6 to 10 are add, modify, remove, send and rename. The cache mark is set before the
    // call and stays set whether the call succeeds or not.
    if (r.m_nCmd >= 6 && r.m_nCmd <= 10)
        SetCacheModify(true);
    // Commands 3 to 8 and the folder command work on the object.
    int (CMobileEquipment::*call)(Object&) = nullptr;
    switch (r.m_nCmd) {
    case 3:
        call = calls.first;
        break;
    case 4:
        call = calls.next;
        break;
    case 5:
        call = calls.get;
        break;
    case 6:
        call = calls.add;
        break;
    case 7:
        call = calls.modify;
        break;
    case 8:
        call = calls.remove;
        break;
    default:
        // The folder code depends on the block. Code 12 with the video table equals setFolderCode
        // and picks SetVideoFolder; with the picture table it is a set-as command, differs from 20
        // and leaves the pointer null.
        if (r.m_nCmd == calls.setFolderCode)
            call = calls.setFolder;
        break;
    }
    int result = 0;
    if (r.m_nCmd == 1) {
        // Progress is reset before the phone call, so that a new session doesn't start with the
        // figures of the last one.
        ResetProgressRecord();
        result = (phone->*calls.begin)(int(r.m_nSessionType), int(r.m_nOperType), status);
    } else if (r.m_nCmd == 2) {
        result = (phone->*calls.end)();
    } else if (call) {
        result = (phone->*call)(object);
        // The entry leaves the page's current folder only once the phone has removed it; after a
        // failed remove it must stay listed.
        if (r.m_nCmd == 8 && result)
            (phone->*calls.dropRemoved)(object);
    } else {
        result = phone->CallSlotDefault(calls.defaultSlot);
    }
    // The reply holds just 0 or 1, whatever nonzero value the phone call returned.
    r.m_nResult = result ? 1 : 0;
    // Read after success too: a walk returns 1 at its end and tells the last entry or the end of
    // the list through this number alone.
    r.m_nLastError = phone->GetLastError();
    return true;
}

} // namespace

void ServeLogoCmdBlk(
    CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command, CUnpackageBlk& p)
{
    // Object and status member must belong to the record of this kind; the template takes its
    // record type from them.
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
    return executeListing(phone, r, r.m_picture, r.m_picSt, kPictureCalls);
}

bool ExecuteMelodyCmdBlk(CMobileEquipment* phone, CMelodyCmdBlk& r)
{
    return executeListing(phone, r, r.m_melody, r.m_toneSt, kMelodyCalls);
}

bool ExecuteVideoCmdBlk(CMobileEquipment* phone, CVideoCmdBlk& r)
{
    return executeListing(phone, r, r.m_video, r.m_VideoSt, kVideoCalls);
}

// ---- music

void ServeAudioCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package)
{
    const int code = AudioCommandCode(command);
    // Codes 3, 6 and 8 carry a folder, and 4, 5 and 7 a file. Both callbacks use these flags, so
    // whatever was unpacked from the request is also packed into the reply.
    const bool folder = code == 3 || code == 6 || code == 8;
    const bool song = code == 4 || code == 5 || code == 7;
    // Shared by the normal reply and the refusal, so that both can carry the two outcome items
    // under the same names.
    const auto addOutcome = [](const CAudioCmdBlk& r, CPackageBlk& out) {
        out.Add(u"CAudioCmdBlk::m_nResult", r.m_nResult);
        out.Add(u"CAudioCmdBlk::m_nLastError", r.m_nLastError);
    };
    server.ServeRecord<CAudioCmdBlk>(
        client, block, command, kKindAudio,
        [&](CAudioCmdBlk& r, CPackageBlk& out) -> int {
            if (!code)
                return RefuseUnsupported(r, out, addOutcome);
            r.m_nCmd = code;
            // These four items are read for every known code, whether the command uses them or
            // not; only folder and file depend on the code.
            ReadItemU32(package, u"CAudioCmdBlk::m_nSessionType", r.m_nSessionType);
            ReadItemU32(package, u"CAudioCmdBlk::m_nOperType", r.m_nOperType);
            ReadItemText(package, u"CAudioCmdBlk::m_handle", r.m_handle);
            ReadItemText(package, u"CAudioCmdBlk::m_sNewName", r.m_sNewName);
            if (folder)
                r.m_folder.UnpackData(u"CAudioCmdBlk::m_folder", package, true);
            if (song)
                r.m_file.UnpackData(u"CAudioCmdBlk::m_file", package, true);
            return 0;
        },
        [&](CAudioCmdBlk& r, CPackageBlk& out) {
            if (folder)
                r.m_folder.PackData(u"CAudioCmdBlk::m_folder", out, true);
            if (song)
                r.m_file.PackData(u"CAudioCmdBlk::m_file", out, true);
            addOutcome(r, out);
        });
}

// Unlike the listing blocks, this passes on the phone call's result unchanged and takes the
// phone's error number only when that result is 0.
bool ExecuteAudioCmdBlk(CMobileEquipment* phone, CAudioCmdBlk& r)
{
    if (!phone)
        return CompleteWithoutPhone(r);
    // Cleared first, so that a successful call reports 0 and not an error left in the phone object
    // by an earlier one.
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
        // The handle is a separate item of the request, passed beside the file object; AddPlaylist
        // takes it in the same way.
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
    // Code 7 is known to the server but has no case here, so it completes as unsupported.
    default:
        return CompleteUnsupported(r);
    }
    r.m_nResult = result;
    // A result of 0 means failure, and only then does the phone's number say why.
    if (result == 0 && r.m_nLastError == 0)
        r.m_nLastError = phone->GetLastError();
    return true;
}

// ---- applications

void ServeAppMgrCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package)
{
    const int code = AppMgrCommandCode(command);
    const auto addOutcome = [](const CAppMgrCmdBlk& r, CPackageBlk& out) {
        out.Add(u"CAppMgrCmdBlk::m_nResult", r.m_nResult);
        out.Add(u"CAppMgrCmdBlk::m_nLastError", r.m_nLastError);
    };
    server.ServeRecord<CAppMgrCmdBlk>(
        client, block, command, kKindAppMgr,
        [&](CAppMgrCmdBlk& r, CPackageBlk& out) -> int {
            if (!code)
                return RefuseUnsupported(r, out, addOutcome);
            r.m_nCmd = code;
            // Begin needs just the session type and end needs nothing; from 3 on, the object is
            // both the request and the place for the answer.
            if (code == 1)
                ReadItemU32(package, u"CAppMgrCmdBlk::m_nSessionType", r.m_nSessionType);
            else if (code > 2)
                r.m_obj.UnpackData(u"CAppMgrCmdBlk::m_obj", package);
            return 0;
        },
        [&](CAppMgrCmdBlk& r, CPackageBlk& out) {
            if (code > 2)
                r.m_obj.PackData(u"CAppMgrCmdBlk::m_obj", out);
            addOutcome(r, out);
        });
}

// The phone calls for codes 3 to 8 work in place on the record's object, which the server then
// packs. The error number is taken after success as well, unlike for music.
bool ExecuteAppMgrCmdBlk(CMobileEquipment* phone, CAppMgrCmdBlk& r)
{
    if (!phone)
        return CompleteWithoutPhone(r);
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
        return CompleteUnsupported(r);
    }
    r.m_nResult = result;
    r.m_nLastError = phone->GetLastError();
    return true;
}

// A false result must be passed on unchanged: it says that the record is not to be completed.
bool CLogoCmdBlk::Execute(CMobileEquipment* phone)
{
    return ExecuteLogoCmdBlk(phone, *this);
}

bool CMelodyCmdBlk::Execute(CMobileEquipment* phone)
{
    return ExecuteMelodyCmdBlk(phone, *this);
}

bool CVideoCmdBlk::Execute(CMobileEquipment* phone)
{
    return ExecuteVideoCmdBlk(phone, *this);
}

bool CAudioCmdBlk::Execute(CMobileEquipment* phone)
{
    return ExecuteAudioCmdBlk(phone, *this);
}

bool CAppMgrCmdBlk::Execute(CMobileEquipment* phone)
{
    return ExecuteAppMgrCmdBlk(phone, *this);
}

} // namespace engine
