#include "compat/glyphcode/Utf8Reader.h"

namespace glyphcode {

char32_t readUtf8(const unsigned char*& p, const unsigned char* end, bool* malformed)
{
    const unsigned char lead = *p;
    if (lead < 0x80) {
        ++p;
        return lead;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++p;
        if (malformed)
            *malformed = true;
        return kReplacement;
    }
    const unsigned char* q = p + 1;
    bool ok = true;
    for (int k = 0; k < extra; ++k, ++q) {
        if (q >= end || (*q & 0xC0) != 0x80) {
            ok = false;
            break;
        }
        cp = (cp << 6) | (*q & 0x3F);
    }
    p = q; // a bad continuation byte starts the next sequence
    // Overlong forms, surrogates and values past U+10FFFF are malformed.
    if (!ok || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        if (malformed)
            *malformed = true;
        return kReplacement;
    }
    return cp;
}

char32_t readUtf16(const char16_t*& p, const char16_t* end, bool* malformed)
{
    const char32_t unit = *p++;
    if (unit < 0xD800 || unit > 0xDFFF)
        return unit;
    if (unit <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF)
        return 0x10000 + ((unit - 0xD800) << 10) + (*p++ - 0xDC00);
    if (malformed)
        *malformed = true;
    return kReplacement;
}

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

void writeUtf8(char32_t cp, char* out)
{
    auto* o = reinterpret_cast<unsigned char*>(out);
    if (cp < 0x80) {
        o[0] = static_cast<unsigned char>(cp);
    } else if (cp < 0x800) {
        o[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        o[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        o[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        o[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else {
        o[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        o[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    }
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
