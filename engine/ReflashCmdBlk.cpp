#include "engine/ReflashCmdBlk.h"

#include "compat/commonry/Commonry.h"
#include "engine/CmdBlockServer.h"

namespace engine {

void ServeReflashCmdBlk(
    CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command, CUnpackageBlk&)
{
    if (server.AnswerIfInterrupted(client, block, command))
        return;
    CPackageBlk reply;
    RecordRef record(new CReflashCmdBlk);
    auto& r = static_cast<CReflashCmdBlk&>(*record.get());
    if (command != u"REFLASH_ALLMEDIA") {
        server.SendReplyBlk(client, block, command, reply, 0, kErrNotSupported);
        return;
    }
    r.m_nCmd = 1;
    if (!server.ForwardAndWait(client, block, command, reply, kKindReflash, record))
        return;
    server.SendReplyBlk(client, block, command, reply, r.m_nResult, r.m_nLastError);
}

bool ExecuteReflashCmdBlk(CMobileEquipment* phone, CReflashCmdBlk& r)
{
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
