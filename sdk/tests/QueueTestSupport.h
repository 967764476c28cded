// Helpers of the shared-memory and queue tests: a check that no named object
// of the test's namespace is left, and a peer process to talk to.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace verdigo::test {

// Fails the current test when a lock file or a /dev/shm entry of the current
// namespace (VERDIGO_ROOT) remains.
void expectNoObjectsLeft();

// Polls condition until it holds or the limit passes; false on time-out.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(60));

// BasaltUTestPeer started from the program folder with the given arguments;
// its stdin and stdout are pipes. The destructor kills it if still running.
class Peer
{
public:
    explicit Peer(const std::vector<std::string>& arguments);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool started() const { return m_pid > 0; }
    // One line of the peer's output, without its line end; empty at its end.
    std::string readLine();
    void writeLine(const std::string& line);
    // Waits for the peer to end; its exit code, or 128 + signal.
    int wait();
    void kill(int signal);

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};

} // namespace verdigo::test
