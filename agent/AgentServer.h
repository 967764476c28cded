// The agent: listens for the PC on TCP, serves each link on a thread of its
// own from the shared phone image (locked per request), answers discovery,
// and misbehaves as the fault plan says. start() and run() on one thread;
// the stop flag may be set from anywhere (a signal handler included).
#pragma once

#include "compat/win/UniqueFd.h"

#include "agent/Faults.h"
#include "agent/Options.h"
#include "agent/PairingGuard.h"
#include "agent/PhoneImage.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace agent {

class Connection;
class DiscoveryResponder;

class AgentServer
{
public:
    AgentServer(AgentOptions options, std::unique_ptr<PhoneImage> image);
    ~AgentServer();
    AgentServer(const AgentServer&) = delete;
    AgentServer& operator=(const AgentServer&) = delete;

    // Binds the TCP and discovery ports.
    bool start(std::string& error);
    int port() const { return m_port; }
    int discoveryPort() const;

    // Serves until stop is set; then ends every link and joins its thread.
    void run(const std::atomic<bool>& stop);

private:
    // What the accepting thread needs to know of a link to free a slot.
    struct LinkState
    {
        std::atomic<bool> done{false};
        // Paired and past its first request: the PC itself, not a stranger
        // or a socket held open to fill the agent's slots.
        std::atomic<bool> proven{false};
        std::atomic<std::int64_t> lastRequest{0}; // steady clock, ms
        // Between a request's arrival and the end of its reply.
        std::atomic<bool> busy{false};
        std::int64_t opened = 0;
        std::string peer;
    };
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<Connection> connection;
        std::shared_ptr<LinkState> state;
    };

    void serve(Connection& connection, LinkState& state, const std::atomic<bool>& stop);
    // "link opened", once a minute per address at most with the count since.
    void logOpened(const std::string& peer);
    void reap(bool all);
    // Closes a link to make room for a new one from peer (see the .cpp for
    // which); false when every link is inside a request and the new one
    // must go.
    bool makeRoom(const std::string& peer);
    void closeToMakeRoom(Worker& worker, const char* why);

    AgentOptions m_options;
    std::unique_ptr<PhoneImage> m_image;
    std::mutex m_imageMutex;
    FaultPlan m_faults;
    PairingGuard m_pairing;
    std::unique_ptr<DiscoveryResponder> m_discovery;
    std::array<std::uint8_t, 16> m_tokenDigest{};
    compat::UniqueFd m_listenFd;
    int m_port = 0;
    std::vector<Worker> m_workers;
    struct OpenedLog
    {
        std::int64_t lastLine = 0;
        int unsaid = 0;
    };
    std::mutex m_logMutex;
    std::map<std::string, OpenedLog> m_opened;
};

} // namespace agent
