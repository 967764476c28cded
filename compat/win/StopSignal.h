// SIGTERM as a stop request: once watched, the signal no longer ends the
// process but marks the request and wakes whoever waits on stopSignal().
// Watching is process-wide and lasts until exit; any thread.
#pragma once

#include "compat/win/Waitable.h"
#include "verdigowin_export.h"

namespace compat {

// Installs the handler once; later calls do nothing. False when it could not.
VERDIGOWIN_EXPORT bool watchStopSignal();

// True once SIGTERM has arrived after watchStopSignal().
VERDIGOWIN_EXPORT bool stopSignalled();

// Signalled (and staying so) once SIGTERM has arrived.
VERDIGOWIN_EXPORT Waitable& stopSignal();

} // namespace compat
