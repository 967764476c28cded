// The loopback port of this user's agent link. A port every user shares on
// 127.0.0.1 lets one user's engine reach another user's agent (or an impostor
// that took the port first); each user gets one of their own instead. The
// agent protocol's own port stays in use between the PC and a phone.
#pragma once

#include <unistd.h>

#include <cstdint>

namespace compat::net {

inline std::uint16_t userLoopbackPort()
{
    // 17000-31999: below the kernel's ephemeral range.
    return static_cast<std::uint16_t>(17000 + ::getuid() % 15000);
}

} // namespace compat::net
