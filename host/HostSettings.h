// The host's registry values: the automatic-sync switch of the current
// phone model, and the start-up settings it logs. UI thread only.
#pragma once

#include "keystoneframe_export.h"

namespace host {

// `AutoSync` of section "[PimSync]" under <root>\GUI\<model>; 0 by default.
KEYSTONEFRAME_EXPORT int readAutoSync();
KEYSTONEFRAME_EXPORT void writeAutoSync(int value);

} // namespace host
