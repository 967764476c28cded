// The one way the platform layer reports a problem it cannot hand to a
// caller (a damaged store moved aside, a library that failed to load with no
// logger set): a "verdigo: " line on the standard error. Any thread; each
// line is written whole.
#pragma once

#include "verdigowin_export.h"

#include <string_view>

namespace compat {

VERDIGOWIN_EXPORT void logProblem(std::string_view line);

} // namespace compat
