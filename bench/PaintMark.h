// The first paint's moment, for bench_keystone_start: the programs it starts
// print the monotonic clock once, at their first paint, so the start to the
// paint and the paint to the exit are timed apart.
#pragma once

#include <cstdio>
#include <ctime>

namespace bench {

inline void markFirstPaint()
{
    static bool marked = false;
    if (marked)
        return;
    marked = true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("painted %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
}

} // namespace bench
