// Private UTF-8 and UTF-16 stepping shared by the codecs. A malformed
// sequence yields U+FFFD and is stepped over the way compat/win/TextCodec
// does it, so both layers count a damaged text alike.
#pragma once

#include <cstddef>

namespace glyphcode {

constexpr char32_t kReplacement = 0xFFFD;

// Reads one code point at p (p < end) and advances p; malformed input gives
// kReplacement and sets *malformed when given.
char32_t readUtf8(const unsigned char*& p, const unsigned char* end, bool* malformed = nullptr);

// Reads one code point from UTF-16 at p (p < end); an unpaired surrogate
// gives kReplacement and sets *malformed when given.
char32_t readUtf16(const char16_t*& p, const char16_t* end, bool* malformed = nullptr);

// Bytes of the UTF-8 form of cp (1 to 4).
int utf8Size(char32_t cp);

// Writes the UTF-8 form of cp at out (room for utf8Size(cp) bytes).
void writeUtf8(char32_t cp, char* out);

// Units before the first NUL.
std::size_t lengthOf(const char* text);
std::size_t lengthOf(const char16_t* text);

} // namespace glyphcode
