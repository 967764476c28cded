// WM_ACTIVATEAPP for the program's windows: when the application gains or
// loses the desktop's focus (its first window activated, or its last one
// deactivated), every top-level window of the program gets the message,
// wParam TRUE on gaining and FALSE on losing, lParam 0 (the other program's
// thread is not known here).
#pragma once

#include "verdigoui_export.h"

namespace compat::ui {

// Hooks the running QGuiApplication once; CWinApp does it for every program.
VERDIGOUI_EXPORT void installActivateAppHook();

} // namespace compat::ui
