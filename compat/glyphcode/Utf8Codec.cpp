/*
 * Converts between UTF-8 and UTF-16 by walking code points with the shared decoders and handing
 * each to a small callback. The string functions make two passes over the same text, one to
 * measure and one to write, so they either store the whole result or just a NUL. Both passes must
 * see the same text and size each code point alike, since the writing pass does no bounds checks.
 */
#include "compat/glyphcode/Utf8Codec.h"

#include "compat/glyphcode/Utf8Reader.h"
#include "compat/win/TextCodec.h"

using namespace glyphcode;

namespace {

template<class Unit>
int resolveLength(const Unit* text, int length)
{
    // Null gives 0 even with a positive length, so the walkers below get an empty range.
    if (!text)
        return 0;
    return length < 0 ? static_cast<int>(lengthOf(text)) : length;
}

// Walks the code points of UTF-8 bytes.
template<class Visit>
void eachFromUtf8(const char* text, int length, Visit visit)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    while (p < end)
        visit(compat::decodeUtf8(p, end));
}

template<class Visit>
void eachFromUtf16(const char16_t* text, int length, Visit visit)
{
    const char16_t* p = text;
    const char16_t* end = p + length;
    while (p < end)
        visit(compat::decodeUtf16(p, end));
}

int utf16Size(char32_t cp)
{
    return cp >= 0x10000 ? 2 : 1;
}

} // namespace

int UCS2ToUTF8Length(const char16_t* text, int length)
{
    length = resolveLength(text, length);
    // A 64-bit sum, because one UTF-16 unit can grow to three bytes and the total may pass int.
    long long bytes = 0;
    eachFromUtf16(text, length, [&](char32_t cp) { bytes += utf8Size(cp); });
    return bytes > 0x7FFFFFFF ? -1 : static_cast<int>(bytes);
}

int UTF8ToUCS2Length(const char* text, int length)
{
    length = resolveLength(text, length);
    // An int is enough: a code point that takes two units comes from four bytes, so units do not
    // outnumber bytes.
    int units = 0;
    eachFromUtf8(text, length, [&](char32_t cp) { units += utf16Size(cp); });
    return units;
}

int UCS2ToUTF8String(const char16_t* text, char* out, int size)
{
    return UCS2ToUTF8String(text, -1, out, size);
}

int UCS2ToUTF8String(const char16_t* text, int length, char* out, int size)
{
    if (!out || size < 1)
        return -1;
    const int needed = UCS2ToUTF8Length(text, length);
    // The -1 for an oversized total has to be caught too, as it would pass the size test.
    if (needed < 0 || needed >= size) {
        out[0] = 0;
        return -1;
    }
    int n = 0;
    eachFromUtf16(text, resolveLength(text, length), [&](char32_t cp) { n += compat::encodeUtf8(cp, out + n); });
    out[n] = 0;
    return n;
}

int UTF8ToUCS2String(const char* text, char16_t* out, int size)
{
    return UTF8ToUCS2String(text, -1, out, size);
}

int UTF8ToUCS2String(const char* text, int length, char16_t* out, int size)
{
    if (!out || size < 1)
        return -1;
    const int needed = UTF8ToUCS2Length(text, length);
    if (needed >= size) {
        out[0] = 0;
        return -1;
    }
    int n = 0;
    eachFromUtf8(text, resolveLength(text, length), [&](char32_t cp) {
        if (cp >= 0x10000) {
            // Splits the value into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D
            // give D83D and lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            out[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out[n++] = static_cast<char16_t>(cp);
        }
    });
    out[n] = 0;
    return n;
}

int IsValidUTF8(const char* text, int length)
{
    length = resolveLength(text, length);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    bool malformed = false;
    // Stops at the first malformed sequence. Null or empty text never enters the loop and counts
    // as valid.
    while (p < end && !malformed)
        compat::decodeUtf8(p, end, &malformed);
    return !malformed;
}

int MultiByteToUTF8PlainVersion(const char* text, char* out, int size)
{
    if (!out || size < 1)
        return -1;
    const int length = resolveLength(text, -1);
    // Measured rather than taken from length, because a replacement can grow the text: one stray
    // byte becomes the three bytes of U+FFFD.
    long long needed = 0;
    eachFromUtf8(text, length, [&](char32_t cp) { needed += utf8Size(cp); });
    if (needed >= size) {
        out[0] = 0;
        return -1;
    }
    int n = 0;
    eachFromUtf8(text, length, [&](char32_t cp) { n += compat::encodeUtf8(cp, out + n); });
    out[n] = 0;
    return n;
}
