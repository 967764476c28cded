// The connection thread: the only thread that talks to the phone. It owns
// the phone object, decides when to connect (shared flags of the panel,
// device changes), publishes capability, status, signal and battery to the
// suite, executes the request records of the IPC thread, drops an idle link
// and reconnects on request. Run belongs to the thread it starts on; the
// other members are for that thread too.
#pragma once

#include "engine/CMobileEquipment.h"
#include "engine/EngineContext.h"

#include <functional>
#include <memory>

namespace engine {

struct ConnectionOptions
{
    // Makes the phone object; null when it cannot be made.
    std::function<std::unique_ptr<CMobileEquipment>()> makePhone;
    int dropPauseMs = 2000; // after dropping the link
    int dropPauseLongMs = 5000; // the same with cable flag 0x80
    int endPauseMs = 3000; // before the thread ends
    int idleSeconds = 30; // idle link kept this long
    int releaseIdleSeconds = 5; // ... or this long while the panel releases the port
    unsigned takeSliceMs = 2000; // wait for a request; one poll per slice
};

// The connection flags per cable type (0 to 6).
std::uint32_t CableFlags(int cableType);

// Makes a phone object and publishes its capability record into g_cap (with
// the name-order flag and the valid phone characters); with publishOnly the
// object is destroyed and null returned.
std::unique_ptr<CMobileEquipment> CreatePhoneObject(const ConnectionOptions& options, bool publishOnly);

class ConnectionThread
{
public:
    ConnectionThread(EngineContext& context, ConnectionOptions options);
    ~ConnectionThread();
    ConnectionThread(const ConnectionThread&) = delete;
    ConnectionThread& operator=(const ConnectionThread&) = delete;

    // The thread body; returns when the engine stops or the suite terminates
    // the engine's threads.
    void Run();
    // One signal and battery poll; true while the phone answers. Without
    // markIdle an answering phone leaves the status as it is: the connection
    // is not announced before the restart flag is cleared.
    bool PollPhoneStatus(bool markIdle = true);
    // Runs the block's executor and completes the record (a record its
    // server gave up before it was taken is left alone).
    void ExecuteCmdRecord(const CxString& client, RecordRef record);

    CMobileEquipment* phone() const { return m_inUse ? m_phone.get() : nullptr; }

private:
    bool stopping() const;
    // Sleeps, waking early when the engine stops or wake() holds.
    void pause(int ms, const std::function<bool()>& wake = {});
    // idle: no connection was wanted; the pause ends as soon as one is.
    void drop(bool idle = false);
    bool connect();
    void session();
    void drainRecords();
    // The log tells each run of like requests once, with how many there were.
    void logRequest(const CxString& client, const CmdRecord& record);
    void flushRequestLog();

    struct LoggedRequest
    {
        std::uint32_t kind = 0;
        int command = 0;
        CxString client;
        int result = 0;
        int lastError = 0;
        int count = 0;
    };

    EngineContext& m_context;
    ConnectionOptions m_options;
    std::unique_ptr<CMobileEquipment> m_phone;
    bool m_inUse = true;
    bool m_releaseSeen = false;
    int m_lastRelease = 0;
    LoggedRequest m_logged;
};

} // namespace engine
