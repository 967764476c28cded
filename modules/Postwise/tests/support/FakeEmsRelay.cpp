/*
 * Copies each request block into a log, lets the scripted phone answer it and posts the answer to
 * the block's reply window. Serve runs on the relay's thread while the test calls the accessors,
 * so the log, the counters and the swallow rule are touched under m_mutex. Requests hands out a
 * copy.
 */
#include "modules/Postwise/tests/support/FakeEmsRelay.h"

#include "compat/win/Messages.h"

namespace postwise::test {

FakeEmsRelay::FakeEmsRelay(ScriptedMessages& phone)
    : m_phone(phone)
{
    Start();
}

FakeEmsRelay::~FakeEmsRelay()
{
    Stop();
}

void FakeEmsRelay::Discard(void* raw)
{
    delete static_cast<CEmsCmdBlk*>(raw);
}

std::vector<RelayedEms> FakeEmsRelay::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

std::vector<int> FakeEmsRelay::Commands() const
{
    std::vector<int> commands;
    // Requests takes the lock itself, so this method must not hold it too.
    for (const auto& request : Requests())
        commands.push_back(request.command);
    return commands;
}

std::size_t FakeEmsRelay::Served() const
{
    std::lock_guard lock(m_mutex);
    return m_served;
}

void FakeEmsRelay::SwallowAt(int command, int nth)
{
    std::lock_guard lock(m_mutex);
    m_swallow = {command, nth};
}

void FakeEmsRelay::ClearLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

void FakeEmsRelay::Serve(void* raw)
{
    auto* record = static_cast<CEmsCmdBlk*>(raw);
    std::unique_ptr<CEmsCmdBlk> owned(record);
    // Copied before the phone answers, because an answer can overwrite the block's message and
    // handle.
    RelayedEms request;
    request.command = record->m_nCmd;
    request.sessionType = record->m_nSessionType;
    request.timeStamp = record->m_tTimeStamp;
    request.handle = record->m_hHandle;
    request.recipient = static_cast<const char16_t*>(record->m_Recipient);
    CSmText text;
    if (record->m_ems.GetContent().GetFullText(&text))
        request.text = text.GetText();
    bool swallow = false;
    {
        std::lock_guard lock(m_mutex);
        m_log.push_back(request);
        // Counting happens only for the armed command. A swallowed request is logged and counted
        // as served but never reaches the phone.
        swallow = m_swallow.first == record->m_nCmd && ++m_seen[record->m_nCmd] == m_swallow.second;
        if (!swallow)
            m_phone.Serve(*record);
        ++m_served;
    }
    if (swallow)
        return;
    compat::postOwned(record->m_hReplyWnd, record->m_nReplyMsg, 0, std::move(owned));
}

} // namespace postwise::test
