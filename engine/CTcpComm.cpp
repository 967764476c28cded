/*
 * Opens, uses and closes the one socket to the agent. Open parses the target, resolves the host
 * and connects. Send and Receive then work on that socket and record their outcome in the shared
 * status. A socket registered with the stop object is removed again by Close.
 */
#include "engine/CTcpComm.h"

namespace engine {

bool CTcpComm::Open(const std::string& target)
{
    m_status = kCommConnecting;
    Close();
    const auto colon = target.rfind(':');
    if (colon == std::string::npos)
        return false;
    m_host = target.substr(0, std::min<std::size_t>(colon, 63));
    int port = 0;
    // The range test runs before each multiplication, so a long digit string cannot overflow port:
    // "99999" becomes 99999, and a sixth digit is refused.
    for (std::size_t i = colon + 1; i < target.size(); ++i) {
        if (target[i] < '0' || target[i] > '9' || port > 65535)
            return false;
        port = port * 10 + (target[i] - '0');
    }
    if (port <= 0 || port > 65535)
        return false;
    m_port = port;
    std::uint32_t address = 0;
    if (!compat::net::resolveHost(m_host, address))
        return false;
    if (Stopped())
        return false;
    m_socket = compat::net::tcpConnect(address, static_cast<std::uint16_t>(port), kConnectTimeoutMs, m_localAddress);
    if (!m_socket.isOpen())
        return false;
    // A refused registration means the new link must not stay open.
    if (m_stop && !m_stop->add(m_socket.fd())) {
        m_socket.close();
        return false;
    }
    compat::net::setStreamOptions(m_socket, kBufferSize, kSocketTimeoutMs);
    m_status = kCommOk;
    return true;
}

void CTcpComm::Close()
{
    if (m_stop && m_socket.isOpen())
        m_stop->remove(m_socket.fd());
    m_socket.close();
}

long CTcpComm::Send(const void* data, std::size_t length)
{
    const long n = m_socket.isOpen() ? compat::net::sendAll(m_socket, data, length) : -1;
    m_status = n < 0 ? kCommSendFailed : kCommOk;
    return n;
}

long CTcpComm::Receive(void* buffer, std::size_t size, int waitMs)
{
    if (!m_socket.isOpen()) {
        m_status = kCommReceiveFailed;
        return -1;
    }
    // A result of 0 leaves the status as it was.
    const long n = compat::net::receiveSome(m_socket, buffer, size, waitMs);
    if (n < 0) {
        m_status = kCommReceiveFailed;
        return -1;
    }
    return n;
}

} // namespace engine
