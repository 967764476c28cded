/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. The decoders advance the
 * caller's pointer and give U+FFFD for malformed input, so the whole-string functions do not fail
 * but carry on after the bad part.
 */
#include "compat/win/TextCodec.h"

namespace compat {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf16(std::u16string& out, char32_t cp)
{
    if (cp >= 0x10000) {
        // U+1F600 less 0x10000 is 0xF600: the upper bits 0x3D give 0xD83D, the lower ten 0x200
        // give 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

} // namespace

// Needs p < end, as the first byte is read unchecked, and moves p by at least one. malformed is
// only ever set to true, so one flag can cover a whole run of calls.
char32_t decodeUtf8(const unsigned char*& p, const unsigned char* end, bool* malformed)
{
    const unsigned char lead = *p;
    if (lead < 0x80) {
        ++p;
        return lead;
    }
    int extra = 0;
    char32_t cp = 0;
    // The smallest value that needs this length: C0 80 decodes to 0, below 0x80, and is refused as
    // overlong.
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
    // For E2 82 41 the loop stops at 41, giving one U+FFFD and then a plain A.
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

char32_t decodeUtf16(const char16_t*& p, const char16_t* end, bool* malformed)
{
    const char32_t unit = *p++;
    if (unit < 0xD800 || unit > 0xDFFF)
        return unit;
    // The second unit is consumed only when it completes a pair; otherwise it is decoded by the
    // next call.
    if (unit <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF)
        return 0x10000 + ((unit - 0xD800) << 10) + (*p++ - 0xDC00);
    if (malformed)
        *malformed = true;
    return kReplacement;
}

// Writes up to 4 bytes without a terminator and does not check cp. U+20AC becomes E2 82 AC.
int encodeUtf8(char32_t cp, char* out)
{
    auto* o = reinterpret_cast<unsigned char*>(out);
    if (cp < 0x80) {
        o[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        o[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        o[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        o[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        o[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    o[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    o[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

std::u16string utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // Enough for any input: a code point never takes more UTF-16 units than it had UTF-8 bytes.
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end)
        appendUtf16(out, decodeUtf8(p, end));
    return out;
}

std::string utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    // Only a starting size, as one unit can become three bytes.
    out.reserve(text.size());
    const char16_t* p = text.data();
    const char16_t* end = p + text.size();
    char bytes[4];
    while (p < end)
        out.append(bytes, static_cast<std::size_t>(encodeUtf8(decodeUtf16(p, end), bytes)));
    return out;
}

std::size_t utf16Length(const char16_t* text)
{
    if (!text)
        return 0;
    std::size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

} // namespace compat
