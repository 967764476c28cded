#include "sdk/EngineAgentSettings.h"

#include "sdk/CxRegSDK.h"

namespace verdigo {

void writeLocalAgentSettings(int port)
{
    CxRegSDK reg(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\ENGINE");
    reg.WriteProfileInt(u"Agent", u"LastAddr", 0x7F000001);
    reg.WriteProfileInt(u"Agent", u"AgentPort", port);
    reg.WriteProfileInt(u"Agent", u"UseAutoDisc", 0);
    // Nothing to forward: the agent already listens on this computer.
    reg.WriteProfileStringW(u"Agent", u"AdbPath", u"/bin/true");
}

} // namespace verdigo
