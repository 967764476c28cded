// The shutdown watcher's rule: the panel closes once the engine status has
// settled (neither 2 "connecting" nor 4 "executing") for ten readings in a
// row, the first after 100 ms, then 200 ms apart. A dead engine ends the
// wait at once and a deadline bounds it, since nothing resets the status
// of an engine that died mid-command. Runs on the shutdown thread.
#pragma once

#include "dashletcore_export.h"

#include <functional>

namespace panel {

enum class ShutdownEnd { Settled, EngineGone, Deadline };

struct ShutdownProbe
{
    std::function<int()> status; // g_nEngineStatus
    std::function<bool()> engineAlive; // false once the engine process ended
    std::function<void(int ms)> sleep;
};

inline constexpr int kShutdownDeadlineMs = 60000;

// readings: how many statuses were read (for the caller's log).
DASHLETCORE_EXPORT ShutdownEnd WaitForSettledEngine(
    const ShutdownProbe& probe, int deadlineMs, int* readings = nullptr);

} // namespace panel
