/*
 * Tests whether the agent answers at an address by making one pairing exchange over a fresh TCP
 * link, and puts the outcome into words. Each failure leaves its explanation in the result's why;
 * agent is set only after a complete reply header with the right magic, command and status 0.
 */
#include "AgentProbe.h"

#include "compat/net/Socket.h"
#include "engine/AgentCrypto.h"

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace demo {

ProbeResult ProbeAgent(std::uint32_t address, std::uint16_t port, int waitMs)
{
    ProbeResult result;
    const std::string where = compat::net::formatAddress(address) + ":" + std::to_string(port);
    compat::net::Socket link = compat::net::tcpConnect(address, port, waitMs);
    if (!link.isOpen()) {
        if (errno == ECONNREFUSED)
            result.why = "nothing is listening on " + where + " (is verdigo-agent running on that port?)";
        else if (errno == ETIMEDOUT)
            result.why = "no answer from " + where + " within " + std::to_string(waitMs / 1000) + " s";
        else
            result.why = "cannot connect to " + where + ": " + std::strerror(errno);
        return result;
    }
    // Command 6, pairing with the empty token the engine has when none is
    // stored (every peer pairs first): magic, command, status, flags, length
    // 16, the token's digest.
    std::uint8_t request[26] = {0x77, 0x49, 0, 6, 0, 0, 0, 0, 0, 16};
    const auto digest = engine::MakeDigest({});
    if (!digest) {
        result.why = "no digest for the pairing request";
        return result;
    }
    // The digest has to be exactly 16 bytes: it starts behind the ten header bytes, fills the
    // 26-byte request, and must match the length already written there.
    std::copy(digest->begin(), digest->end(), request + 10);
    if (compat::net::sendAll(link, request, sizeof request) != static_cast<long>(sizeof request)) {
        result.why = where + " closed the link at once (not the agent's protocol?)";
        return result;
    }
    std::uint8_t head[10] = {};
    std::size_t got = 0;
    // The reply gets its own waitMs, counted from here, so a slow connect does not shorten it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (got < sizeof head && std::chrono::steady_clock::now() < end) {
        // The header may come in pieces, so got moves the write position on; a result of 0 just
        // tries again until the deadline.
        const long n = compat::net::receiveSome(link, head + got, sizeof head - got, 200);
        if (n < 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // The order matters: the status byte means something only once all ten bytes are in and the
    // magic and command match.
    if (got == 0) {
        result.why = where + " accepted the link but sent nothing back (not the agent, or the agent is stuck)";
    } else if (got < sizeof head || head[0] != 0x77 || head[1] != 0x49 || head[2] != 0x80 || head[3] != 0x06) {
        result.why = where + " answered, but not in the agent's protocol";
    } else if (head[4] == 13) {
        result.why = "the agent on " + where + " refused the pairing: it has a token the engine lacks";
    } else if (head[4] != 0) {
        // Status 150 reads as busy, 149 as failed.
        result.why = "the agent on " + where + " answered with status " + std::to_string(head[4]) + " ("
            + (head[4] >= 150 ? "busy" : "failed") + ")";
    } else {
        result.agent = true;
    }
    return result;
}

} // namespace demo
