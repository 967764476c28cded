// Message boxes of the music module: right-to-left for Arabic, the module's
// help id.
#pragma once

#include "tunewick_export.h"

#include "compat/win/WinHandles.h"
#include "compat/win/WinMessages.h"
#include "compat/win/WinTypes.h"

#include <string>

namespace tunewick {

// The host's main window; null when there is none (a test without a host).
TUNEWICK_EXPORT HWND MainWindow();
TUNEWICK_EXPORT int ShowModuleMessage(const std::u16string& text, UINT style, UINT helpId);
// The string-table text id with "%1" replaced by argument.
TUNEWICK_EXPORT std::u16string FormatStringId(UINT id, const std::u16string& argument);

} // namespace tunewick
