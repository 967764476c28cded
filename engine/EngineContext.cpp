/*
 * Passes request records between threads as raw pointers in two queues: a successful insert moves
 * one reference into the entry, and taking the entry moves it out to the returned RecordRef.
 */
#include "engine/EngineContext.h"

#include "compat/commonry/Commonry.h"
#include "sdk/MSGQUEUE_INFO.h"

namespace engine {

EngineContext::EngineContext() = default;

EngineContext::~EngineContext()
{
    drain(m_records, nullptr);
    drain(m_done, nullptr);
}

bool EngineContext::Interrupted() const
{
    return g_bRestartPhone || g_bTerminateThread || quit.load() != 0;
}

bool EngineContext::PostRecord(const char16_t* client, const RecordRef& record)
{
    // The extra reference belongs to the queue entry once the insert succeeds; when the queue
    // refuses it, entry releases it on return and the caller's own reference is untouched.
    RecordRef entry(record);
    if (m_records.InsertMessage(client, entry.get(), sizeof(CmdRecord*), 0, nullptr) < 0)
        return false;
    entry.detach();
    return true;
}

RecordRef EngineContext::TakeRecord(unsigned timeoutMs, CxString* client)
{
    MSGQUEUE_INFO info;
    void* data = m_records.GetMessageW(nullptr, timeoutMs, &info, 1);
    if (client)
        *client = data ? info.strId : CxString();
    return RecordRef(static_cast<CmdRecord*>(data));
}

void EngineContext::Complete(const char16_t* client, RecordRef record)
{
    if (m_done.InsertMessage(client, record.get(), sizeof(CmdRecord*), 0, nullptr) >= 0)
        record.detach();
}

RecordRef EngineContext::TakeDone(const char16_t* client, unsigned timeoutMs)
{
    return RecordRef(static_cast<CmdRecord*>(m_done.GetMessageW(client, timeoutMs, nullptr, 1)));
}

void EngineContext::DropDone(const char16_t* client)
{
    drain(m_done, client);
}

void EngineContext::drain(CxIDMsgQueue& queue, const char16_t* client)
{
    // The zero time-out makes the loop stop at the first empty read instead of waiting.
    while (void* data = queue.GetMessageW(client, 0, nullptr, 1))
        static_cast<CmdRecord*>(data)->Release();
}

} // namespace engine
