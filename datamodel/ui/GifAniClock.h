// The clock a GIF player paces its frames by. The real one is the monotonic
// clock; tests install a fake that moves only when told. Any thread.
#pragma once

#include "sundrixui_export.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

class SUNDRIXUI_EXPORT GifAniClock
{
public:
    virtual ~GifAniClock() = default;
    virtual std::int64_t NowMs() = 0;
    // Called by a worker holding lock (the mutex cv waits with): returns once
    // NowMs() reached deadline or stopped is true; true when stopped.
    virtual bool SleepUntil(
        std::int64_t deadlineMs, std::unique_lock<std::mutex>& lock, std::condition_variable& cv, const bool& stopped)
        = 0;

    // The process's clock (the real one unless a test installed another).
    static GifAniClock& current();
    // Null puts the real clock back. Not owned; players that run keep the
    // clock they started with.
    static void install(GifAniClock* clock);
};
