/*
 * Tests bits of the shared capability words afresh on each call, keeping no copy.
 */
#include "host/panes/ConnectionCap.h"

#include "compat/commonry/CommonryState.h"

namespace keystone {

bool IsWiFiOnlyPhone(std::uint32_t connCapWord0)
{
    // 0x00020001 passes; 0x00030000 does not.
    return (connCapWord0 >> 16) == 0x0002;
}

bool IsWiFiOnlyPhone()
{
    return IsWiFiOnlyPhone(g_EngineConnCap.dwWords[0]);
}

bool IsLinkedOverWiFi()
{
    return (g_EngineConnCap.dwWords[1] & 0x20000u) != 0;
}

} // namespace keystone
