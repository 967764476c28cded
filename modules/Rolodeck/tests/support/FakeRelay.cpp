/*
 * Turns each contact request the relay logs into a RelayedRequest, which tests can compare with
 * what they expected the module to send.
 */
#include "modules/Rolodeck/tests/support/FakeRelay.h"

namespace rolodeck::test {

FakeRelay::FakeRelay(ScriptedPhone& phone)
    : LoggingPhoneRelay(phone)
{
    Start();
}

FakeRelay::~FakeRelay()
{
    // Stopped here because, once this destructor ends, a virtual call no longer reaches this
    // class's Logged.
    Stop();
}

void FakeRelay::Logged(const void* raw)
{
    if (verdigo::test::RecordKind(raw) != CPbCmdBlk::kKind)
        return;
    const auto* record = static_cast<const CPbCmdBlk*>(raw);
    RelayedRequest request;
    request.command = record->m_nCmd;
    const bool carriesContact = record->m_nCmd >= CPbCmdBlk::kAdd && record->m_nCmd <= CPbCmdBlk::kDelete;
    request.handle = carriesContact ? record->m_PInfo.GetHandle() : record->m_hHandle;
    request.name = carriesContact ? record->m_PInfo.GetName() : u"";
    request.flag = carriesContact ? record->m_PInfo.GetFlag() : 0;
    request.answered = record->m_hReplyWnd != nullptr;
    m_log.push_back(request);
}

} // namespace rolodeck::test
