/*
 * Opens, connects and uses IPv4 sockets through the Linux socket calls, and asks the kernel which
 * user holds the far end of a local link. Host-order addresses and ports are swapped where they
 * enter or leave a sockaddr. Timed waits on a caller's socket go through one poll helper, and the
 * call after the wait finds out what really happened. Functions that open a socket hand back an
 * owning Socket, so an early return closes the descriptor. A locked set of descriptors lets one
 * thread shut down links that others are waiting on.
 */
#include "compat/net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace compat::net {

namespace {

// Takes host order and swaps here. In a bind, port 0 asks the system for a free port and address 0
// means every local address.
sockaddr_in makeAddress(std::uint32_t address, std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return a;
}

bool setBlocking(int fd, bool blocking)
{
    // F_SETFL replaces the whole set of status flags, so the others are read first and written
    // back.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return false;
    return ::fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

// Poll that survives signals; the wait is not restarted in full.
int waitFor(int fd, short events, int waitMs)
{
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, waitMs);
        // poll reports POLLERR and POLLHUP unasked, so a result above 0 means that the next call
        // on the descriptor will not wait, not that it will succeed.
        if (n >= 0 || errno != EINTR)
            return n < 0 ? -1 : (n == 0 ? 0 : p.revents);
    }
}

} // namespace

bool parseAddress(const std::string& text, std::uint32_t& address)
{
    in_addr a{};
    // address is written only after the whole text has parsed, so a failure leaves the caller's
    // value alone.
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    address = ntohl(a.s_addr);
    return true;
}

// The high byte comes first: 0x7F000001 splits into 127, 0, 0 and 1.
std::string formatAddress(std::uint32_t address)
{
    return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.'
        + std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

bool resolveHost(const std::string& host, std::uint32_t& address)
{
    // Numeric text is settled here, without a name lookup that could block.
    if (parseAddress(host, address))
        return true;
    addrinfo hints{};
    // Restricts the answers to IPv4, which makes the sockaddr_in cast below valid. Only the first
    // answer is used.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return true;
}

// Connects in non-blocking mode so that poll can bound the wait, then makes the socket blocking
// again. sendAll needs that: on a non-blocking socket a full send buffer would count as a failure.
Socket tcpConnect(std::uint32_t address, std::uint16_t port, int timeoutMs, std::uint32_t localAddress)
{
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.isOpen())
        return s;
    // Fixes the source address only; port 0 leaves the source port to the system.
    if (localAddress != 0) {
        const sockaddr_in local = makeAddress(localAddress, 0);
        if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
            return Socket();
    }
    if (!setBlocking(s.fd(), false))
        return Socket();
    const sockaddr_in peer = makeAddress(address, port);
    if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS)
            return Socket();
        if (waitFor(s.fd(), POLLOUT, timeoutMs) <= 0) {
            errno = ETIMEDOUT; // callers tell "no answer" from "refused" by errno
            return Socket();
        }
        int error = 0;
        socklen_t length = sizeof error;
        // Writable means that the attempt has ended, not that it worked: a refused connect wakes
        // the poll too. SO_ERROR holds the outcome, 0 for connected, and goes into errno for the
        // caller.
        if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            errno = error != 0 ? error : errno;
            return Socket();
        }
    }
    if (!setBlocking(s.fd(), true))
        return Socket();
    return s;
}

bool setStreamOptions(const Socket& socket, int bufferSize, int timeoutMs)
{
    const int on = 1;
    // 1500 ms becomes 1 s and 500000 us. A timeoutMs of 0 gives a zero timeval, which these
    // options take as no limit.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // Stops at the first option refused, so after false the earlier ones are already set.
    return ::setsockopt(socket.fd(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0
        && ::setsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0
        && ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize) == 0
        && ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize) == 0
        && ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0
        && ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

// Loops because a stream send may take only part of the data. A failure half-way also gives -1, so
// the caller cannot know how much went out. A send time-out from setStreamOptions ends here as -1
// too.
long sendAll(const Socket& socket, const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL turns a link closed by the peer into an error; without it SIGPIPE would by
        // default end the process.
        const ssize_t n = ::send(socket.fd(), bytes + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        sent += static_cast<std::size_t>(n);
    }
    return static_cast<long>(sent);
}

bool sendPacket(const Socket& socket, const void* data, std::size_t length)
{
    ssize_t n;
    do
        n = ::send(socket.fd(), data, length, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    // A packet is sent as one message, so there is no rest to loop for. An empty packet gives 0 ==
    // 0 and counts as sent.
    return n == static_cast<ssize_t>(length);
}

long receiveSome(const Socket& socket, void* buffer, std::size_t size, int waitMs)
{
    // Data that is already there is taken without a poll first.
    const ssize_t early = ::recv(socket.fd(), buffer, size, MSG_DONTWAIT);
    if (early > 0)
        return early;
    if (early == 0)
        return kReceiveClosed;
    // Nothing there yet, or a signal, leads on to the wait; any other error is final.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        return kReceiveFailed;
    const int ready = waitFor(socket.fd(), POLLIN, waitMs);
    if (ready < 0)
        return kReceiveFailed;
    if (ready == 0)
        return 0;
    for (;;) {
        // Still non-blocking, because poll's answer may be out of date by now and a plain recv
        // could wait past waitMs.
        const ssize_t n = ::recv(socket.fd(), buffer, size, MSG_DONTWAIT);
        if (n > 0)
            return n;
        if (n == 0)
            return kReceiveClosed;
        if (errno == EINTR)
            continue;
        // Counts as nothing received, even if part of waitMs is left.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return kReceiveFailed;
    }
}

Socket tcpListen(std::uint32_t address, std::uint16_t port, int backlog)
{
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.isOpen())
        return s;
    // Lets a restarted listener bind while old links on the port are still in TIME_WAIT. The
    // result is not checked, since bind reports a port that cannot be had.
    const int on = 1;
    ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in local = makeAddress(address, port);
    if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || ::listen(s.fd(), backlog) != 0)
        return Socket();
    return s;
}

Socket tcpAccept(const Socket& listener, int waitMs)
{
    if (waitFor(listener.fd(), POLLIN, waitMs) <= 0)
        return Socket();
    // Sets close-on-exec in the same call, so a program started by another thread in between
    // cannot inherit the link.
    return Socket(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
}

std::uint16_t localPort(const Socket& socket)
{
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&a), &n) != 0 || a.sin_family != AF_INET)
        return 0;
    return ntohs(a.sin_port);
}

bool socketPair(PairKind kind, Socket& first, Socket& second)
{
    int fds[2];
    // SOCK_SEQPACKET keeps packet bounds like a datagram socket but is connected like a stream.
    const int type = kind == PairKind::Stream ? SOCK_STREAM : SOCK_SEQPACKET;
    if (::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    first = Socket(fds[0]);
    second = Socket(fds[1]);
    return true;
}

bool waitReadable(const Socket& socket, int waitMs)
{
    return waitFor(socket.fd(), POLLIN, waitMs) > 0;
}

Socket udpOpen(std::uint32_t localAddress, bool broadcast)
{
    Socket s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!s.isOpen())
        return s;
    const int on = 1;
    // Linux refuses to send to a broadcast address without this option, so failing to set it fails
    // the open.
    if (broadcast && ::setsockopt(s.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        return Socket();
    const sockaddr_in local = makeAddress(localAddress, 0);
    if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return Socket();
    return s;
}

bool udpSendTo(const Socket& socket, std::uint32_t address, std::uint16_t port, const void* data, std::size_t length)
{
    const sockaddr_in peer = makeAddress(address, port);
    return ::sendto(socket.fd(), data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&peer), sizeof peer)
        == static_cast<ssize_t>(length);
}

long udpReceiveFrom(
    const Socket& socket, void* buffer, std::size_t size, int waitMs, std::uint32_t& sender, std::uint16_t* senderPort)
{
    const int ready = waitFor(socket.fd(), POLLIN, waitMs);
    if (ready < 0)
        return -1;
    if (ready == 0)
        return 0;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    // With MSG_TRUNC the result is the datagram's full length, which may exceed the buffer: 2000
    // bytes into a buffer of 1500 gives 2000 here and 1500 after the cut below.
    const ssize_t n
        = ::recvfrom(socket.fd(), buffer, size, MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0)
        return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
    if (from.sin_family != AF_INET)
        return 0;
    sender = ntohl(from.sin_addr.s_addr);
    if (senderPort)
        *senderPort = ntohs(from.sin_port);
    return static_cast<long>(std::min(static_cast<std::size_t>(n), size));
}

// Looks up the socket at the other end through sock_diag and returns the user id the kernel gives
// for it. Each failure on the way, a time-out included, gives the same empty result.
std::optional<uid_t> localPeerOwner(const Socket& socket)
{
    sockaddr_in local{};
    sockaddr_in remote{};
    socklen_t localLength = sizeof local;
    socklen_t remoteLength = sizeof remote;
    if (!socket.isOpen() || ::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&local), &localLength) != 0
        || ::getpeername(socket.fd(), reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0
        || local.sin_family != AF_INET || remote.sin_family != AF_INET)
        return std::nullopt;
    const UniqueFd netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!netlink)
        return std::nullopt;
    // The far end's socket, named by its own side of the link.
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // A request without a dump flag asks for the one socket that the ids below name, not for a
    // list.
    query.header.nlmsg_flags = NLM_F_REQUEST;
    query.request.sdiag_family = AF_INET;
    query.request.sdiag_protocol = IPPROTO_TCP;
    query.request.idiag_states = ~0u;
    // Seen from the far end, our remote side is the source. If our port is 40000 and the peer's
    // 17005, the query has source 17005 and destination 40000. sock_diag uses network order like
    // sockaddr, so nothing is swapped.
    query.request.id.idiag_sport = remote.sin_port;
    query.request.id.idiag_dport = local.sin_port;
    query.request.id.idiag_src[0] = remote.sin_addr.s_addr;
    query.request.id.idiag_dst[0] = local.sin_addr.s_addr;
    // No cookie is known for that socket, so the kernel is told not to compare one.
    query.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink.get(), &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel)
        != static_cast<ssize_t>(sizeof query))
        return std::nullopt;
    pollfd p{netlink.get(), POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1)
        return std::nullopt;
    alignas(nlmsghdr) char buffer[8192];
    const ssize_t n = ::recv(netlink.get(), buffer, sizeof buffer, 0);
    if (n <= 0)
        return std::nullopt;
    auto length = static_cast<unsigned>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, length); h = NLMSG_NEXT(h, length)) {
        // An NLMSG_ERROR reply, as for a socket the kernel does not find, has another type and
        // ends the search. The length test comes before the payload is read as inet_diag_msg.
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            return std::nullopt;
        const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
        if (found->id.idiag_sport == remote.sin_port && found->id.idiag_dport == local.sin_port)
            return static_cast<uid_t>(found->idiag_uid);
    }
    return std::nullopt;
}

LinkOwner localLinkOwner(const Socket& socket)
{
    const auto owner = localPeerOwner(socket);
    if (!owner)
        return LinkOwner::Unknown;
    // Unknown stays apart from Foreign: it says that no owner was found, not who it is.
    return *owner == ::getuid() || *owner == 0 ? LinkOwner::Ours : LinkOwner::Foreign;
}

// The test and the insert share trip()'s lock, so a link is either in the set when trip() walks it
// or refused here. After false the descriptor is not held, and the caller has to give the link up.
bool LinkStop::add(int fd)
{
    std::lock_guard lock(m_mutex);
    if (m_tripped)
        return false;
    m_fds.insert(fd);
    return true;
}

// Once closed, a descriptor number can be given to an unrelated socket, which trip() would then
// shut down; hence removal comes first. The lock also makes this wait for a trip() in progress.
void LinkStop::remove(int fd)
{
    std::lock_guard lock(m_mutex);
    m_fds.erase(fd);
}

void LinkStop::trip()
{
    std::lock_guard lock(m_mutex);
    m_tripped = true;
    // shutdown wakes the threads waiting on the link but leaves the descriptor open, so closing it
    // stays with its owner.
    for (const int fd : m_fds)
        ::shutdown(fd, SHUT_RDWR);
}

bool LinkStop::tripped()
{
    std::lock_guard lock(m_mutex);
    return m_tripped;
}

} // namespace compat::net
