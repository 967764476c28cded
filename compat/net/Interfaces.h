// The host's IPv4 interfaces, as the discovery broadcast needs them.
// Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace compat::net {

struct Interface
{
    std::uint32_t address = 0; // host order
    std::uint32_t netmask = 0;
    std::uint32_t broadcast = 0; // address with every host bit set
    bool up = false;
    bool broadcastCapable = false;
    bool loopback = false;
};

// Empty when the list cannot be read.
std::optional<std::vector<Interface>> listInterfaces();

} // namespace compat::net
