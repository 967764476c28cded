/*
 * Supplies the locale-dependent parts of string handling: case mapping of single UTF-16 units,
 * text to double, and collating comparison. Each pins down where its locale comes from: case maps
 * use one fixed locale, numbers use none, and comparison uses the user's own. The locales are
 * built on first use and kept in function statics, so the facets handed out stay valid between
 * calls.
 */
#include "sdk/CxString.h"

#include "compat/win/TextCodec.h"
#include "sdk/CxStringInternals.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <locale>
#include <string>

namespace basalt::detail {

namespace {

// Case maps are fixed to one Unicode-aware locale, so results do not change
// when a program switches its C locale.
const std::ctype<wchar_t>& caseFacet()
{
    // The static keeps the locale alive, which the returned facet reference depends on. Where the
    // system lacks C.UTF-8, the classic locale stands in.
    static const std::locale locale = [] {
        try {
            return std::locale("C.UTF-8");
        } catch (const std::exception&) {
            return std::locale::classic();
        }
    }();
    return std::use_facet<std::ctype<wchar_t>>(locale);
}

char16_t mapUnit(char16_t ch, bool upper)
{
    // ASCII is mapped by arithmetic, without touching the locale: 'a' (0x61) less 0x20 is 'A'
    // (0x41).
    if (ch < 0x80) {
        if (upper && ch >= u'a' && ch <= u'z') {
            return static_cast<char16_t>(ch - 0x20);
        }
        if (!upper && ch >= u'A' && ch <= u'Z') {
            return static_cast<char16_t>(ch + 0x20);
        }
        return ch;
    }
    // Half of a surrogate pair is no character by itself, so it passes through unchanged.
    if (ch >= 0xD800 && ch <= 0xDFFF) {
        return ch;
    }
    const auto& facet = caseFacet();
    const wchar_t mapped = upper ? facet.toupper(static_cast<wchar_t>(ch)) : facet.tolower(static_cast<wchar_t>(ch));
    // A mapping that does not fit one nonzero UTF-16 unit is dropped and ch kept, so the text
    // never changes length.
    return mapped > 0 && mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : ch;
}

} // namespace

char16_t upperUnit(char16_t ch)
{
    return mapUnit(ch, true);
}

char16_t lowerUnit(char16_t ch)
{
    return mapUnit(ch, false);
}

} // namespace basalt::detail

namespace {

bool isWhite(char ch)
{
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

// atof without the C locale's decimal point: stored numbers always use '.'.
double readFloat(const std::string& text)
{
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && isWhite(*p)) {
        ++p;
    }
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p < end && *p == '+') {
        return 0.0;
    }
    double value = 0.0;
    std::chars_format form = std::chars_format::general;
    // from_chars does not accept the 0x prefix, so it is skipped here: "0x1A" reads "1A" as hex
    // and gives 26. A bare "0x" is too short for this branch and reads as plain 0.
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        form = std::chars_format::hex;
        p += 2;
    }
    const auto [stop, error] = std::from_chars(p, end, value, form);
    // from_chars leaves value untouched when out of range, so the exponent's sign decides:
    // "1e-400" becomes 0, "1e400" becomes HUGE_VAL. Testing e < stop ignores an e beyond the
    // number itself.
    if (error == std::errc::result_out_of_range) {
        const char* e = std::strpbrk(p, form == std::chars_format::hex ? "pP" : "eE");
        const bool tiny = e && e < stop && e[1] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
    } else if (error != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

std::wstring toWide(const char16_t* text)
{
    std::wstring out;
    for (const char16_t* p = text; *p; ++p) {
        char32_t cp = *p;
        // A pair becomes one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        // Reading p[1] stays in bounds because the terminator is there at the latest; an unpaired
        // half is copied as it is.
        if (cp >= 0xD800 && cp <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        out.push_back(static_cast<wchar_t>(cp));
    }
    return out;
}

const std::collate<wchar_t>* userCollation()
{
    // Decided once, at the first call; null means the environment names a locale the system cannot
    // provide.
    static const std::collate<wchar_t>* facet = []() -> const std::collate<wchar_t>* {
        try {
            static const std::locale locale("");
            return &std::use_facet<std::collate<wchar_t>>(locale);
        } catch (const std::exception&) {
            return nullptr;
        }
    }();
    return facet;
}

int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

} // namespace

double _ttof(const char16_t* text)
{
    // Text of more than 127 units gives 0.0 as a whole; its leading digits are not used.
    if (!text || compat::utf16Length(text) > 127) {
        return 0.0;
    }
    return readFloat(compat::utf16ToUtf8(text));
}

double _ttof(const char* text)
{
    return basalt::detail::readNarrowFloat(text);
}

double basalt::detail::readNarrowFloat(const char* text)
{
    if (!text || std::strlen(text) > 127) {
        return 0.0;
    }
    return readFloat(text);
}

int StringCompare(const char16_t* a, const char16_t* b, int /*sortId*/)
{
    static const char16_t kNone[1] = {0};
    // Null compares as empty text, so two nulls are equal.
    a = a ? a : kNone;
    b = b ? b : kNone;
    if (const auto* facet = userCollation()) {
        const std::wstring wa = toWide(a);
        const std::wstring wb = toWide(b);
        return sign(facet->compare(wa.data(), wa.data() + wa.size(), wb.data(), wb.data() + wb.size()));
    }
    // Without a user locale the order is by code unit, so "a" (0x61) sorts after "B" (0x42).
    return sign(std::u16string_view(a).compare(b));
}
