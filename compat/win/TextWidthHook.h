// Text widths in pixels go through one handler, so that the GUI layer, which
// owns the fonts, can measure them later. Until it installs one, a width is
// estimated from the characters: kNarrowCharWidth pixels each, twice that for
// a wide (East Asian full-width) character. Any thread.
#pragma once

#include "compat/win/WinMessages.h"
#include "verdigowin_export.h"

#include <string_view>

namespace compat {

// The average character width of the suite's dialog font at 96 dpi.
inline constexpr int kNarrowCharWidth = 7;

// window: the window whose font to use, or null for the screen's. The text is
// never empty. Returns the width in pixels.
using TextWidthHandler = int (*)(HWND window, std::u16string_view text);

// Null restores the estimate.
VERDIGOWIN_EXPORT void setTextWidthHandler(TextWidthHandler handler);

// 0 for an empty text.
VERDIGOWIN_EXPORT int textWidthPixels(HWND window, std::u16string_view text);

VERDIGOWIN_EXPORT int estimateTextWidth(std::u16string_view text);

} // namespace compat
