#include "modules/Dossola/tests/support/FakeFmgrRelay.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"

namespace dossola::test {

FakeFmgrRelay::FakeFmgrRelay(ScriptedStorage& storage)
    : m_storage(storage)
{
    g_pQueue = &m_queue;
    m_thread = std::thread([this] { Run(); });
}

FakeFmgrRelay::~FakeFmgrRelay()
{
    Stop();
}

void FakeFmgrRelay::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stop && !m_thread.joinable())
            return;
        m_stop = true;
    }
    m_released.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (g_pQueue == &m_queue)
        g_pQueue = nullptr;
    while (void* record = m_queue.GetMessageW(0, nullptr, 1)) {
        if (*static_cast<DWORD*>(record) == relay::kKindReflash)
            delete static_cast<CReflashCmdBlk*>(record);
        else
            delete static_cast<CFmgrCmdBlk*>(record);
    }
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

void FakeFmgrRelay::HoldAt(int op, int nth)
{
    std::lock_guard lock(m_mutex);
    m_hold = {op, nth};
    m_holdSeen = 0;
}

bool FakeFmgrRelay::Holding() const
{
    std::lock_guard lock(m_mutex);
    return m_holding;
}

void FakeFmgrRelay::Release()
{
    {
        std::lock_guard lock(m_mutex);
        m_hold = {0, 0};
    }
    m_released.notify_all();
}

void FakeFmgrRelay::Run()
{
    for (;;) {
        void* raw = m_queue.GetMessageW(20, nullptr, 1);
        if (!raw) {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
            continue;
        }
        if (*static_cast<DWORD*>(raw) == relay::kKindReflash) {
            std::unique_ptr<CReflashCmdBlk> record(static_cast<CReflashCmdBlk*>(raw));
            {
                std::unique_lock lock(m_mutex);
                m_log.push_back({.op = int(record->m_nCmd), .refresh = true});
                if (m_hold.first == kRefreshOp && ++m_holdSeen == m_hold.second) {
                    m_holding = true;
                    m_released.wait(lock, [this] { return m_stop || m_hold.first == 0; });
                    m_holding = false;
                }
            }
            record->m_nResult = record->m_nCmd == kReflashAllMedia ? 1 : 0;
            record->m_nLastError = record->m_nResult ? 0 : 50;
            const HWND window = record->m_hReplyWnd;
            const UINT message = record->m_nReplyMsg;
            compat::postOwned(window, message, 0, std::move(record));
            continue;
        }
        std::unique_ptr<CFmgrCmdBlk> record(static_cast<CFmgrCmdBlk*>(raw));
        {
            std::unique_lock lock(m_mutex);
            m_log.push_back({record->m_nCmd, false, record->m_src.hHandle, record->m_src.strName,
                record->m_dest.hHandle, record->m_nSessionType, record->m_nOperType});
            if (m_hold.first == record->m_nCmd && ++m_holdSeen == m_hold.second) {
                m_holding = true;
                m_released.wait(lock, [this] { return m_stop || m_hold.first == 0; });
                m_holding = false;
            }
            m_storage.Serve(*record);
        }
        const HWND window = record->m_hReplyWnd;
        const UINT message = record->m_nReplyMsg;
        compat::postOwned(window, message, 0, std::move(record));
    }
}

} // namespace dossola::test
