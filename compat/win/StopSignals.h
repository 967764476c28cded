// SIGINT and SIGTERM as an ordered stop: the signals are blocked in every
// other thread and taken by a watcher thread, which calls back on its own
// thread, where the suite's messages may be used (a signal handler may not).
// The same handler serves the stop request of StopSignal.h. One watch at a
// time.
#pragma once

#include "verdigowin_export.h"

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

} // namespace compat
