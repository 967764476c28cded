/*
 * Builds file manager requests: MakeFmgrRecord joins two default objects from NewFmObj with the
 * command and the reply address, and the caller owns the result until it is queued.
 */
#include "backup/wizard/FmgrRequests.h"

namespace safekeep {

relay::ME_FMOBJ NewFmObj()
{
    relay::ME_FMOBJ object;
    object.tDate = 0xFFFFFFFFu;
    object.nMaxFolderNameCLen = object.nMaxFolderNameWLen = 0xFFFFFFFFu;
    object.nMaxULMultiSelObj = object.nMaxDLMultiSelObj = 0xFFFFFFFFu;
    object.tmPlayTime = object.nYear = 0xFFFFFFFFu;
    return object;
}

std::unique_ptr<relay::CFmgrCmdBlk> MakeFmgrRecord(int command, HWND reply)
{
    auto record = std::make_unique<relay::CFmgrCmdBlk>();
    // Both ends start from the same defaults.
    record->m_src = NewFmObj();
    record->m_dest = NewFmObj();
    record->m_hReplyWnd = reply;
    record->m_nReplyMsg = relay::WM_FMGR_REPLY;
    record->m_nCmd = command;
    return record;
}

} // namespace safekeep
