/*
 * Turns the phone relay's raw records into what file-manager tests look at: Logged makes a
 * RelayedFmgr entry, KeyOf gives the number a hold is matched on. Both read the record's kind
 * before relying on its layout.
 */
#include "modules/Dossola/tests/support/FakeRelay.h"

namespace dossola::test {

FakeRelay::FakeRelay(ScriptedPhone& phone)
    : LoggingPhoneRelay(phone)
{
    // Started once this class is complete, since the relay calls its overrides.
    Start();
}

FakeRelay::~FakeRelay()
{
    Stop();
}

std::vector<int> FakeRelay::Ops() const
{
    std::vector<int> ops;
    for (const auto& request : Requests())
        ops.push_back(request.refresh ? kRefreshOp : request.op);
    return ops;
}

int FakeRelay::KeyOf(const void* record) const
{
    return verdigo::test::RecordKind(record) == relay::kKindReflash ? kRefreshOp : verdigo::test::RecordCommand(record);
}

void FakeRelay::Logged(const void* raw)
{
    switch (verdigo::test::RecordKind(raw)) {
    case relay::kKindReflash:
        m_log.push_back({.op = static_cast<const relay::CReflashCmdBlk*>(raw)->m_nCmd, .refresh = true});
        break;
    case relay::kKindFmgr: {
        const auto* record = static_cast<const relay::CFmgrCmdBlk*>(raw);
        m_log.push_back({record->m_nCmd, false, record->m_src.hHandle, record->m_src.strName, record->m_dest.hHandle,
            record->m_nSessionType, record->m_nOperType});
        break;
    }
    // Records of other kinds leave no log entry, so Ops() does not show them.
    default:
        break;
    }
}

} // namespace dossola::test
