#include "modules/Rolodeck/store/PbRequests.h"

#include "compat/commonry/Commonry.h"
#include "sdk/CxMsgQueue.h"

namespace rolodeck {

bool SendPbRequest(CPbCmdBlk* record)
{
    if (!record)
        return false;
    if (!g_pQueue || g_pQueue->InsertMessage(record, 0, 0, nullptr) < 0) {
        delete record;
        return false;
    }
    return true;
}

} // namespace rolodeck
