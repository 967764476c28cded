// A scripted agent for transaction tests: it reads each request whole and
// answers with the next step of its script (bytes in pieces, a close, or
// silence). Serves one socket (a socketpair end) or accepts TCP links on
// 127.0.0.1, continuing the same script on each new link; there, as the
// agent does, each link's pairing is answered with status 0 outside the
// script and left out of the requests seen.
#pragma once

#include "compat/net/Socket.h"
#include "engine/AgentCodec.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace enginetest {

using engine::Bytes;

// n bytes, or fewer when the link ends or stop is set.
inline bool receiveAll(const compat::net::Socket& link, std::uint8_t* out, std::size_t n, const std::atomic<bool>& stop)
{
    std::size_t got = 0;
    while (got < n && !stop) {
        const long r = compat::net::receiveSome(link, out + got, n - got, 50);
        if (r < 0)
            return false;
        got += static_cast<std::size_t>(r);
    }
    return got == n;
}

struct Step
{
    enum Kind { Reply, Close, Silent } kind = Reply;
    Bytes bytes;
    std::size_t piece = 0; // 0: all at once
};

inline Bytes replyBytes(std::uint16_t command, std::uint8_t status, const Bytes& payload = {}, std::uint8_t flags = 0,
    std::int64_t claimedLength = -1)
{
    engine::PacketHeader h;
    h.command = static_cast<std::uint16_t>(command | engine::kReplyBit);
    h.status = status;
    h.flags = flags;
    h.length
        = claimedLength >= 0 ? static_cast<std::uint32_t>(claimedLength) : static_cast<std::uint32_t>(payload.size());
    const auto head = engine::encodePacketHeader(h);
    Bytes out(head.begin(), head.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline Step reply(std::uint16_t command, std::uint8_t status, const Bytes& payload = {}, std::size_t piece = 0)
{
    return Step{Step::Reply, replyBytes(command, status, payload), piece};
}

class ScriptedPeer
{
public:
    // Serves link with the script.
    ScriptedPeer(compat::net::Socket link, std::vector<Step> steps)
        : m_steps(std::move(steps))
    {
        m_thread = std::thread([this, link = std::move(link)]() mutable {
            serve(link, false);
            link.close();
        });
    }

    // Listens on 127.0.0.1 (port 0: a free one) and serves each accepted
    // link in turn.
    explicit ScriptedPeer(std::vector<Step> steps, std::uint16_t port = 0)
        : m_steps(std::move(steps))
        , m_listen(compat::net::tcpListen(kLoopback, port, 4))
        , m_port(compat::net::localPort(m_listen))
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                const compat::net::Socket link = compat::net::tcpAccept(m_listen, 50);
                if (!link.isOpen())
                    continue;
                ++m_links;
                serve(link, true);
            }
        });
    }

    ~ScriptedPeer()
    {
        m_stop = true;
        m_thread.join();
    }

    std::uint16_t port() const { return m_port; }
    int links() const { return m_links; }

    std::vector<engine::PacketHeader> requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    std::vector<Bytes> payloads()
    {
        std::lock_guard lock(m_mutex);
        return m_payloads;
    }

private:
    static constexpr std::uint32_t kLoopback = 0x7F000001;

    bool readAll(const compat::net::Socket& link, std::uint8_t* out, std::size_t n)
    {
        return receiveAll(link, out, n, m_stop);
    }

    void serve(const compat::net::Socket& link, bool pairs)
    {
        for (bool first = true;; first = false) {
            std::uint8_t head[10];
            if (!readAll(link, head, 10))
                return;
            engine::PacketHeader h;
            engine::decodePacketHeader(head, h);
            Bytes payload(h.length);
            if (!readAll(link, payload.data(), payload.size()))
                return;
            if (pairs && first && h.command == 6) {
                const Bytes paired = replyBytes(6, 0);
                if (compat::net::sendAll(link, paired.data(), paired.size()) != static_cast<long>(paired.size()))
                    return;
                continue;
            }
            Step step;
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(h);
                m_payloads.push_back(std::move(payload));
                if (m_next >= m_steps.size())
                    return;
                step = m_steps[m_next++];
            }
            if (step.kind == Step::Close)
                return;
            if (step.kind == Step::Silent) {
                std::uint8_t sink[256];
                while (!m_stop && compat::net::receiveSome(link, sink, sizeof sink, 50) >= 0) { }
                return;
            }
            const std::size_t piece = step.piece ? step.piece : step.bytes.size();
            for (std::size_t at = 0; at < step.bytes.size(); at += piece) {
                const std::size_t n = std::min(piece, step.bytes.size() - at);
                if (compat::net::sendAll(link, step.bytes.data() + at, n) != static_cast<long>(n))
                    return;
                if (step.piece)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    std::mutex m_mutex;
    std::vector<engine::PacketHeader> m_requests;
    std::vector<Bytes> m_payloads;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_links{0};
    compat::net::Socket m_listen;
    std::uint16_t m_port = 0;
    std::thread m_thread;
};

} // namespace enginetest
