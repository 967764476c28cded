// Whether this process runs with the root user's rights.
#pragma once

#include "verdigowin_export.h"

namespace compat {

VERDIGOWIN_EXPORT bool runsAsRoot();

} // namespace compat
