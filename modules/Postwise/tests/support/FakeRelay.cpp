/*
 * Adds a log of message requests to the shared phone relay. Logged receives each raw record and
 * copies what tests compare.
 */
#include "modules/Postwise/tests/support/FakeRelay.h"

namespace postwise::test {

FakeRelay::FakeRelay(ScriptedPhone& phone)
    : LoggingPhoneRelay(phone)
{
    Start();
}

FakeRelay::~FakeRelay()
{
    Stop();
}

void FakeRelay::Logged(const void* raw)
{
    // The pointer carries no type, so the kind must be checked before the cast; records of another
    // kind leave no log entry.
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
