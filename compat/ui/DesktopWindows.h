// Top-level windows of other programs on the desktop: the first one a
// process shows, and bringing it over the others. X11 only, through the
// connection Qt holds (or one of the caller's own); on Wayland, offscreen or
// without a server there is none to find.
#pragma once

#include "verdigoui_export.h"

#include <cstdint>
#include <sys/types.h>

struct xcb_connection_t;

namespace compat::ui {

// A top-level window as the window system numbers it; 0 for none.
using DesktopWindow = std::uint32_t;

// The first top-level window of process pid, topmost first (the window
// manager's stacking list, else its client list, else the root's children);
// with titled, windows without a title are passed over. Windows of another
// machine are never taken for ours.
VERDIGOUI_EXPORT DesktopWindow findProcessWindow(pid_t pid, bool titled);
// Puts the window at the top of the stacking order: not moved, resized or
// given the focus. False when it is gone or there is no X server.
VERDIGOUI_EXPORT bool raiseDesktopWindow(DesktopWindow window);

// The same on a given connection.
VERDIGOUI_EXPORT DesktopWindow findProcessWindow(xcb_connection_t* connection, pid_t pid, bool titled);
VERDIGOUI_EXPORT bool raiseDesktopWindow(xcb_connection_t* connection, DesktopWindow window);

} // namespace compat::ui
