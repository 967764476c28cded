// For the demo: asks whatever listens on an address and port for the agent's
// device information, to tell the user in words why a link cannot be made
// (nothing listening, no answer, not the agent's protocol, pairing refused).
#pragma once

#include <cstdint>
#include <string>

namespace demo {

struct ProbeResult
{
    bool agent = false; // an agent answered and served the request
    std::string why; // when not: what went wrong, in words
};

ProbeResult ProbeAgent(std::uint32_t address, std::uint16_t port, int waitMs);

} // namespace demo
