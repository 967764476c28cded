/*
 * Measures text for the codecs; lengthOf needs a non-null text that ends in a NUL, and utf8Size
 * counts surrogates as three bytes.
 */
#include "compat/glyphcode/Utf8Reader.h"

namespace glyphcode {

int utf8Size(char32_t cp)
{
    if (cp < 0x80)
        return 1;
    if (cp < 0x800)
        return 2;
    if (cp < 0x10000)
        return 3;
    return 4;
}

std::size_t lengthOf(const char* text)
{
    std::size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

std::size_t lengthOf(const char16_t* text)
{
    std::size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

} // namespace glyphcode
