// The engine's agent settings (ENGINE\Agent) for an agent on this computer:
// 127.0.0.1 at a given port, no discovery, no ADB forward. Used by the
// suite's run helper and by the tests that start a local agent. Writes the
// current user's settings store; any thread.
#pragma once

#include "basaltu_export.h"

namespace verdigo {

BASALTU_EXPORT void writeLocalAgentSettings(int port);

} // namespace verdigo
