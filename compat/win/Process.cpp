/*
 * Starts child programs, watches them until they end, and answers questions about programs already
 * running. Process::start spawns the child and pairs its pid with a descriptor to wait on: a
 * pidfd, or a repeating timer where none can be had. Only isSignalled records the exit status: it
 * reaps the child once and keeps the result in m_status, after which the pid is no longer this
 * object's to use. The free functions find the running program's own file, probe other pids and
 * split command lines.
 */
#include "compat/win/Process.h"

#include "compat/win/Messages.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace compat {

namespace {

// For a child ended by a signal, si_status holds the signal number, so SIGKILL (9) becomes 137, as
// shells report it.
int statusToCode(const siginfo_t& info)
{
    if (info.si_code == CLD_EXITED)
        return info.si_status;
    return 128 + info.si_status;
}

// start calls this before anything reaps the child, so the pid cannot have been reused yet. A
// result of -1 sends start to the timer.
int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

} // namespace

Process::Process(pid_t pid, int fd, bool polling)
    : m_pid(pid)
    , m_fd(fd)
    , m_polling(polling)
{ }

std::unique_ptr<Process> Process::start(
    const fs::path& program, const std::vector<std::string>& arguments, const StartOptions& options, std::string* error)
{
    auto fail = [error](std::string text) -> std::unique_ptr<Process> {
        if (error)
            *error = std::move(text);
        return nullptr;
    };
    fs::path file = program;
    // "tool" is taken from the running program's folder; "bin/tool" and "./tool" are refused,
    // since they would depend on the current folder.
    if (!file.is_absolute()) {
        if (file.has_parent_path() || file.empty())
            return fail("program path must be absolute: " + program.string());
        file = programFolder() / file;
    }
    if (::access(file.c_str(), X_OK) != 0)
        return fail("cannot run " + file.string() + ": " + std::strerror(errno));

    std::vector<std::string> argv{file.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    // The pointers are taken only once argv is complete, because growing the vector could move the
    // strings and leave the pointers dangling.
    for (auto& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (!options.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
    if (options.noInput)
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // With outputFd set, quiet affects only standard error, and errorToOutput wins over it.
    if (options.outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, options.outputFd, 1);
        if (options.errorToOutput)
            posix_spawn_file_actions_adddup2(&actions, options.outputFd, 2);
        else if (options.quiet)
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    } else if (options.quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // The child starts clean: a caller's blocked or ignored signals are no
    // business of the program it runs.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, file.c_str(), &actions, &attributes, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0)
        return fail("cannot start " + file.string() + ": " + std::strerror(rc));

    int fd = openPidFd(pid);
    bool polling = false;
    if (fd < 0) {
        // Without pidfd: a 50 ms ticker, and each look asks waitid.
        fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        itimerspec period{{0, 50000000}, {0, 50000000}};
        timerfd_settime(fd, 0, &period, nullptr);
        polling = true;
    }
    return std::unique_ptr<Process>(new Process(pid, fd, polling));
}

Process::~Process()
{
    // Unless something waits for it, the child would stay a zombie once it ends. The thread holds
    // a copy of the pid and not this, as the object is gone by then.
    if (!isSignalled()) {
        std::thread([pid = m_pid] {
            siginfo_t info{};
            while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED) != 0 && errno == EINTR) { }
        }).detach();
    }
}

bool Process::isSignalled()
{
    if (m_status)
        return true;
    siginfo_t info{};
    // With WNOHANG, waitid also returns 0 while the child still runs and then leaves si_pid at 0;
    // the comparison tells the two cases apart.
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG) != 0 || info.si_pid != m_pid)
        return false;
    m_status = statusToCode(info);
    if (m_polling) {
        // A one-shot timer of 1 ns expires at once, so a waiter need not sit out the rest of a 50
        // ms tick.
        itimerspec period{{0, 0}, {0, 1}};
        timerfd_settime(m_fd.get(), 0, &period, nullptr);
    }
    return true;
}

std::optional<int> Process::exitCode()
{
    isSignalled();
    return m_status;
}

std::optional<int> Process::wait(DWORD timeoutMs)
{
    Waitable* objects[] = {this};
    if (waitForObjects(objects, false, timeoutMs) != WAIT_OBJECT_0)
        return std::nullopt;
    return m_status;
}

bool Process::signal(int signalNumber)
{
    // Once reaped, the pid may belong to another process. Until then the kernel keeps it reserved,
    // so the plain kill below reaches the right child.
    if (m_status)
        return false;
#ifdef SYS_pidfd_send_signal
    if (!m_polling)
        return ::syscall(SYS_pidfd_send_signal, m_fd.get(), signalNumber, nullptr, 0) == 0;
#endif
    return ::kill(m_pid, signalNumber) == 0;
}

HWND waitForMainWindow(Process& process, DWORD timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs == INFINITE ? 0 : timeoutMs);
    for (;;) {
        // The window is looked for before the deadline is checked, so a timeout of 0 still gets
        // one look.
        if (HWND window = findProcessMainWindow(process.pid()))
            return window;
        if (!process.running())
            return nullptr;
        if (timeoutMs != INFINITE && Clock::now() >= deadline)
            return nullptr;
        // The child announces nothing; look again shortly, or when it ends.
        process.wait(20);
    }
}

fs::path programPath()
{
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec);
}

fs::path programFolder()
{
    return programPath().parent_path();
}

bool processRuns(DWORD pid)
{
    // kill reads 0 as the caller's process group, and a value above the pid_t maximum would turn
    // negative in the cast and no longer name a single process.
    if (pid == 0 || pid > static_cast<DWORD>(std::numeric_limits<pid_t>::max()))
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return false;
    // A zombie has ended; only its parent has not reaped it yet.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%u/stat", static_cast<unsigned>(pid));
    const UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    char text[512] = {};
    const ssize_t n = fd ? ::read(fd.get(), text, sizeof text - 1) : -1;
    // The program name in parentheses may itself contain ")", so the state letter is sought after
    // the last one: "7 (a) b) Z" gives Z. If stat cannot be read, close is null and the process
    // counts as running.
    const char* close = n > 0 ? std::strrchr(text, ')') : nullptr;
    return !(close && close[1] == ' ' && close[2] == 'Z');
}

std::string programName()
{
    return programPath().filename().string();
}

std::vector<std::string> splitCommandLine(std::string_view line)
{
    std::vector<std::string> result;
    std::size_t i = 0;
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i]))
            ++i;
        if (i >= line.size())
            break;
        // An argument is pushed even when it is empty, so a bare pair of quotes yields one. An
        // unclosed quote runs to the end of the line.
        std::string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || !isSpace(line[i]))) {
            if (line[i] == '\\') {
                std::size_t slashes = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < line.size() && line[i] == '"') {
                    // Before a quote, backslashes pair up: two leave one backslash, and the quote
                    // is handled as grouping in the next round; three leave one backslash and a
                    // literal quote.
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
            } else if (line[i] == '"') {
                // Inside quotes a doubled quote stands for one: "a""b" yields a"b.
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        result.push_back(std::move(arg));
    }
    return result;
}

} // namespace compat
