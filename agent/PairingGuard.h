// Slows down guessing of the pairing token: after a few failed attempts from
// one peer address, that address is locked out for a growing while. Every
// connection thread of the server shares one guard; all calls are locked.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace agent {

class PairingGuard
{
public:
    using Clock = std::chrono::steady_clock;

    // Failures from one address before the first lock-out.
    static constexpr int kFreeFailures = 3;
    static constexpr std::chrono::milliseconds kFirstLock{1000};
    static constexpr std::chrono::milliseconds kLongestLock{60000};

    // How long the peer is still locked out (zero when it may try).
    std::chrono::milliseconds lockedFor(const std::string& peer, Clock::time_point now = Clock::now());

    // Counts a failed attempt. Returns the lock-out it starts, or zero when
    // this failure starts none (so the caller logs a lock-out once).
    std::chrono::milliseconds failed(const std::string& peer, Clock::time_point now = Clock::now());

    // The right token: the peer's count starts over.
    void succeeded(const std::string& peer);

private:
    struct Record
    {
        int failures = 0;
        Clock::time_point lockedUntil{};
        Clock::time_point lastSeen{};
    };

    void prune(Clock::time_point now);

    std::mutex m_mutex;
    std::map<std::string, Record> m_peers;
};

} // namespace agent
