// The last-error numbers the engine's blocks hand back to callers in a
// reply's m_nLastError: one name per number, shared by every block and
// phone kind, and with the host's relay (sdk/CmdBlockContract.h).
#pragma once

#include "sdk/CmdBlockContract.h"

namespace engine {

using namespace cmdblk;

} // namespace engine
