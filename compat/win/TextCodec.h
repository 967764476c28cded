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

// One step of the conversions above, for codecs that walk a text themselves.
// Reads the code point at p (p < end) and steps p past it. A malformed
// sequence (overlong, surrogate, past U+10FFFF, cut short) gives U+FFFD and
// sets *malformed when given; p then stops at the byte that broke it, so a
// bad continuation byte starts the next sequence.
VERDIGOWIN_EXPORT char32_t decodeUtf8(const unsigned char*& p, const unsigned char* end, bool* malformed = nullptr);
// The same over UTF-16 (p < end); an unpaired surrogate gives U+FFFD.
VERDIGOWIN_EXPORT char32_t decodeUtf16(const char16_t*& p, const char16_t* end, bool* malformed = nullptr);
// Writes the UTF-8 form of cp at out (room for 4 bytes); returns its bytes.
VERDIGOWIN_EXPORT int encodeUtf8(char32_t cp, char* out);

// Units before the first 0 unit; 0 for a null pointer.
VERDIGOWIN_EXPORT std::size_t utf16Length(const char16_t* text);

} // namespace compat
