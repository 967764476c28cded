// The deadline every wait in the tests has: polling for a condition, so a
// fault shows as a failure, never as a hang until the CTest time-out. No
// test framework here (benchmarks use it too).
#pragma once

#include <chrono>
#include <thread>

namespace verdigo::test {

inline constexpr auto kDeadline = std::chrono::seconds(120);
// The same for calls that take milliseconds (in place of INFINITE).
inline constexpr unsigned kDeadlineMs = 120000;

// True once condition() holds, polled every step; false after limit.
template<class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = kDeadline,
    std::chrono::milliseconds step = std::chrono::milliseconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

} // namespace verdigo::test
