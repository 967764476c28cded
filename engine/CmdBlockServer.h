// The engine's IPC thread: takes command-block packages from the system
// queue "<name>-[C->S]", dispatches them on their routing fields to the
// block's server, which hands a request record to the connection thread and
// answers on "<name>-[S->C]" under the client id. Serves one request at a
// time; Run, Dispatch and the servers belong to the IPC thread.
#pragma once

#include "engine/CmdRecord.h"
#include "engine/EngineContext.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxString.h"
#include "sdk/CxSysIDMsgQueue.h"

#include <memory>
#include <type_traits>

namespace engine {

inline constexpr char16_t kKeyPackageCommand[] = u"[*VxPackageCommand*]";
inline constexpr char16_t kKeyCommandType[] = u"[*VxCommandType*]";

class CmdBlockServer
{
public:
    // Creates both system queues under the engine queue name.
    CmdBlockServer(EngineContext& context, const CxString& queueName);
    ~CmdBlockServer();
    CmdBlockServer(const CmdBlockServer&) = delete;
    CmdBlockServer& operator=(const CmdBlockServer&) = delete;

    // The thread body: serves until the engine stops, the suite terminates
    // the engine's threads or the system flag is gone; then closes the
    // queues and calls the context's onIpcEnd.
    void Run();
    // Picks and runs the block's server; frees data (a queue's malloc copy).
    void Dispatch(const CxString& client, void* data, DWORD length);

    // Hands the record to the connection thread and waits for it in 2000 ms
    // slices while the link stands and the connection thread lives. The
    // completed record, or empty when the wait was cut short.
    RecordRef ForwardToConnection(const CxString& client, std::uint32_t kind, const RecordRef& record);
    // After ForwardToConnection: true when the server may read the record
    // (completed, or never taken); false while the connection thread still
    // works on it.
    static bool MayRead(const RecordRef& completed, const RecordRef& record);
    // Both in one for a block's server: true when it may read the record;
    // otherwise answers kErrNotConnected with reply and returns false.
    bool ForwardAndWait(const CxString& client, const CxString& block, const CxString& command, CPackageBlk& reply,
        std::uint32_t kind, const RecordRef& record);
    // A block server's first check: while the engine is interrupted, answers
    // kErrNotConnected with an empty reply and returns true.
    bool AnswerIfInterrupted(const CxString& client, const CxString& block, const CxString& command);

    // Adds the routing fields, "m_nResult" and "m_nLastError" and sends the reply.
    void SendReplyBlk(const CxString& client, const CxString& block, const CxString& command, CPackageBlk& reply,
        int result, int lastError);

    // The shape every block's server shares: answers at once while the
    // engine is interrupted; makes the record and lets prepare fill it from
    // the request: prepare returns 0, or the last error to refuse with after
    // putting into reply what the refusal carries; hands the record to the
    // connection thread; lets finish pack the outcome into reply; answers with
    // the record's result and last error.
    template<class Record, class Prepare, class Finish>
    void ServeRecord(const CxString& client, const CxString& block, const CxString& command, std::uint32_t kind,
        Prepare&& prepare, Finish&& finish)
    {
        if (AnswerIfInterrupted(client, block, command))
            return;
        CPackageBlk reply;
        const RecordRef record(new Record);
        auto& r = static_cast<Record&>(*record.get());
        if (const int refused = prepare(r, reply)) {
            SendReplyBlk(client, block, command, reply, 0, refused);
            return;
        }
        if (!ForwardAndWait(client, block, command, reply, kind, record))
            return;
        finish(r, reply);
        SendReplyBlk(client, block, command, reply, r.m_nResult, r.m_nLastError);
    }

    EngineContext& context() { return m_context; }

private:
    bool keepServing();

    EngineContext& m_context;
    std::unique_ptr<CxSysIDMsgQueue> m_cmdQueue;
    std::unique_ptr<CxSysIDMsgQueue> m_replyQueue;
};

// A prepare step's refusal of a command its block does not serve: the
// record's outcome (result 0, kErrNotSupported) goes into the reply through
// pack, and the refusal's error is what prepare returns.
template<class Record>
int RefuseUnsupported(Record& r, CPackageBlk& reply, std::type_identity_t<void (*)(const Record&, CPackageBlk&)> pack)
{
    CompleteUnsupported(r);
    pack(r, reply);
    return kErrNotSupported;
}

} // namespace engine
