#include "agent/PairingGuard.h"

#include <algorithm>

namespace agent {

namespace {

// Addresses kept at most; a forgotten one only starts its count over.
constexpr std::size_t kMaxPeers = 4096;

} // namespace

std::chrono::milliseconds PairingGuard::lockedFor(const std::string& peer, Clock::time_point now)
{
    std::lock_guard guard(m_mutex);
    const auto found = m_peers.find(peer);
    if (found == m_peers.end() || found->second.lockedUntil <= now)
        return std::chrono::milliseconds(0);
    // Rounded up, so a caller never reads a lock as over before it is.
    return std::chrono::ceil<std::chrono::milliseconds>(found->second.lockedUntil - now);
}

std::chrono::milliseconds PairingGuard::failed(const std::string& peer, Clock::time_point now)
{
    std::lock_guard guard(m_mutex);
    if (m_peers.size() >= kMaxPeers && m_peers.find(peer) == m_peers.end())
        prune(now);
    Record& record = m_peers[peer];
    record.lastSeen = now;
    ++record.failures;
    if (record.failures <= kFreeFailures)
        return std::chrono::milliseconds(0);
    // 1 s, 2 s, 4 s ... for each failure past the free ones, up to a minute.
    const int doublings = std::min(record.failures - kFreeFailures - 1, 16);
    const auto lock = std::min<std::chrono::milliseconds>(kFirstLock * (1LL << doublings), kLongestLock);
    record.lockedUntil = now + lock;
    return lock;
}

void PairingGuard::succeeded(const std::string& peer)
{
    std::lock_guard guard(m_mutex);
    m_peers.erase(peer);
}

void PairingGuard::prune(Clock::time_point now)
{
    // Drop addresses that are not locked, oldest first, until there is room.
    for (auto it = m_peers.begin(); it != m_peers.end();)
        it = it->second.lockedUntil <= now ? m_peers.erase(it) : std::next(it);
    while (m_peers.size() >= kMaxPeers) {
        auto oldest = std::min_element(m_peers.begin(), m_peers.end(),
            [](const auto& a, const auto& b) { return a.second.lastSeen < b.second.lastSeen; });
        m_peers.erase(oldest);
    }
}

} // namespace agent
