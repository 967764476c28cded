/*
 * Supports tests that share named objects with a second process. A Peer starts the helper program
 * with its stdin and stdout on pipes, so a test can send it lines, block on its answers and so
 * step both processes in a fixed order. The process id, both pipe ends and the unread output live
 * in the object; waiting clears the id, after which signalling does nothing. The free functions
 * poll a condition and look for objects left behind.
 */
#include "sdk/tests/QueueTestSupport.h"

#include "compat/win/NamedObjects.h"
#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace verdigo::test {

void expectNoObjectsLeft()
{
    std::vector<std::string> left;
    std::error_code ec;
    // With ec given, a folder that cannot be opened counts as empty instead of throwing.
    for (const auto& entry : fs::directory_iterator(compat::objectLockFolder(), ec))
        left.push_back(entry.path().string());
    const std::string prefix = compat::objectShmPrefix();
    for (const auto& entry : fs::directory_iterator("/dev/shm", ec)) {
        if (entry.path().filename().string().starts_with(prefix))
            left.push_back(entry.path().string());
    }
    // The message is built only when the check fails, so front() never meets an empty list.
    EXPECT_TRUE(left.empty()) << left.size() << " left, first " << left.front();
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so even a limit of zero tests it once.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

Peer::Peer(const std::vector<std::string>& arguments)
{
    int toPeer[2] = {-1, -1};
    int fromPeer[2] = {-1, -1};
    if (pipe2(toPeer, O_CLOEXEC) != 0 || pipe2(fromPeer, O_CLOEXEC) != 0)
        return;
    const std::string program = (programFolder() / "BasaltUTestPeer").string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates on 0 and 1 lose the close-on-exec flag; the original pipe ends keep it and
    // vanish in the peer. The parent then closes its copies of the peer's ends, since an open
    // write end here would keep readLine() from ever seeing the end of output.
    posix_spawn_file_actions_adddup2(&actions, toPeer[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromPeer[1], 1);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0)
        m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
    ::close(toPeer[0]);
    ::close(fromPeer[1]);
    m_in = toPeer[1];
    m_out = fromPeer[0];
}

Peer::~Peer()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        // Reaps the killed process, which would otherwise stay a zombie.
        wait();
    }
    if (m_in >= 0)
        ::close(m_in);
    if (m_out >= 0)
        ::close(m_out);
}

std::string Peer::readLine()
{
    // A read may bring part of a line or several: "ready\ndo" returns "ready" and keeps "do" for
    // the next call.
    for (;;) {
        const std::size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        char chunk[256];
        const ssize_t got = ::read(m_out, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return {};
        m_buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

void Peer::writeLine(const std::string& line)
{
    const std::string text = line + "\n";
    if (::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        ADD_FAILURE() << "peer input closed";
}

int Peer::wait()
{
    if (m_pid <= 0)
        return -1;
    int status = 0;
    pid_t done = -1;
    do {
        done = waitpid(m_pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    // Once reaped, the id may be given to another process, so it must not be signalled again.
    m_pid = -1;
    if (done < 0)
        return -1;
    // A peer ended by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Peer::kill(int signal)
{
    if (m_pid > 0)
        ::kill(m_pid, signal);
}

} // namespace verdigo::test
