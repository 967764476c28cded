// Helpers of the shared-memory and queue tests: a check that no named object
// of the test's namespace is left, and a peer process to talk to.
#pragma once

#include "compat/testing/ChildProcess.h"
#include "sdk/tests/support/WaitUntil.h"

#include <memory>
#include <string>
#include <vector>

namespace verdigo::test {

// Fails the current test when a lock file or a /dev/shm entry of the current
// namespace (VERDIGO_ROOT) remains.
void expectNoObjectsLeft();

// BasaltUTestPeer started from the program folder with the given arguments;
// its stdin and stdout are pipes. The destructor kills it if still running.
class Peer
{
public:
    // Ten thousand messages between two processes under the sanitizers take
    // minutes on a loaded machine; still short of CTest's time-out.
    static constexpr int kPeerDeadlineMs = 450000;

    explicit Peer(const std::vector<std::string>& arguments);

    bool started() const { return m_child->started(); }
    // One line of the peer's output, without its line end; empty at its end
    // or when none came before the deadline.
    std::string readLine() { return m_child->readLine(kPeerDeadlineMs); }
    void writeLine(const std::string& line);
    // Waits for the peer to end; its exit code, or 128 + signal, or -1 when
    // it did not end before the deadline.
    int wait() { return m_child->wait(kPeerDeadlineMs).value_or(-1); }
    void kill(int signal) { m_child->signal(signal); }

private:
    std::unique_ptr<ChildProcess> m_child;
};

} // namespace verdigo::test
