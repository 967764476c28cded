// Whether a library LoadLibraryW would open is there at all: the programs
// skip the modules not installed without trying (and logging) a load. Any
// thread.
#pragma once

#include "verdigowin_export.h"

namespace compat {

// True when "<program folder>/lib<name>.so" exists (the names LoadLibraryW
// takes); false for a name that is not a plain file name.
VERDIGOWIN_EXPORT bool libraryInstalled(const char16_t* name);

} // namespace compat
