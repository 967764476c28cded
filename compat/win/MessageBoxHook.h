// Message boxes of the base library go through one handler, so that the GUI
// layer can show them later. Until it installs one, a box is written to the
// standard error stream and answered with its default button (a timed box
// with 0, as if its time ran out). Any thread.
#pragma once

#include "compat/win/WinTypes.h"
#include "verdigowin_export.h"

#include <string_view>

namespace compat {

// owner: a window handle value or 0; type: Win32 box type bits (buttons in
// the low nibble, default button in 0x300); seconds: 0, or the time after
// which the box ends by itself with 0. Returns the Win32 button id.
using MessageBoxHandler
    = int (*)(DWORD owner, std::u16string_view text, std::u16string_view caption, UINT type, UINT seconds);

// Null restores the default handler.
VERDIGOWIN_EXPORT void setMessageBoxHandler(MessageBoxHandler handler);

VERDIGOWIN_EXPORT int showMessageBox(
    DWORD owner, std::u16string_view text, std::u16string_view caption, UINT type, UINT seconds = 0);

// The id of the box's default button (IDOK, IDYES, ...).
VERDIGOWIN_EXPORT int defaultMessageBoxAnswer(UINT type);

// A box with a check box under its text ("Don't show this message again.").
// checked goes in as the box's initial state and comes out as the user left
// it. Until a handler is installed the box is logged, answered with its
// default button and checked is left as it was.
using CheckMessageBoxHandler = int (*)(DWORD owner, std::u16string_view text, std::u16string_view caption, UINT type,
    std::u16string_view checkText, bool* checked);
VERDIGOWIN_EXPORT void setCheckMessageBoxHandler(CheckMessageBoxHandler handler);
VERDIGOWIN_EXPORT int showCheckMessageBox(DWORD owner, std::u16string_view text, std::u16string_view caption, UINT type,
    std::u16string_view checkText, bool& checked);

// A beep (Win32 Beep: frequency in Hz, length in ms). The window side
// sounds the desktop's beep; until it is installed nothing sounds.
using BeepHandler = void (*)(DWORD frequency, DWORD ms);
VERDIGOWIN_EXPORT void setBeepHandler(BeepHandler handler);
VERDIGOWIN_EXPORT void beep(DWORD frequency, DWORD ms);

// A notice that closes by itself after ms, its lower right corner at (x, y)
// on the screen; it never blocks. Until a handler is installed it is logged.
using NoticeHandler = void (*)(DWORD owner, std::u16string_view text, UINT ms, UINT style, int x, int y);
VERDIGOWIN_EXPORT void setNoticeHandler(NoticeHandler handler);
VERDIGOWIN_EXPORT void showNotice(DWORD owner, std::u16string_view text, UINT ms, UINT style, int x, int y);

} // namespace compat
