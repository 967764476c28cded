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
    std::list<std::function<void()>> steps;
    // Set once the exit began: a step made then is never run.
    bool exiting = false;
};

ExitSteps& exitSteps()
{
    // Made before any exit hook is registered, so it outlives every hook's run.
    static ExitSteps steps;
    return steps;
}

void runExitSteps()
{
    ExitSteps& all = exitSteps();
    std::list<std::function<void()>> due;
    {
        const std::lock_guard lock(all.mutex);
        all.exiting = true;
        due.swap(all.steps);
    }
    // Outside the lock: a step joins threads, whose ends may drop steps of
    // their own.
    for (auto& step : due)
        step();
}

} // namespace

StopAtExit::StopAtExit(std::function<void()> step)
{
    ExitSteps& all = exitSteps();
    // A hook of its own: it runs before whatever static was made before this
    // object, where an earlier hook would run after those made since. The
    // first hook to run takes every step; the others find none.
    std::atexit(runExitSteps);
    const std::lock_guard lock(all.mutex);
    m_step = all.steps.insert(all.steps.end(), std::move(step));
    if (all.exiting) {
        all.steps.erase(m_step);
        m_step = all.steps.end();
    }
}

StopAtExit::~StopAtExit()
{
    ExitSteps& all = exitSteps();
    const std::lock_guard lock(all.mutex);
    // After the hook took the list, the step is its own (and has run).
    if (!all.exiting && m_step != all.steps.end())
        all.steps.erase(m_step);
}

} // namespace compat
