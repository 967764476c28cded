// Runs another program of the suite as a modal child: the caller's thread
// keeps pumping its messages until the child ends. Calling thread only.
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinMessages.h"

// commandLine: the program (absolute, or a file of the program folder) and
// its arguments, quoted as on Win32; never run through a shell. Returns when
// the child has ended, or at once when it cannot start or shows no titled
// window. The owner and proxy flag are kept for the GUI layer; without one
// there is no owner to disable.
BASALTU_EXPORT void CreateModalProcess(HWND owner, const char16_t* commandLine, int proxyDisabled);
