/*
 * Turns a client's bookmark commands into records and carries them out on the phone.
 * ServeBookmarkCmdBlk translates the command text into m_nCmd and, for an update, unpacks the file
 * name and data; ExecuteBookmarkCmdBlk later picks the phone call by that number. The values 3 and
 * 4 therefore have to agree in both functions.
 */
#include "engine/BookmarkCmdBlk.h"

#include "engine/CMobileEquipment.h"
#include "engine/CmdBlockServer.h"
#include "engine/PimBlockItems.h"

#include <cstdlib>

namespace engine {

namespace {

constexpr char16_t kNamePrefix[] = u"CBookmarkCmdBlk::strfilename";

// The member is joined on without a separator: "pFileData" gives
// "CBookmarkCmdBlk::strfilenamepFileData".
CxString itemKey(const char16_t* member)
{
    CxString k(kNamePrefix);
    k += member;
    return k;
}

// Copies the file data item into the record; a missing or empty item leaves m_fileData as it was.
// Ownership differs by mode: a block from GetTempFileData belongs to this function and is freed
// here, while one from GetData is only copied from.
void readFileData(CUnpackageBlk& package, CBookmarkCmdBlk& r)
{
    void* data = nullptr;
    DWORD length = 0;
    const CxString k = itemKey(u"pFileData");
    if (package.IsEnableTemplate()) {
        // The package hands out its own block for a temp-file item.
        if (!package.GetTempFileData(k, data, length))
            return;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        if (length > 0)
            r.m_fileData.assign(bytes, bytes + length);
        // Outside the length test, so that a block handed out with length 0 is freed too.
        std::free(data);
        return;
    }
    if (package.GetData(k, data, length) && length > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        r.m_fileData.assign(bytes, bytes + length);
    }
}

// Shared by refused and completed commands, so a client finds the same three items in either
// reply.
void packReply(const CBookmarkCmdBlk& r, CPackageBlk& reply)
{
    reply.Add(u"CBookmarkCmdBlk::m_nResult", r.m_nResult);
    reply.Add(u"CBookmarkCmdBlk::m_nLastError", r.m_nLastError);
    reply.Add(u"CBookmarkCmdBlk::strfilename", static_cast<const char16_t*>(r.strfilename));
}

} // namespace

void ServeBookmarkCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package)
{
    server.ServeRecord<CBookmarkCmdBlk>(
        client, block, command, kKindBookmark,
        [&](CBookmarkCmdBlk& r, CPackageBlk& reply) -> int {
            if (command == u"CMD_BOOKMARK_GETALL") {
                r.m_nCmd = 3;
            } else if (command == u"CMD_BOOKMARK_UPDATEALL") {
                r.m_nCmd = 4;
                std::u16string name;
                if (ReadItemText(package, itemKey(u"szBookmarkFilename"), name))
                    r.strfilename = CxString(name.c_str());
                readFileData(package, r);
            } else {
                return RefuseUnsupported(r, reply, packReply);
            }
            return 0;
        },
        [](CBookmarkCmdBlk& r, CPackageBlk& reply) { packReply(r, reply); });
}

bool ExecuteBookmarkCmdBlk(CMobileEquipment* phone, CBookmarkCmdBlk& r)
{
    if (!phone)
        return CompleteWithoutPhone(r);
    if (r.m_nCmd == 3)
        r.m_nResult = phone->ReadAllBookmarks(r.strfilename);
    else if (r.m_nCmd == 4)
        r.m_nResult = phone->UpdateAllBookmarks(r.strfilename);
    else
        return CompleteUnsupported(r);
    // The phone is asked for its error only after a zero result; a nonzero result stores 0, so no
    // earlier error shows up in the reply.
    r.m_nLastError = r.m_nResult ? 0 : phone->GetLastError();
    return true;
}

bool CBookmarkCmdBlk::Execute(CMobileEquipment* phone)
{
    return ExecuteBookmarkCmdBlk(phone, *this);
}

} // namespace engine
