#include "modules/Rolodeck/tests/support/FakeRelay.h"

#include "compat/win/Messages.h"

#include <thread>

namespace rolodeck::test {

FakeRelay::FakeRelay(ScriptedPhone& phone)
    : m_phone(phone)
{
    Start();
}

FakeRelay::~FakeRelay()
{
    Stop();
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

void FakeRelay::Discard(void* raw)
{
    delete static_cast<CPbCmdBlk*>(raw);
}

void FakeRelay::Serve(void* raw)
{
    auto* record = static_cast<CPbCmdBlk*>(raw);
    RelayedRequest request;
    request.command = record->m_nCmd;
    const bool carriesContact = record->m_nCmd >= CPbCmdBlk::kAdd && record->m_nCmd <= CPbCmdBlk::kDelete;
    request.handle = carriesContact ? record->m_PInfo.GetHandle() : record->m_hHandle;
    request.name = carriesContact ? record->m_PInfo.GetName() : u"";
    request.answered = record->m_hReplyWnd != nullptr;
    {
        std::unique_lock lock(m_mutex);
        m_log.push_back(request);
        WaitIfHeld(lock, record->m_nCmd);
        m_phone.Serve(*record);
    }
    if (m_delay.count() > 0)
        std::this_thread::sleep_for(m_delay);
    // As the host's relay answers: an owned post, freed if the window goes first.
    compat::postOwned(record->m_hReplyWnd, record->m_nReplyMsg, 0, std::unique_ptr<CPbCmdBlk>(record));
}

} // namespace rolodeck::test
