/*
 * Polls the engine through the probe's callbacks until its status holds steady, the engine ends or
 * the time runs out, counting requested sleeps rather than a clock.
 */
#include "panel/ShutdownWatch.h"

namespace panel {

namespace {

bool settled(int status)
{
    return status != 2 && status != 4;
}

} // namespace

ShutdownEnd WaitForSettledEngine(const ShutdownProbe& probe, int deadlineMs, int* readings)
{
    int spent = 0;
    int read = 0;
    auto wait = [&](int ms) {
        probe.sleep(ms);
        spent += ms;
    };
    auto readStatus = [&] {
        ++read;
        return probe.status();
    };
    ShutdownEnd end = ShutdownEnd::Settled;
    for (;;) {
        if (!probe.engineAlive()) {
            end = ShutdownEnd::EngineGone;
            break;
        }
        // Checked only between rounds: one begun at 59900 ms of 60000 can run on to 62000.
        if (spent >= deadlineMs) {
            end = ShutdownEnd::Deadline;
            break;
        }
        wait(100);
        if (!settled(readStatus()))
            continue;
        bool restart = false;
        for (int i = 1; i <= 10 && !restart; ++i) {
            wait(200);
            // The reading after the tenth wait is taken but never examined.
            const int status = readStatus();
            // The outer settled reading plus nine here make ten; a busy one starts the count over.
            if (i < 10 && !settled(status))
                restart = true;
        }
        if (!restart)
            break;
    }
    if (readings)
        *readings = read;
    return end;
}

} // namespace panel
