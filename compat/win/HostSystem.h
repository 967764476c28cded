// Facts about the running process and its user that the base library asks
// for: the kernel thread id, the program's own file, the user's language as a
// Windows language id; and the few process-wide settings it changes (its
// scheduling priority). Any thread.
#pragma once

#include "compat/win/WinTypes.h"
#include "verdigowin_export.h"

#include <filesystem>
#include <string_view>

namespace compat {

// The calling thread's kernel id (what a thread list shows).
VERDIGOWIN_EXPORT DWORD hostThreadId();

// Full path of the running program; empty when it cannot be read.
VERDIGOWIN_EXPORT std::filesystem::path executablePath();

// Sets the whole process's nice value (0 normal .. 19 lowest).
// Going above normal needs privileges the suite does not ask for.
VERDIGOWIN_EXPORT bool lowerProcessPriority(int niceValue);

// True when standard input is a terminal.
VERDIGOWIN_EXPORT bool standardInputIsTerminal();

// Waits up to timeoutMs for standard input to have something to read.
VERDIGOWIN_EXPORT bool waitForStandardInput(int timeoutMs);

// The installed DirectX version as the media library and the installer both
// detect it; letter ' ' means none.
struct DirectXVersion
{
    DWORD major = 0;
    DWORD minor = 0;
    char letter = ' ';
};

// There is no DirectX here: 0.0 without a letter, as a system without any of
// its files reports it, and the detection succeeds.
VERDIGOWIN_EXPORT bool detectDirectXVersion(DirectXVersion& version);

} // namespace compat
