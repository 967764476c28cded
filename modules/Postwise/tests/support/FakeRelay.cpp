#include "modules/Postwise/tests/support/FakeRelay.h"

namespace postwise::test {

FakeRelay::FakeRelay(ScriptedPhone& phone)
    : PhoneRelayBase(phone)
{
    Start();
}

FakeRelay::~FakeRelay()
{
    Stop();
}

std::vector<RelayedEms> FakeRelay::Requests() const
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

void FakeRelay::ClearLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

void FakeRelay::Logged(const void* raw)
{
    if (verdigo::test::RecordKind(raw) != CEmsCmdBlk::kKind)
        return;
    const auto* record = static_cast<const CEmsCmdBlk*>(raw);
    RelayedEms request;
    request.command = record->m_nCmd;
    request.sessionType = record->m_nSessionType;
    request.timeStamp = record->m_tTimeStamp;
    request.handle = record->m_hHandle;
    request.recipient = static_cast<const char16_t*>(record->m_Recipient);
    CSmText text;
    if (record->m_ems.GetContent().GetFullText(&text))
        request.text = text.GetText();
    m_log.push_back(request);
}

} // namespace postwise::test
