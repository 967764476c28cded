/*
 * Turns SIGTERM into a flag and a readable eventfd. The handler sets both, stopSignalled() reads
 * the flag, and StopWaitable offers the pair to waiting code.
 */
#include "compat/win/StopSignal.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

namespace compat {

namespace {

std::atomic<bool> g_stopRequested{false};
// Written from the signal handler, so a plain descriptor set once and never closed.
int g_stopFd = -1;

void onTerminate(int)
{
    // Set before the write, so a waiter woken by the descriptor already finds the request marked.
    g_stopRequested = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(g_stopFd, &one, sizeof one);
}

class StopWaitable final : public Waitable
{
public:
    int waitFd() const override { return g_stopFd; }
    bool isSignalled() override { return g_stopRequested; }
    // Leaves the eventfd unread, so it stays readable and one waiter does not use up the stop for
    // others.
    bool acquire() override { return g_stopRequested; }
};

} // namespace

bool watchStopSignal()
{
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        g_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (g_stopFd < 0)
            return;
        struct sigaction action
        { };
        action.sa_handler = onTerminate;
        sigemptyset(&action.sa_mask);
        installed = ::sigaction(SIGTERM, &action, nullptr) == 0;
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

} // namespace compat
