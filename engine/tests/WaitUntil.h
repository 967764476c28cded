// Test support: polling for a condition. Every wait has a deadline, so a
// fault shows as a failure, never a hang. No test framework here.
#pragma once

#include <chrono>
#include <thread>

namespace verdigo::harness {

inline constexpr auto kDeadline = std::chrono::seconds(120);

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

} // namespace verdigo::harness
