/*
 * Gives callers a replaceable millisecond clock: current returns the installed one, or the steady
 * clock while none is installed.
 */
#include "datamodel/ui/GifAniClock.h"

#include <atomic>
#include <chrono>

namespace {

class SteadyClock final : public GifAniClock
{
public:
    std::int64_t NowMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // The caller holds lock, under which stopped must be changed. Returns true once stopped is set
    // and false when the deadline passes first; a past deadline returns at once.
    bool SleepUntil(std::int64_t deadlineMs, std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
        const bool& stopped) override
    {
        const std::chrono::steady_clock::time_point deadline{std::chrono::milliseconds(deadlineMs)};
        return cv.wait_until(lock, deadline, [&] { return stopped; });
    }
};

SteadyClock g_steady;
std::atomic<GifAniClock*> g_installed{nullptr};

} // namespace

GifAniClock& GifAniClock::current()
{
    GifAniClock* clock = g_installed.load();
    return clock ? *clock : g_steady;
}

void GifAniClock::install(GifAniClock* clock)
{
    g_installed.store(clock);
}
