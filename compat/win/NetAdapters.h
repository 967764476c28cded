// The PC's network adapters as the suite lists them: each interface with a
// hardware address (loopback left out, as the Win32 adapter list leaves it),
// with its address bytes and its first IPv4 address. Any thread.
#pragma once

#include "verdigowin_export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace compat {

struct NetAdapter
{
    std::string name;
    std::vector<std::uint8_t> hardwareAddress;
    // "0.0.0.0" when the interface has no IPv4 address.
    std::string firstIpv4;
};

// False when the system cannot be asked; adapters is then untouched.
VERDIGOWIN_EXPORT bool listNetAdapters(std::vector<NetAdapter>& adapters);

} // namespace compat
