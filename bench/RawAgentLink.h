// The floor of the engine benchmarks: a plain TCP client that writes the
// agent's packets by hand on one connection to verdigo-agent, with
// TCP_NODELAY as the engine sets it, and pairs first as the engine does (the
// agent answers nothing else on an unpaired link, 127.0.0.1 too). One thread
// at a time.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

class RawAgentLink
{
public:
    // Connects and pairs with the empty token, BenchPhone's agent's.
    explicit RawAgentLink(int port);
    ~RawAgentLink();
    RawAgentLink(const RawAgentLink&) = delete;
    RawAgentLink& operator=(const RawAgentLink&) = delete;

    // Connected and paired.
    bool connected() const { return m_fd >= 0; }
    // One request and its reply: the reply's status byte, or -1 when the
    // link fails or the reply claims more than maxReply bytes.
    int transact(std::uint16_t command, const std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>& reply,
        std::uint32_t maxReply = 64u << 20);

private:
    int m_fd = -1;
};

} // namespace bench
