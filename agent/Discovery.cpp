/*
 * Answers UDP discovery requests that carry the right token digest with the phone's identity. The
 * constructor prepares the expected digest, open() binds the sockets, and run() then polls them
 * until told to stop, handing each datagram to answer(). There the pairing guard is asked first,
 * the digest is compared, and the reply leaves through a fresh socket. open() has to succeed
 * before run() is called, since the port, bound address and descriptors come from it.
 */
#include "agent/Discovery.h"

#include "agent/Crypto.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace agent {

DiscoveryResponder::DiscoveryResponder(
    std::string token, std::vector<std::uint8_t> keyPhrase, IdentitySource identity, PairingGuard& guard)
    : m_keyPhrase(std::move(keyPhrase))
    , m_identity(std::move(identity))
    , m_guard(guard)
{
    // Hashed once here, so answer() has just two digests to compare and the token itself is not
    // stored.
    const std::string frame = pairingFrame(token);
    m_expected = md5(std::span(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()));
}

DiscoveryResponder::~DiscoveryResponder() = default;

namespace {

// The directed broadcast address of the interface that holds address (host
// order), or 0.
std::uint32_t broadcastOf(std::uint32_t address)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return 0;
    std::uint32_t found = 0;
    for (const ifaddrs* i = list; i && !found; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask || !(i->ifa_flags & IFF_BROADCAST))
            continue;
        const auto own = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        const auto mask = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        // Setting all host bits gives the broadcast address: a host ending in .20 under a 24-bit
        // mask yields the same network ending in .255. A full 32-bit mask has no host bits and
        // would yield the host's own address, so it is passed over.
        if (own == address && mask != 0xFFFFFFFFu)
            found = own | ~mask;
    }
    ::freeifaddrs(list);
    return found;
}

compat::UniqueFd bindUdp(std::uint32_t address, int port)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    local.sin_addr.s_addr = htonl(address);
    compat::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    // The reuse option has to be set before bind() to have an effect on it.
    if (!fd || ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return {};
    return fd;
}

} // namespace

bool DiscoveryResponder::open(const std::string& address, int port, std::string& error)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        error = "bad address " + address;
        return false;
    }
    m_fd.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    if (!m_fd.valid() || ::setsockopt(m_fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || ::bind(m_fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        error = "cannot open discovery port " + std::to_string(port) + ": " + std::strerror(errno);
        return false;
    }
    // Reads back what was really bound: with port 0 the kernel chooses one, and the broadcast
    // socket below must use that same number.
    socklen_t length = sizeof local;
    ::getsockname(m_fd.get(), reinterpret_cast<sockaddr*>(&local), &length);
    m_port = ntohs(local.sin_port);
    m_bound = ntohl(local.sin_addr.s_addr);
    // A socket bound to one address does not receive datagrams sent to the subnet's broadcast
    // address, so a second one is bound to that. The wildcard address (0) gets them anyway, and
    // loopback has no broadcast. Failing here costs the broadcasts but not the responder, so
    // open() still returns true.
    if (m_bound != 0 && m_bound != INADDR_LOOPBACK) {
        const std::uint32_t broadcast = broadcastOf(m_bound);
        m_broadcastFd = broadcast ? bindUdp(broadcast, m_port) : compat::UniqueFd();
        if (!m_broadcastFd.valid())
            std::fprintf(stderr, "verdigo-agent: no broadcasts reach %s; discovery answers only requests sent to it\n",
                address.c_str());
    }
    return true;
}

void DiscoveryResponder::run(const std::atomic<bool>& stop)
{
    std::vector<std::uint8_t> buffer(2048);
    while (!stop) {
        pollfd p[2] = {{m_fd.get(), POLLIN, 0}, {m_broadcastFd.get(), POLLIN, 0}};
        // The 200 ms limit is how long a stop request may go unnoticed while no datagram arrives.
        // Without a broadcast socket the second entry is not polled, and its revents stays 0.
        if (::poll(p, m_broadcastFd.valid() ? 2 : 1, 200) <= 0)
            continue;
        for (const auto& one : p) {
            if (one.fd < 0 || !(one.revents & POLLIN))
                continue;
            sockaddr_in sender{};
            socklen_t length = sizeof sender;
            // poll() can report a datagram that is then dropped, for instance for a bad checksum;
            // MSG_DONTWAIT keeps such a case from blocking the loop and the other socket.
            const ssize_t n = ::recvfrom(
                one.fd, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender), &length);
            if (n <= 0 || sender.sin_family != AF_INET)
                continue;
            answer(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n), &sender);
        }
    }
}

void DiscoveryResponder::answer(const std::vector<std::uint8_t>& datagram, const void* senderPtr)
{
    const auto& sender = *static_cast<const sockaddr_in*>(senderPtr);
    // Decoded before the guard is consulted, so stray traffic on the port does not count as a
    // wrong token.
    const auto digest = decodeDiscoveryRequest(datagram);
    if (!digest)
        return; // not a discovery request: ignored, like the PC ignores stray replies
    char peer[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &sender.sin_addr, peer, sizeof peer);
    // A locked-out address gets no answer, nor a log line, whatever it sends.
    if (m_guard.lockedFor(peer).count() > 0)
        return;
    if (*digest != m_expected) {
        const auto lock = m_guard.failed(peer);
        if (lock.count() > 0)
            std::fprintf(stderr,
                "verdigo-agent: discovery from %s: too many wrong tokens, further requests ignored for %lld ms\n", peer,
                static_cast<long long>(lock.count()));
        else
            std::fprintf(stderr, "verdigo-agent: discovery from %s: token does not match, not answered\n", peer);
        return;
    }
    m_guard.succeeded(peer);

    // Reply from a socket of its own, connected to the PC: the kernel picks
    // the local address that reaches it, and the reply names that address.
    const compat::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // The port is left 0 for the kernel to choose. If m_bound is 0 the address is still open after
    // bind(); connect() settles it by the route to the sender, so getsockname() must come last.
    local.sin_addr.s_addr = htonl(m_bound);
    socklen_t length = sizeof local;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
        || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&sender), sizeof sender) != 0
        || ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return;
    // Asked for anew for each valid request. With no source, or no identity from it, the request
    // goes unanswered.
    auto identity = m_identity ? m_identity() : std::nullopt;
    if (identity) {
        identity->address = ntohl(local.sin_addr.s_addr);
        const auto reply = encodeDiscoveryReply(*identity, m_keyPhrase);
        if (reply)
            ::send(fd.get(), reply->data(), reply->size(), MSG_NOSIGNAL);
    }
}

} // namespace agent
