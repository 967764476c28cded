/*
 * Carries out file-manager requests whose objects travel as packed keys rather than text.
 * ServeFmgrCmdBlk turns the command name into a code, unpacks the source and, for some codes, the
 * destination, and packs them again for the reply; ExecuteFmgrCmdBlk does the work in between. The
 * PC or phone side is chosen by the object's module through onPc(), not by a marker in the handle.
 * The reply is packed from the record, so a change reaches the client only if it is stored in
 * m_src or m_dest.
 */
#include "engine/FmgrCmdBlk.h"

#include "compat/commonry/Commonry.h"
#include "engine/CMobileEquipment.h"
#include "engine/CmdBlockServer.h"
#include "engine/PcFileOps.h"
#include "engine/SharedRecords.h"

#include <cstring>
#include <filesystem>

namespace engine {

namespace {

struct Command
{
    const char16_t* name;
    int code;
};

constexpr Command kCommands[] = {
    {u"CMD_FMGR_BEGIN", kFmgrBegin},
    {u"CMD_FMGR_END", kFmgrEnd},
    {u"CMD_FMGR_GET", kFmgrGet},
    {u"CMD_FMGR_SET", kFmgrSet},
    {u"CMD_FMGR_REMOVE", kFmgrRemove},
    {u"CMD_FMGR_RENAME", kFmgrRename},
    {u"CMD_FMGR_GETTOTALSPACE", kFmgrTotalSpace},
    {u"CMD_FMGR_GETFREESPACE", kFmgrFreeSpace},
    {u"CMD_FMGR_GETCACHE", kFmgrCache},
    {u"CMD_FMGR_REMOVE_PC_FILE", kFmgrRemovePcFile},
};

constexpr char16_t kSrc[] = u"Src_";
constexpr char16_t kDest[] = u"Dest_";

// Used both when reading the request and when building the reply, so a destination goes back
// exactly for the commands that took one.
bool withDestination(int code)
{
    return code == kFmgrSet || code == kFmgrRemove || code == kFmgrRename || code == kFmgrRemovePcFile;
}

// An absent item, or one that is not exactly 4 bytes long, leaves the value as it was. The bytes
// are copied because the item need not be aligned for an int.
void readInt(CUnpackageBlk& package, const char16_t* name, int& value)
{
    void* data = nullptr;
    DWORD length = 0;
    if (package.GetData(name, data, length) && length == 4)
        std::memcpy(&value, data, 4);
}

// Deletes a PC file, or a PC folder that must be empty; the last error is
// the system's own code.
int removePcEntry(const ME_FMOBJ& object, int& lastError)
{
    std::error_code ec;
    const std::filesystem::path path = PcPath(object.hHandle);
    // Looks at the entry itself without following a link, so a link to a folder counts as a file
    // here and only the link is removed.
    const auto st = std::filesystem::symlink_status(path, ec);
    bool removed = false;
    // A mismatch between the stated type and the real one is refused before anything is deleted.
    if (!ec && object.isFile() && std::filesystem::is_directory(st))
        ec = std::make_error_code(std::errc::is_a_directory);
    else if (!ec && object.isFolder() && !std::filesystem::is_directory(st))
        ec = std::make_error_code(std::errc::not_a_directory);
    else if (!ec)
        removed = std::filesystem::remove(path, ec);
    // remove() can return false without an error when nothing was there; a code is supplied so
    // that a failure never goes out with a last error of 0.
    if (!removed && !ec)
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    lastError = removed ? 0 : ec.value();
    return removed ? 1 : 0;
}

} // namespace

// 0 stands for an unknown name, so no command in the table may use 0 as its code.
int FmgrCommandCode(const CxString& command)
{
    for (const Command& c : kCommands)
        if (command == c.name)
            return c.code;
    return 0;
}

void ServeFmgrCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package)
{
    const int code = FmgrCommandCode(command);
    server.ServeRecord<CFmgrCmdBlk>(
        client, block, command, kKindFmgr,
        [&](CFmgrCmdBlk& r, CPackageBlk&) -> int {
            if (code == 0)
                return kErrNotSupported;
            r.m_nCmd = code;
            if (code == kFmgrBegin) {
                readInt(package, u"m_nSessionType", r.m_nSessionType);
                readInt(package, u"m_nOperType", r.m_nOperType);
            } else if (code != kFmgrEnd) {
                // Only the source travels with its children, in both directions; the destination
                // is a single object.
                r.m_src.UnpackData(kSrc, package, true);
                if (withDestination(code))
                    r.m_dest.UnpackData(kDest, package, false);
            }
            return 0;
        },
        [code](CFmgrCmdBlk& r, CPackageBlk& reply) {
            if (code == kFmgrBegin || code == kFmgrEnd)
                return;
            r.m_src.PackData(kSrc, reply, true);
            if (withDestination(code))
                r.m_dest.PackData(kDest, reply, false);
        });
}

void ExecuteFmgrCmdBlk(CMobileEquipment* phone, CFmgrCmdBlk& r)
{
    if (!phone) {
        r.m_nResult = 0;
        r.m_nLastError = kErrNotConnected;
        return;
    }
    int result = 0;
    // PC helpers get this variable to fill, and a value of 0 or more wins over the phone's last
    // error below.
    int pcError = -1; // set when the PC side ran instead of the phone
    switch (r.m_nCmd) {
    case kFmgrBegin:
        ::ResetProgressRecord();
        result = phone->BeginFileManager(r.m_nSessionType, r.m_nOperType);
        break;
    case kFmgrEnd:
        result = phone->EndFileManager();
        break;
    case kFmgrGet: {
        // Works on a copy and stores it back whatever the result, so the reply shows the object as
        // the call left it.
        ME_FMOBJ copy = r.m_src;
        result = copy.onPc() ? GetPcObject(copy, pcError) : phone->GetFileObject(copy);
        r.m_src = copy;
        break;
    }
    case kFmgrSet:
        SetCacheModify(true);
        // The destination decides the side, whatever the source's module is. Both objects are the
        // record's own, so changes made by the call go straight into the reply.
        result = r.m_dest.onPc() ? PutPcObject(r.m_src, r.m_dest, pcError) : phone->PutFileObject(r.m_src, r.m_dest);
        break;
    case kFmgrRemove: {
        SetCacheModify(true);
        // This copy is dropped after the call, so the reply returns the source as it was unpacked.
        ME_FMOBJ copy = r.m_src;
        result = copy.onPc() ? RemovePcObject(copy, pcError) : phone->RemoveFileObject(copy, r.m_dest);
        break;
    }
    case kFmgrRename: {
        SetCacheModify(true);
        ME_FMOBJ copy = r.m_src;
        // The new name travels in the source's own name.
        result = copy.onPc() ? RenamePcObject(copy, pcError) : phone->RenameFileObject(copy, r.m_dest);
        r.m_src = copy;
        break;
    }
    case kFmgrTotalSpace:
    case kFmgrFreeSpace:
        // Space is answered for phone objects only; for a PC object the result stays 0 and the
        // error is set here, without asking the phone.
        if (r.m_src.onPc()) {
            pcError = kErrNotSupported;
            break;
        }
        result = r.m_nCmd == kFmgrTotalSpace ? phone->GetTotalSpace(r.m_src, r.m_src.dwDiskSpace)
                                             : phone->GetFreeSpace(r.m_src, r.m_src.dwDiskSpace);
        break;
    case kFmgrCache: {
        ME_FMOBJ copy = r.m_src;
        if (!copy.onPc())
            result = phone->GetFileCache(copy);
        r.m_src = copy;
        break;
    }
    case kFmgrRemovePcFile:
        // Runs on the PC whatever module the object names, so no onPc() test decides here.
        result = removePcEntry(r.m_src, pcError);
        break;
    default:
        // Sets the outcome itself, hence the return past the two lines that would overwrite it.
        CompleteUnsupported(r);
        return;
    }
    r.m_nResult = result;
    r.m_nLastError = pcError >= 0 ? pcError : phone->GetLastError();
}

bool CFmgrCmdBlk::Execute(CMobileEquipment* phone)
{
    ExecuteFmgrCmdBlk(phone, *this);
    return true;
}

} // namespace engine
