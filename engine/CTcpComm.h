// The TCP channel to the agent: connect with a deadline, send, and receive
// with a bounded wait. Owns its socket. One thread at a time (the
// connection thread).
#pragma once

#include "compat/net/Socket.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

// Channel statuses.
enum : int {
    kCommOk = 0,
    kCommShortSend = 24,
    kCommSendFailed = 29,
    kCommReceiveFailed = 30,
    kCommConnecting = 110,
    kCommTimeout = 121,
};

class CComm
{
public:
    virtual ~CComm() = default;
    virtual bool Open(const std::string& target) = 0;
    virtual void Close() = 0;
    int status() const { return m_status; }

protected:
    int m_status = kCommOk;
};

class CTcpComm : public CComm
{
public:
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kBufferSize = 0x8000;
    static constexpr int kSocketTimeoutMs = 10000;

    // "host:port"; the host is a dotted address or a name (up to 63 characters).
    bool Open(const std::string& target) override;
    void Close() override;
    bool IsOpen() const { return m_socket.isOpen(); }

    // The count sent, or -1.
    long Send(const void* data, std::size_t length);
    // Waits up to waitMs: the count, 0 when nothing came, -1 when the link
    // failed or the peer closed it.
    long Receive(void* buffer, std::size_t size, int waitMs);

    // Takes over a connected stream socket (a socketpair end in tests).
    void Attach(compat::net::Socket socket) { m_socket = std::move(socket); }

    // Source address for new connections (0: the system's choice).
    void SetLocalAddress(std::uint32_t address) { m_localAddress = address; }
    // The engine's stop: shuts the link when tripped and keeps new ones shut.
    void SetLinkStop(std::shared_ptr<compat::net::LinkStop> stop) { m_stop = std::move(stop); }
    bool Stopped() const { return m_stop && m_stop->tripped(); }

protected:
    compat::net::Socket m_socket;
    std::string m_host;
    int m_port = 0;
    std::uint32_t m_localAddress = 0;
    std::shared_ptr<compat::net::LinkStop> m_stop;
};

} // namespace engine
