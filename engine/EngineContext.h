// What the engine's threads share inside one process: the stop flag, the
// liveness of the connection thread, and the in-process hand-over of request
// records (CmdRecordQueue to the connection thread, CmdDoneQueue back), both
// keyed by the client id. Each queue entry holds one reference to its record.
// Made before the threads start and destroyed after they end; any thread.
#pragma once

#include "engine/CmdRecord.h"
#include "sdk/CxIDMsgQueue.h"
#include "sdk/CxString.h"

#include "compat/net/Socket.h"

#include <atomic>
#include <functional>
#include <memory>

namespace engine {

class EngineContext
{
public:
    EngineContext();
    ~EngineContext();
    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

    // The engine is stopping (g_bEngineQuit); only ever goes from 0 to 1.
    std::atomic<int> quit{0};
    // Tripped with quit: the phone's link is shut so a wait on it ends now.
    std::shared_ptr<compat::net::LinkStop> linkStop = std::make_shared<compat::net::LinkStop>();
    // Set while the connection thread runs; a server stops waiting for a
    // thread that has ended.
    std::atomic<bool> connectionAlive{false};
    // Called by the IPC thread when it ends (posts WM_CLOSE to the frame).
    std::function<void()> onIpcEnd;

    // The link restarts, the suite terminates the engine's threads, or the engine stops.
    bool Interrupted() const;

    // Hands a record to the connection thread (the queue entry takes a reference).
    bool PostRecord(const char16_t* client, const RecordRef& record);
    // The next record of any client, waiting up to timeoutMs; empty when none.
    RecordRef TakeRecord(unsigned timeoutMs, CxString* client);
    // Queues an executed record as completed under its client id.
    void Complete(const char16_t* client, RecordRef record);
    // A completion of that client, waiting up to timeoutMs; empty when none.
    RecordRef TakeDone(const char16_t* client, unsigned timeoutMs);
    // Drops every completion of that client.
    void DropDone(const char16_t* client);

private:
    static void drain(CxIDMsgQueue& queue, const char16_t* client);

    CxIDMsgQueue m_records{2048, 0, 0};
    CxIDMsgQueue m_done{2048, 0, 0};
};

} // namespace engine
