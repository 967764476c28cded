// The one way the tests start another program: by absolute path with an
// argument vector (never a shell), optionally inside a named network
// namespace, with extra environment, its stdout read here line by line,
// its stdin a pipe when asked for and its stderr in a file. The child dies
// with the test process and is killed and reaped by the destructor if still
// running. Every read and wait has a deadline. Header only, no test
// framework (benchmarks use it too). One thread per object.
#pragma once

#include "sdk/tests/support/WaitUntil.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace verdigo::test {

struct ChildOptions
{
    std::filesystem::path errorLog; // the child's stderr; empty: the test's own
    std::string netns; // a network namespace under /run/netns
    std::vector<std::pair<std::string, std::string>> environment; // set or replaced
    bool input = false; // a pipe to the child's stdin
};

class ChildProcess
{
public:
    explicit ChildProcess(const std::vector<std::string>& args, ChildOptions options = {})
    {
        if (args.empty())
            return;
        // Everything the child needs is made before fork: after it only
        // async-signal-safe calls run.
        std::vector<std::string> argStore = args;
        std::vector<char*> argv;
        for (auto& a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envStore;
        for (char** e = environ; e && *e; ++e) {
            const std::string_view entry(*e);
            bool replaced = false;
            for (const auto& [name, value] : options.environment)
                replaced
                    = replaced || (entry.starts_with(name) && entry.size() > name.size() && entry[name.size()] == '=');
            if (!replaced)
                envStore.emplace_back(entry);
        }
        for (const auto& [name, value] : options.environment)
            envStore.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (auto& e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string log = options.errorLog.string();
        const std::string nsPath = options.netns.empty() ? std::string() : "/run/netns/" + options.netns;

        int out[2] = {-1, -1};
        int in[2] = {-1, -1};
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        if (options.input && ::pipe2(in, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive the test
            if (!nsPath.empty()) {
                const int ns = ::open(nsPath.c_str(), O_RDONLY | O_CLOEXEC);
                if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0)
                    ::_exit(126);
            }
            ::dup2(out[1], 1);
            if (in[0] >= 0)
                ::dup2(in[0], 0);
            if (!log.empty()) {
                const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (err >= 0)
                    ::dup2(err, 2);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        if (in[0] >= 0)
            ::close(in[0]);
        if (m_pid < 0) {
            ::close(out[0]);
            if (in[1] >= 0)
                ::close(in[1]);
            return;
        }
        m_out = out[0];
        m_in = in[1];
    }

    ~ChildProcess()
    {
        if (m_pid > 0 && !m_code) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        }
        closeInput();
        if (m_out >= 0)
            ::close(m_out);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // One line of the child's stdout, without its newline; empty at its end
    // or after timeoutMs.
    std::string readLine(int timeoutMs = int(std::chrono::milliseconds(kDeadline).count()))
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const std::size_t newline = m_buffer.find('\n');
            if (newline != std::string::npos) {
                std::string line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                return line;
            }
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            pollfd p{m_out, POLLIN, 0};
            if (m_out < 0 || left <= 0 || ::poll(&p, 1, int(left)) <= 0)
                return {};
            char chunk[256];
            const ssize_t got = ::read(m_out, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return {};
            m_buffer.append(chunk, std::size_t(got));
        }
    }

    // False when the child's stdin is closed or was never asked for.
    bool writeLine(const std::string& line)
    {
        const std::string text = line + "\n";
        if (m_in < 0)
            return false;
        const sigset_t pipeOnly = [] {
            sigset_t s;
            sigemptyset(&s);
            sigaddset(&s, SIGPIPE);
            return s;
        }();
        // A child that has gone gives EPIPE here, not a SIGPIPE for the test.
        sigset_t old;
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
        const bool ok = ::write(m_in, text.data(), text.size()) == ssize_t(text.size());
        timespec none{};
        sigtimedwait(&pipeOnly, nullptr, &none);
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return ok;
    }

    void closeInput()
    {
        if (m_in >= 0)
            ::close(m_in);
        m_in = -1;
    }

    void signal(int sig)
    {
        if (m_pid > 0 && !m_code)
            ::kill(m_pid, sig);
    }

    // The exit code (128 + signal when killed), or empty when the child has
    // not ended within ms.
    std::optional<int> wait(int ms = int(std::chrono::milliseconds(kDeadline).count()))
    {
        if (m_pid <= 0)
            return std::nullopt;
        waitUntil(
            [this] {
                if (m_code)
                    return true;
                int status = 0;
                if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
                    m_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return m_code.has_value();
            },
            std::chrono::milliseconds(ms), std::chrono::milliseconds(5));
        return m_code;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_in = -1;
    std::string m_buffer;
    std::optional<int> m_code;
};

} // namespace verdigo::test
