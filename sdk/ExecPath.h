// The running program's folder as a string of the library's width: built
// into both BasaltU and the 8-bit Basalt from one source.
#pragma once

#include "basaltu_export.h"
#include "sdk/CxStringFwd.h"

// The folder without a trailing separator ("/" separators); its length, 0
// when the program's path cannot be read.
BASALTU_EXPORT int GetCurrentExecPath(CxString& path);
