// The engine's agent settings for a test agent: 127.0.0.1 at a given port,
// no discovery, no real ADB. Header only, on the settings store alone, so
// the run helper can use it beside the tests.
#pragma once

#include "sdk/CxRegSDK.h"

namespace verdigo::harness {

inline void writeAgentSettings(int port)
{
    CxRegSDK reg(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\ENGINE");
    reg.WriteProfileInt(u"Agent", u"LastAddr", 0x7F000001);
    reg.WriteProfileInt(u"Agent", u"AgentPort", port);
    reg.WriteProfileInt(u"Agent", u"UseAutoDisc", 0);
    reg.WriteProfileStringW(u"Agent", u"AdbPath", u"/bin/true");
}

} // namespace verdigo::harness
