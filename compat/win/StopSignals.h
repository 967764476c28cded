// SIGINT and SIGTERM as an ordered stop: the signals are blocked in every
// other thread and taken by a watcher thread, which calls back on its own
// thread, where the suite's messages may be used (a signal handler may not).
// The same handler serves the stop request of StopSignal.h. One watch at a
// time.
#pragma once

#include "verdigowin_export.h"

#include <cstdint>
#include <functional>
#include <thread>

namespace compat {

// Blocks SIGINT and SIGTERM in the calling thread; threads started after it
// inherit that. Call first thing in main, before any thread starts.
VERDIGOWIN_EXPORT void blockStopSignals();

class VERDIGOWIN_EXPORT StopSignalWatch
{
public:
    // onSignal(signal number) runs on the watcher's thread for each signal.
    explicit StopSignalWatch(std::function<void(int)> onSignal);
    ~StopSignalWatch();
    StopSignalWatch(const StopSignalWatch&) = delete;
    StopSignalWatch& operator=(const StopSignalWatch&) = delete;

    bool watching() const { return m_thread.joinable(); }

private:
    int m_wakeFd = -1;
    std::thread m_thread;
};

// Runs step when the process ends through exit() while this object lives.
// Qt calls exit() when the display goes: main's stack is never unwound, yet
// the statics are destroyed, while the owner's threads may still read them.
// The step stops those threads first: it runs before any static made before
// this object is destroyed, so make it once the threads' statics exist. It
// runs at most once, on the exiting thread, after the steps made before it;
// the owner's own end stops the threads and then destroys this object, on
// the thread that may call exit(). Each one adds an exit hook: made once per
// thread started, not per task.
class VERDIGOWIN_EXPORT StopAtExit
{
public:
    explicit StopAtExit(std::function<void()> step);
    ~StopAtExit();
    StopAtExit(const StopAtExit&) = delete;
    StopAtExit& operator=(const StopAtExit&) = delete;

private:
    std::uint64_t m_id = 0;
};

} // namespace compat
