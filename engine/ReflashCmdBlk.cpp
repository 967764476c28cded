#include "engine/ReflashCmdBlk.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "engine/CmdBlockServer.h"

namespace engine {

void ServeReflashCmdBlk(
    CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command, CUnpackageBlk&)
{
    CPackageBlk reply;
    if (server.context().Interrupted()) {
        server.SendReplyBlk(client, block, command, reply, 0, 54);
        return;
    }
    RecordRef record(new CReflashCmdBlk);
    auto& r = static_cast<CReflashCmdBlk&>(*record.get());
    if (command != u"REFLASH_ALLMEDIA") {
        server.SendReplyBlk(client, block, command, reply, 0, 50);
        return;
    }
    r.m_nCmd = 1;
    const RecordRef completed = server.ForwardToConnection(client, kKindReflash, record);
    if (!CmdBlockServer::MayRead(completed, record)) {
        server.SendReplyBlk(client, block, command, reply, 0, 54);
        return;
    }
    server.SendReplyBlk(client, block, command, reply, r.m_nResult, r.m_nLastError);
}

bool ExecuteReflashCmdBlk(CMobileEquipment* phone, CReflashCmdBlk& r)
{
    if (!phone) {
        if (!r.m_hWnd || !IsWindow(r.m_hWnd))
            return false;
        r.m_nResult = 0;
        r.m_nLastError = 54;
        return true;
    }
    if (r.m_nCmd != 1) {
        r.m_nResult = 0;
        r.m_nLastError = 50;
        return true;
    }
    r.m_nResult = 1;
    r.m_nLastError = 0;
    SetCacheModify(false);
    return true;
}

} // namespace engine
