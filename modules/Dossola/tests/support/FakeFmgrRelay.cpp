/*
 * Answers file-manager and cache-refresh records from a ScriptedStorage. Serve reads the leading
 * DWORD to tell the two record types apart, logs the request, waits if its op is held, fills in
 * the result and posts the record to its reply window; Discard only deletes. The log and the
 * storage share m_mutex.
 */
#include "modules/Dossola/tests/support/FakeFmgrRelay.h"

#include "compat/win/Messages.h"

namespace dossola::test {

FakeFmgrRelay::FakeFmgrRelay(ScriptedStorage& storage)
    : m_storage(storage)
{
    // Started here, not in the base: the serving thread calls the Serve override, which needs this
    // object built.
    Start();
}

FakeFmgrRelay::~FakeFmgrRelay()
{
    // Stopped while m_log and the overrides still exist.
    Stop();
}

std::vector<RelayedFmgr> FakeFmgrRelay::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

std::vector<int> FakeFmgrRelay::Ops() const
{
    std::vector<int> ops;
    for (const auto& request : Requests())
        ops.push_back(request.refresh ? -1 : request.op);
    return ops;
}

void FakeFmgrRelay::Discard(void* raw)
{
    if (*static_cast<DWORD*>(raw) == relay::kKindReflash)
        delete static_cast<CReflashCmdBlk*>(raw);
    else
        delete static_cast<CFmgrCmdBlk*>(raw);
}

void FakeFmgrRelay::Serve(void* raw)
{
    if (*static_cast<DWORD*>(raw) == relay::kKindReflash) {
        std::unique_ptr<CReflashCmdBlk> record(static_cast<CReflashCmdBlk*>(raw));
        {
            std::unique_lock lock(m_mutex);
            m_log.push_back({.op = int(record->m_nCmd), .refresh = true});
            WaitIfHeld(lock, kRefreshOp);
        }
        record->m_nResult = record->m_nCmd == kReflashAllMedia ? 1 : 0;
        record->m_nLastError = record->m_nResult ? 0 : 50;
        // Copied out first: the call below moves the record away, and arguments are evaluated in
        // no fixed order.
        const HWND window = record->m_hReplyWnd;
        const UINT message = record->m_nReplyMsg;
        compat::postOwned(window, message, 0, std::move(record));
        return;
    }
    std::unique_ptr<CFmgrCmdBlk> record(static_cast<CFmgrCmdBlk*>(raw));
    {
        std::unique_lock lock(m_mutex);
        m_log.push_back({record->m_nCmd, false, record->m_src.hHandle, record->m_src.strName, record->m_dest.hHandle,
            record->m_nSessionType, record->m_nOperType});
        WaitIfHeld(lock, record->m_nCmd);
        m_storage.Serve(*record);
    }
    const HWND window = record->m_hReplyWnd;
    const UINT message = record->m_nReplyMsg;
    compat::postOwned(window, message, 0, std::move(record));
}

} // namespace dossola::test
