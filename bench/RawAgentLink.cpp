/*
 * Exchanges packets with the agent over a blocking loopback socket. The constructor connects and
 * then pairs through the same transact that callers use later, closing the socket when either step
 * fails. m_fd carries the outcome: once it is -1, transact returns -1 without touching the
 * network. Requests and replies take strict turns on the one stream, so a reply is read whole
 * before the next request.
 */
#include "bench/RawAgentLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

namespace {

constexpr std::uint16_t kPair = 6;

bool sendAll(int fd, const std::uint8_t* data, std::size_t n)
{
    while (n) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the program. send may take only part of the data, hence the loop.
        const ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        n -= std::size_t(sent);
    }
    return true;
}

bool receiveAll(int fd, std::uint8_t* data, std::size_t n)
{
    while (n) {
        const ssize_t got = ::recv(fd, data, n, 0);
        // 0 means the peer has closed; without this test the loop would never end.
        if (got <= 0)
            return false;
        data += got;
        n -= std::size_t(got);
    }
    return true;
}

} // namespace

RawAgentLink::RawAgentLink(int port)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(std::uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    // Pairing: the MD5 digest of the token, which is empty.
    const std::vector<std::uint8_t> emptyTokenDigest
        = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04, 0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
    std::vector<std::uint8_t> reply;
    // Anything but status 0 counts as unpaired, including transact's own -1.
    if (transact(kPair, emptyTokenDigest, reply, 1u << 10) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

RawAgentLink::~RawAgentLink()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int RawAgentLink::transact(std::uint16_t command, const std::vector<std::uint8_t>& payload,
    std::vector<std::uint8_t>& reply, std::uint32_t maxReply)
{
    if (m_fd < 0)
        return -1;
    // "wI", command, flags, status, payload length: big-endian as on the wire.
    std::vector<std::uint8_t> packet
        = {'w', 'I', std::uint8_t(command >> 8), std::uint8_t(command), 0, 0, std::uint8_t(payload.size() >> 24),
            std::uint8_t(payload.size() >> 16), std::uint8_t(payload.size() >> 8), std::uint8_t(payload.size())};
    // Pairing, for example, sends command bytes 0 and 6 and length bytes 0, 0, 0, 16, then the 16
    // digest bytes: 26 bytes in all.
    packet.insert(packet.end(), payload.begin(), payload.end());
    std::uint8_t header[10];
    if (!sendAll(m_fd, packet.data(), packet.size()) || !receiveAll(m_fd, header, sizeof header))
        return -1;
    const std::uint32_t length
        = std::uint32_t(header[6]) << 24 | std::uint32_t(header[7]) << 16 | std::uint32_t(header[8]) << 8 | header[9];
    // Tested before the resize, so an oversized claim allocates nothing.
    if (length > maxReply)
        return -1;
    reply.resize(length);
    if (!receiveAll(m_fd, reply.data(), length))
        return -1;
    return header[4];
}

} // namespace bench
