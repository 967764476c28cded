// IPv4 TCP and UDP sockets with explicit waits. Addresses are IPv4 in host
// order (first octet in the high byte). A Socket owns its descriptor; one
// thread at a time per socket.
#pragma once

#include "compat/win/UniqueFd.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace compat::net {

class Socket
{
public:
    Socket() = default;
    explicit Socket(int fd)
        : m_fd(fd)
    { }
    Socket(Socket&& other) noexcept = default;
    Socket& operator=(Socket&& other) noexcept = default;

    bool isOpen() const { return m_fd.valid(); }
    int fd() const { return m_fd.get(); }
    int release() { return m_fd.release(); }
    void close() { m_fd.reset(); }

private:
    UniqueFd m_fd;
};

// The links of a program that is stopping: trip() shuts every link added,
// so a receive waiting on one returns at once, and refuses new ones. A link
// is removed before its descriptor is closed. Any thread.
class LinkStop
{
public:
    bool add(int fd);
    void remove(int fd);
    void trip();
    bool tripped();

private:
    std::mutex m_mutex;
    std::set<int> m_fds;
    bool m_tripped = false;
};

// Dotted IPv4 text to a host-order address; false for anything else.
bool parseAddress(const std::string& text, std::uint32_t& address);
std::string formatAddress(std::uint32_t address);
// A dotted address or a host name; false when neither resolves.
bool resolveHost(const std::string& host, std::uint32_t& address);

// Connects within timeoutMs; localAddress 0 lets the system pick the source.
// Closed socket on failure, with errno saying why (ECONNREFUSED: nothing
// listens; ETIMEDOUT: no answer).
Socket tcpConnect(std::uint32_t address, std::uint16_t port, int timeoutMs, std::uint32_t localAddress = 0);
// Keep-alive, no delay, buffers of bufferSize bytes, send and receive time-outs.
bool setStreamOptions(const Socket& socket, int bufferSize, int timeoutMs);

// A TCP socket listening on address; port 0 lets the system pick one (read
// it back with localPort). Closed socket on failure.
Socket tcpListen(std::uint32_t address, std::uint16_t port, int backlog);
// The next link within waitMs; a closed socket when none came.
Socket tcpAccept(const Socket& listener, int waitMs);
// The local port a socket is bound to; 0 when it has none.
std::uint16_t localPort(const Socket& socket);
// Two connected local sockets: a byte stream, or packets that stay whole.
enum class PairKind { Stream, Packets };
bool socketPair(PairKind kind, Socket& first, Socket& second);
// True when the socket has data (or the peer closed) within waitMs.
bool waitReadable(const Socket& socket, int waitMs);

// The user owning the far end of a TCP link between two local addresses, as
// the kernel reports it (sock_diag); empty when it cannot tell.
std::optional<uid_t> localPeerOwner(const Socket& socket);
// Whether that is this user (or root, who is trusted anyway).
enum class LinkOwner { Ours, Foreign, Unknown };
LinkOwner localLinkOwner(const Socket& socket);

// Sends everything or fails: the count sent, or -1.
long sendAll(const Socket& socket, const void* data, std::size_t length);

// One packet on a packet pair, an empty one too: true when it went whole.
bool sendPacket(const Socket& socket, const void* data, std::size_t length);

enum : long { kReceiveClosed = -2, kReceiveFailed = -1 };
// Waits up to waitMs for data: the count received, 0 when nothing came,
// kReceiveClosed when the peer closed the link, kReceiveFailed on an error.
long receiveSome(const Socket& socket, void* buffer, std::size_t size, int waitMs);

// UDP socket bound to localAddress (port 0), broadcasts allowed.
Socket udpOpen(std::uint32_t localAddress, bool broadcast);
bool udpSendTo(const Socket& socket, std::uint32_t address, std::uint16_t port, const void* data, std::size_t length);
// One datagram within waitMs: its length (cut to size), 0 when none came, -1
// on an error; sender (and senderPort when given) set when a datagram came.
long udpReceiveFrom(const Socket& socket, void* buffer, std::size_t size, int waitMs, std::uint32_t& sender,
    std::uint16_t* senderPort = nullptr);

} // namespace compat::net
