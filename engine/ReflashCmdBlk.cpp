/*
 * Turns the command REFLASH_ALLMEDIA into a record and, when the record runs with a phone, clears
 * the cache-modified flag. The serving callback and ExecuteReflashCmdBlk meet in m_nCmd: the first
 * writes 1 and the second refuses other values.
 */
#include "engine/ReflashCmdBlk.h"

#include "compat/commonry/Commonry.h"
#include "engine/CmdBlockServer.h"

namespace engine {

void ServeReflashCmdBlk(
    CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command, CUnpackageBlk&)
{
    server.ServeRecord<CReflashCmdBlk>(
        client, block, command, kKindReflash,
        [&command](CReflashCmdBlk& r, CPackageBlk&) -> int {
            if (command != u"REFLASH_ALLMEDIA")
                return kErrNotSupported;
            r.m_nCmd = 1;
            return 0;
        },
        [](CReflashCmdBlk&, CPackageBlk&) {});
}

bool ExecuteReflashCmdBlk(CMobileEquipment* phone, CReflashCmdBlk& r)
{
    // Tested before the command, so without a phone even an unsupported command ends through
    // CompleteWithoutPhone.
    if (!phone)
        return CompleteWithoutPhone(r);
    if (r.m_nCmd != 1)
        return CompleteUnsupported(r);
    r.m_nResult = 1;
    r.m_nLastError = 0;
    SetCacheModify(false);
    return true;
}

bool CReflashCmdBlk::Execute(CMobileEquipment* phone)
{
    return ExecuteReflashCmdBlk(phone, *this);
}

} // namespace engine
