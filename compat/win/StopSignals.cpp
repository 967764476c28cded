// One way to stop on SIGINT and SIGTERM: a single process-wide handler that
// only records the signal and writes to descriptors made once and never
// closed (all a handler may do). The waitable of StopSignal.h and the
// watcher thread of StopSignals.h read what it wrote.
#include "compat/win/StopSignals.h"
#include "compat/win/StopSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>

namespace compat {

namespace {

std::atomic<bool> g_stopRequested{false};
// Readable for good once SIGTERM arrived while watched (watchStopSignal).
std::atomic<int> g_stopFd{-1};
// One byte per signal, the signal number, for the watcher thread.
std::atomic<int> g_signalWrite{-1};
int g_signalRead = -1;

void onStopSignal(int signalNumber)
{
    const int savedErrno = errno;
    if (signalNumber == SIGTERM) {
        if (const int fd = g_stopFd.load(); fd >= 0) {
            g_stopRequested = true;
            const std::uint64_t one = 1;
            [[maybe_unused]] auto n = ::write(fd, &one, sizeof one);
        }
    }
    if (const int fd = g_signalWrite.load(); fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] auto n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

bool installHandler(int signalNumber)
{
    struct sigaction action
    { };
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Both signals wait while the handler runs, so it never nests.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    return ::sigaction(signalNumber, &action, nullptr) == 0;
}

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// The pipe the watcher reads; made once, never closed, so the handler never
// writes to a descriptor that has gone.
bool openSignalPipe()
{
    static std::once_flag once;
    static bool made = false;
    std::call_once(once, [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        g_signalRead = fds[0];
        g_signalWrite = fds[1];
        made = true;
    });
    return made;
}

class StopWaitable final : public Waitable
{
public:
    int waitFd() const override { return g_stopFd; }
    bool isSignalled() override { return g_stopRequested; }
    bool acquire() override { return g_stopRequested; }
};

} // namespace

bool watchStopSignal()
{
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0)
            return;
        g_stopFd = fd;
        installed = installHandler(SIGTERM);
    });
    return installed;
}

bool stopSignalled()
{
    return g_stopRequested;
}

Waitable& stopSignal()
{
    static StopWaitable waitable;
    return waitable;
}

void blockStopSignals()
{
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopSignalWatch::StopSignalWatch(std::function<void(int)> onSignal)
{
    blockStopSignals();
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (m_wakeFd < 0 || !openSignalPipe() || !installHandler(SIGINT) || !installHandler(SIGTERM))
        return;
    m_thread = std::thread([this, onSignal = std::move(onSignal)] {
        // The signals stay blocked elsewhere: the kernel hands them to this
        // thread, whose handler run breaks the poll below.
        const sigset_t set = stopSignals();
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        while (true) {
            pollfd fds[2] = {{g_signalRead, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents)
                return;
            unsigned char signals[16];
            const ssize_t n = ::read(g_signalRead, signals, sizeof signals);
            for (ssize_t i = 0; i < n; ++i)
                onSignal(static_cast<int>(signals[i]));
        }
    });
}

StopSignalWatch::~StopSignalWatch()
{
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

namespace {

struct ExitSteps
{
    std::mutex mutex;
    // By the order they were made; a step leaves the map as it runs.
    std::map<std::uint64_t, std::function<void()>> steps;
    std::uint64_t next = 0;
};

ExitSteps& exitSteps()
{
    // Never destroyed: an owner may end after the statics, at exit.
    static ExitSteps& steps = *new ExitSteps;
    return steps;
}

void runExitSteps()
{
    ExitSteps& all = exitSteps();
    // One at a time, outside the lock: a step joins threads, whose ends may
    // make or drop steps; one made meanwhile runs too, one dropped does not.
    while (true) {
        std::function<void()> step;
        {
            const std::lock_guard lock(all.mutex);
            if (all.steps.empty())
                return;
            step = std::move(all.steps.begin()->second);
            all.steps.erase(all.steps.begin());
        }
        step();
    }
}

} // namespace

StopAtExit::StopAtExit(std::function<void()> step)
{
    // A hook of its own: it runs before whatever static was made before this
    // object, where an earlier hook would run after those made since. The
    // first hook to run takes every step; the others find none.
    std::atexit(runExitSteps);
    ExitSteps& all = exitSteps();
    const std::lock_guard lock(all.mutex);
    m_id = all.next++;
    all.steps.emplace(m_id, std::move(step));
}

StopAtExit::~StopAtExit()
{
    // A step that is running or has run is gone already.
    ExitSteps& all = exitSteps();
    const std::lock_guard lock(all.mutex);
    all.steps.erase(m_id);
}

} // namespace compat
