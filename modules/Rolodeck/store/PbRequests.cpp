/*
 * Takes ownership of a request record, offers it to the queue and lets go only once the queue has
 * accepted it.
 */
#include "modules/Rolodeck/store/PbRequests.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "sdk/CmdBlockContract.h"
#include "sdk/CxMsgQueue.h"

#include <memory>

namespace rolodeck {

bool SendPbRequest(CPbCmdBlk* record)
{
    if (!record)
        return false;
    std::unique_ptr<CPbCmdBlk> owned(record);
    // With no queue the record is freed on return, even one with a reply window.
    if (!g_pQueue)
        return false;
    if (g_pQueue->InsertMessage(record, 0, 0, nullptr) >= 0) {
        owned.release(); // the relay's now
        return true;
    }
    if (owned->m_hReplyWnd) {
        owned->m_nResult = 0;
        owned->m_nLastError = cmdblk::kErrNoResponse;
        compat::postOwned(owned->m_hReplyWnd, owned->m_nReplyMsg, 0, std::move(owned));
    }
    return false;
}

} // namespace rolodeck
