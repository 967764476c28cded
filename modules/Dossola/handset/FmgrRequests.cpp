/*
 * Builds request records and puts them on the host's queue. The one delicate point is ownership: a
 * record belongs to its unique_ptr until InsertMessage has taken it, and to the relay afterwards.
 */
#include "modules/Dossola/handset/FmgrRequests.h"

#include "compat/commonry/Commonry.h"
#include "modules/Dossola/handset/HandsetObjects.h"
#include "sdk/CxMsgQueue.h"

namespace dossola {

std::unique_ptr<CFmgrCmdBlk> MakeFmgrRecord(int op, HWND reply)
{
    auto record = std::make_unique<CFmgrCmdBlk>();
    record->m_src = NewFmObj();
    record->m_dest = NewFmObj();
    record->m_hReplyWnd = reply;
    record->m_nReplyMsg = WM_FMGR_REPLY;
    record->m_nCmd = op;
    // Only the opening record gets its session and operation type here; for other operations they
    // stay as the record's constructor left them.
    if (op == kFmgrBegin) {
        record->m_nSessionType = 0;
        record->m_nOperType = 1;
    }
    return record;
}

namespace {

template<class Record>
bool queueRecord(std::unique_ptr<Record> record)
{
    // A negative result means the queue did not take the record, so the unique_ptr still frees it.
    if (!record || !g_pQueue || g_pQueue->InsertMessage(record.get(), 0, 0, nullptr) < 0)
        return false;
    record.release(); // the relay's now
    return true;
}

} // namespace

bool PostFmgrRecord(std::unique_ptr<CFmgrCmdBlk> record)
{
    return queueRecord(std::move(record));
}

bool PostReflashRecord(HWND reply)
{
    auto record = std::make_unique<CReflashCmdBlk>();
    record->m_hReplyWnd = reply;
    record->m_nReplyMsg = WM_FMGR_REPLY;
    record->m_nCmd = kReflashAllMedia;
    return queueRecord(std::move(record));
}

bool& ProcessRefreshFlag()
{
    static bool refreshing = false;
    return refreshing;
}

} // namespace dossola
