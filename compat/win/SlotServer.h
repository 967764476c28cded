// The listening side of the process's window server: claims a free slot in
// <runtime>/windows (its lock file flock'ed and holding our pid, its socket
// 0600, peers of our uid only) and serves the requests other processes send
// to our windows on a thread of its own. One per process; any thread.
#pragma once

#include "compat/win/UniqueFd.h"
#include "compat/win/WinTypes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/un.h>
#include <thread>
#include <vector>

namespace compat::detail {

class SlotServer
{
public:
    SlotServer() = default;
    ~SlotServer();
    SlotServer(const SlotServer&) = delete;
    SlotServer& operator=(const SlotServer&) = delete;

    // Our slot (1..kMaxSlot), claiming one when needed or when the runtime
    // folder moved; 0 when windows stay inside this process.
    DWORD ensure();
    DWORD slot();
    std::filesystem::path folder();

private:
    bool claim(DWORD slot);
    void stop();
    static void run(int listenFd, int stopFd, const std::shared_ptr<UniqueFd>& wakeFd);

    std::mutex m_mutex;
    std::filesystem::path m_folder;
    std::filesystem::path m_socketPath;
    DWORD m_slot = 0;
    UniqueFd m_lockFd;
    UniqueFd m_listenFd;
    UniqueFd m_stopFd;
    std::thread m_thread;
};

SlotServer& slotServer();

// Shared with the sending side.
std::filesystem::path slotPath(const std::filesystem::path& folder, DWORD slot, const char* suffix);
bool fillAddress(const std::filesystem::path& path, sockaddr_un* address);
bool sendAll(int fd, const std::vector<std::uint8_t>& bytes);

} // namespace compat::detail
