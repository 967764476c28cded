#include "modules/Rolodeck/tests/support/FakeRelay.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"

namespace rolodeck::test {

FakeRelay::FakeRelay(ScriptedPhone& phone)
    : m_phone(phone)
{
    g_pQueue = &m_queue;
    m_thread = std::thread([this] { Run(); });
}

FakeRelay::~FakeRelay()
{
    Stop();
}

void FakeRelay::Stop()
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
    while (auto* record = static_cast<CPbCmdBlk*>(m_queue.GetMessageW(0, nullptr, 1)))
        delete record;
}

std::vector<RelayedRequest> FakeRelay::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

std::vector<int> FakeRelay::Commands() const
{
    std::vector<int> commands;
    for (const auto& request : Requests())
        commands.push_back(request.command);
    return commands;
}

void FakeRelay::HoldAt(int command, int nth)
{
    std::lock_guard lock(m_mutex);
    m_hold = {command, nth};
    m_holdSeen = 0;
}

bool FakeRelay::Holding() const
{
    std::lock_guard lock(m_mutex);
    return m_holding;
}

void FakeRelay::Release()
{
    {
        std::lock_guard lock(m_mutex);
        m_hold = {0, 0};
    }
    m_released.notify_all();
}

void FakeRelay::Run()
{
    for (;;) {
        // What was queued before the stop is still served, as the relay does.
        auto* record = static_cast<CPbCmdBlk*>(m_queue.GetMessageW(20, nullptr, 1));
        if (!record) {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
            continue;
        }
        RelayedRequest request;
        request.command = record->m_nCmd;
        const bool carriesContact = record->m_nCmd >= CPbCmdBlk::kAdd && record->m_nCmd <= CPbCmdBlk::kDelete;
        request.handle = carriesContact ? record->m_PInfo.GetHandle() : record->m_hHandle;
        request.name = carriesContact ? record->m_PInfo.GetName() : u"";
        request.answered = record->m_hReplyWnd != nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_log.push_back(request);
            if (m_hold.first == record->m_nCmd && ++m_holdSeen == m_hold.second) {
                m_holding = true;
                m_released.wait(lock, [this] { return m_stop || m_hold.first == 0; });
                m_holding = false;
            }
            m_phone.Serve(*record);
        }
        if (m_delay.count() > 0)
            std::this_thread::sleep_for(m_delay);
        // As the host's relay answers: an owned post, freed if the window goes first.
        compat::postOwned(record->m_hReplyWnd, record->m_nReplyMsg, 0, std::unique_ptr<CPbCmdBlk>(record));
    }
}

} // namespace rolodeck::test
