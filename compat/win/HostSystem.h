// Facts about the running process and its user that the base library asks
// for: the kernel thread id, the program's own file, the user's language as a
// Windows language id. Any thread.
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

} // namespace compat
