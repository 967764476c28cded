// Finds agents on the local network: a "VD" request with the framed token's
// digest is broadcast on every up, broadcast-capable, non-loopback interface;
// enciphered replies name the agent. A reply is taken only when the address
// it names is the address it came from (or names none). Lives for one call;
// one thread at a time.
#pragma once

#include "compat/net/Interfaces.h"
#include "compat/net/Socket.h"
#include "engine/AdDeviceInfo.h"
#include "engine/AgentCodec.h"
#include "engine/CDroidManager.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

class CDroidDiscovery
{
public:
    explicit CDroidDiscovery(CDroidManager& manager, std::uint16_t port = kDiscoveryPort);
    virtual ~CDroidDiscovery() = default;

    virtual Bytes BuildRequest(const std::string& tokenUtf8);
    // A UDP socket bound to the interface's address that has sent data to
    // its directed broadcast address; closed on failure.
    virtual compat::net::Socket OpenBroadcastSocket(const compat::net::Interface& interface, const Bytes& data);
    // One accepted reply within waitMs: longer than 11 bytes, command 0x8100
    // and a right check value. False for anything else (or nothing).
    virtual bool ReceiveReply(const compat::net::Socket& socket, std::uint32_t& sender, Bytes& datagram, int waitMs);
    // Deciphers and reads the identity; empty when it does not decipher.
    virtual std::optional<CAgentInfo> ParseReply(std::span<const std::uint8_t> datagram);
    // The interface count, or -1.
    virtual int ListInterfaces();

    // 0 when max agents were found (an empty list for max 0), -7 when the
    // wait ran out first, -12 when the interfaces cannot be listed. A
    // negative max means no limit.
    int Discover(std::vector<CAgentInfo>& list, int maxAgents, int waitMs);

    // A fixed interface list instead of the system's.
    void SetInterfaces(std::vector<compat::net::Interface> interfaces);

private:
    // Adds a parsed reply unless its device id is listed; the address check
    // against the sender happens here.
    bool admit(std::vector<CAgentInfo>& list, CAgentInfo agent, std::uint32_t sender);

    CDroidManager& m_manager;
    std::uint16_t m_port;
    std::vector<compat::net::Interface> m_interfaces;
    bool m_fixedInterfaces = false;
};

} // namespace engine
