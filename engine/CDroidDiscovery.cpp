/*
 * Finds agents on the local networks by UDP broadcast. Discover builds one request from the
 * manager's pairing token and sends it on each usable interface in turn, then collects replies
 * there until the wait is over. A datagram passes through ReceiveReply, which checks its frame,
 * ParseReply, which deciphers it, and admit, which decides whether the agent joins the list.
 * Interfaces are served one after another, so three of them with a wait of 5000 ms can take 15
 * seconds.
 */
#include "engine/CDroidDiscovery.h"

#include "engine/AgentCrypto.h"
#include "engine/DiscoveryCodec.h"

#include <chrono>

namespace engine {

CDroidDiscovery::CDroidDiscovery(CDroidManager& manager, std::uint16_t port)
    : m_manager(manager)
    , m_port(port)
{ }

// The flag makes ListInterfaces keep this list, even an empty one, and not ask the system.
void CDroidDiscovery::SetInterfaces(std::vector<compat::net::Interface> interfaces)
{
    m_interfaces = std::move(interfaces);
    m_fixedInterfaces = true;
}

Bytes CDroidDiscovery::BuildRequest(const std::string& tokenUtf8)
{
    return BuildDiscoveryRequest(tokenUtf8);
}

int CDroidDiscovery::ListInterfaces()
{
    if (m_fixedInterfaces)
        return static_cast<int>(m_interfaces.size());
    auto list = compat::net::listInterfaces();
    if (!list)
        return -1;
    m_interfaces = std::move(*list);
    return static_cast<int>(m_interfaces.size());
}

compat::net::Socket CDroidDiscovery::OpenBroadcastSocket(const compat::net::Interface& interface, const Bytes& data)
{
    compat::net::Socket socket = compat::net::udpOpen(interface.address, true);
    if (!socket.isOpen())
        return socket;
    // The broadcast address keeps the network bits and sets the rest to one: a mask of 24 set bits
    // leaves the last eight all ones.
    const std::uint32_t target = interface.address | ~interface.netmask;
    // A failed send returns a closed socket, which makes Discover skip this interface without
    // waiting.
    if (!compat::net::udpSendTo(socket, target, m_port, data.data(), data.size()))
        return compat::net::Socket();
    return socket;
}

bool CDroidDiscovery::ReceiveReply(
    const compat::net::Socket& socket, std::uint32_t& sender, Bytes& datagram, int waitMs)
{
    datagram.assign(kMaxDiscoveryDatagram, 0);
    std::uint32_t from = 0;
    const long n = compat::net::udpReceiveFrom(socket, datagram.data(), datagram.size(), waitMs, from);
    // Zero and negative counts stop here too, before the cast to an unsigned size.
    if (n <= 11) {
        datagram.clear();
        return false;
    }
    datagram.resize(static_cast<std::size_t>(n));
    std::span<const std::uint8_t> payload;
    if (ParseDiscoveryDatagram(datagram, kDiscoveryCommand | kReplyBit, payload) != Decode::Ok) {
        datagram.clear();
        return false;
    }
    sender = from;
    return true;
}

std::optional<CAgentInfo> CDroidDiscovery::ParseReply(std::span<const std::uint8_t> datagram)
{
    std::span<const std::uint8_t> payload;
    if (ParseDiscoveryDatagram(datagram, kDiscoveryCommand | kReplyBit, payload) != Decode::Ok)
        return std::nullopt;
    const auto plain = DecipherBlock(m_manager.DiscoveryKeyPhrase(), CDroidManager::kDiscoveryIv, payload);
    if (!plain)
        return std::nullopt;
    CAgentInfo agent;
    if (!ParseDiscoveryIdentity(*plain, agent))
        return std::nullopt;
    return agent;
}

// An agent that gives no usable address, zero or all ones, gets the sender's. The first reply for
// a device id wins, so a phone heard on two interfaces is listed once.
bool CDroidDiscovery::admit(std::vector<CAgentInfo>& list, CAgentInfo agent, std::uint32_t sender)
{
    if (agent.address == 0 || agent.address == 0xFFFFFFFFu)
        agent.address = sender;
    else if (agent.address != sender)
        return false; // a reply may not send the engine to a third host
    for (const auto& known : list)
        if (known.m_sPhoneDeviceId == agent.m_sPhoneDeviceId)
            return false;
    list.push_back(std::move(agent));
    return true;
}

// Returns 0 once maxAgents are found, or at once when it is 0; a negative maxAgents sets no limit.
// When the waits run out the result is -7 even if list holds agents, so a caller should look at
// the list as well.
int CDroidDiscovery::Discover(std::vector<CAgentInfo>& list, int maxAgents, int waitMs)
{
    using Clock = std::chrono::steady_clock;
    list.clear();
    if (maxAgents == 0)
        return 0;
    const Bytes request = BuildRequest(m_manager.GetPairingToken());
    if (ListInterfaces() < 0)
        return -12;
    int result = -7;
    for (const auto& interface : m_interfaces) {
        if (!interface.up || !interface.broadcastCapable || interface.loopback)
            continue;
        compat::net::Socket socket = OpenBroadcastSocket(interface, request);
        if (!socket.isOpen())
            continue;
        const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            // Worked out anew on each pass, so unusable datagrams cannot stretch the wait. With
            // 5000 ms left, a single receive waits at most 3000.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            std::uint32_t sender = 0;
            Bytes datagram;
            if (!ReceiveReply(socket, sender, datagram, static_cast<int>(std::min<long long>(left, 3000))))
                continue;
            auto agent = ParseReply(datagram);
            if (!agent)
                continue;
            admit(list, std::move(*agent), sender);
            if (maxAgents > 0 && static_cast<int>(list.size()) >= maxAgents)
                return 0;
        }
    }
    return result;
}

} // namespace engine
