// Private sizing helpers of the codecs. The code point stepping itself is
// compat/win/TextCodec's (decodeUtf8, decodeUtf16, encodeUtf8), so both
// layers count a damaged text alike.
#pragma once

#include <cstddef>

namespace glyphcode {

// Bytes of the UTF-8 form of cp (1 to 4).
int utf8Size(char32_t cp);

// Units before the first NUL.
std::size_t lengthOf(const char* text);
std::size_t lengthOf(const char16_t* text);

} // namespace glyphcode
