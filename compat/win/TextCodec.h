// Conversions between UTF-16 (the suite's text) and 8-bit text. On Linux the
// user's code page is UTF-8, so "ANSI" text in the suite means UTF-8.
// Pure functions; any thread.
#pragma once

#include "verdigowin_export.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace compat {

// Malformed UTF-8 decodes to U+FFFD per bad sequence; never throws.
VERDIGOWIN_EXPORT std::u16string utf8ToUtf16(std::string_view text);

// Unpaired surrogates encode as U+FFFD.
VERDIGOWIN_EXPORT std::string utf16ToUtf8(std::u16string_view text);

// Units before the first 0 unit; 0 for a null pointer.
VERDIGOWIN_EXPORT std::size_t utf16Length(const char16_t* text);

} // namespace compat
