// Answers the PC's UDP discovery broadcast with the phone's identity. The
// reply names the address it is sent from, and only a PC that knows the
// pairing token gets one; wrong tokens count against the sender's address in
// the pairing guard it shares with the server, so guesses are slowed down as
// pairing attempts are. Owns its socket; run() on one thread, stop by flag.
#pragma once

#include "compat/win/UniqueFd.h"

#include "agent/DiscoveryWire.h"
#include "agent/PairingGuard.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace agent {

class DiscoveryResponder
{
public:
    using IdentitySource = std::function<std::optional<DiscoveryIdentity>()>;

    DiscoveryResponder(
        std::string token, std::vector<std::uint8_t> keyPhrase, IdentitySource identity, PairingGuard& guard);
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    bool open(const std::string& address, int port, std::string& error);
    int port() const { return m_port; }
    void run(const std::atomic<bool>& stop);

private:
    void answer(const std::vector<std::uint8_t>& datagram, const void* sender);

    std::array<std::uint8_t, 16> m_expected{};
    std::vector<std::uint8_t> m_keyPhrase;
    IdentitySource m_identity;
    PairingGuard& m_guard;
    compat::UniqueFd m_fd;
    // A socket bound to a single address never sees broadcasts: this one is
    // bound to that interface's broadcast address, on the same port.
    compat::UniqueFd m_broadcastFd;
    int m_port = 0;
    std::uint32_t m_bound = 0; // host order; 0 when bound to every address
};

} // namespace agent
