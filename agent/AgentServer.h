// The agent: listens for the PC on TCP, serves each link on a thread of its
// own from the shared phone image (locked per request), answers discovery,
// and misbehaves as the fault plan says. start() and run() on one thread;
// the stop flag may be set from anywhere (a signal handler included).
#pragma once

#include "compat/win/UniqueFd.h"

#include "agent/Faults.h"
#include "agent/Options.h"
#include "agent/PhoneImage.h"

#include <atomic>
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
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<Connection> connection;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void serve(Connection& connection, const std::atomic<bool>& stop);
    void reap(bool all);

    AgentOptions m_options;
    std::unique_ptr<PhoneImage> m_image;
    std::mutex m_imageMutex;
    FaultPlan m_faults;
    std::unique_ptr<DiscoveryResponder> m_discovery;
    std::array<std::uint8_t, 16> m_tokenDigest{};
    compat::UniqueFd m_listenFd;
    int m_port = 0;
    std::vector<Worker> m_workers;
};

} // namespace agent
