/*
 * Checks and converts short UTF-16 texts, keeping no state between calls. The numeric, identity
 * and card checks work on a copy without outer spaces. StringToLONG builds on StringToDouble,
 * which runs the decimal or hexadecimal check before it reads a value. Identity and card numbers
 * first go through IsValidateString, whose patterns prove the length and the digit positions; the
 * check-digit arithmetic that follows relies on that and tests nothing itself. The hex and bit
 * helpers work directly on the caller's buffers.
 */
#include "sdk/NumberText.h"

#include "compat/win/TextCodec.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A null or all-space text gives an empty result. Only U+0020 is cut, so a tab at either end stays
// and makes the numeric checks fail.
std::u16string trimmed(const char16_t* text)
{
    std::u16string s = text ? std::u16string(text) : std::u16string();
    std::size_t first = s.find_first_not_of(u' ');
    if (first == std::u16string::npos)
        return {};
    std::size_t last = s.find_last_not_of(u' ');
    return s.substr(first, last - first + 1);
}

bool isDecimalDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isUpper(char16_t c)
{
    return c >= u'A' && c <= u'Z';
}

bool isLower(char16_t c)
{
    return c >= u'a' && c <= u'z';
}

bool isLetter(char16_t c)
{
    return isUpper(c) || isLower(c);
}

bool isHexDigit(char16_t c)
{
    return isDecimalDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Needs a unit that passed isHexDigit: whatever is neither a digit nor a to f is taken as A to F
// without a check.
int hexValue(char16_t c)
{
    if (isDecimalDigit(c))
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return c - u'A' + 10;
}

// A decimal text's value, read without regard to the process's locale (the
// suite's texts always use "."); texts past 127 units read as 0.0.
double readDecimal(const std::u16string& text)
{
    if (text.size() > 127)
        return 0.0;
    std::string narrow = compat::utf16ToUtf8(text);
    const char* first = narrow.c_str();
    // from_chars accepts a leading minus but not a plus, so the plus is stepped over.
    if (*first == '+')
        ++first;
    double value = 0.0;
    auto [end, error] = std::from_chars(first, narrow.c_str() + narrow.size(), value);
    (void)end;
    // A lone sign or a lone "." passes IsDecimalValue but holds no number; from_chars reports an
    // error and the value is 0.0.
    return error == std::errc() ? value : 0.0;
}

bool matchesClass(char16_t letter, char16_t c)
{
    switch (letter) {
    case u'A':
        return isUpper(c);
    case u'a':
        return isLower(c);
    case u'L':
        return isLetter(c);
    case u'N':
        return isDecimalDigit(c);
    case u'n':
        return c >= u'1' && c <= u'9';
    case u'D':
        return isDecimalDigit(c) || c == u'#' || c == u'*';
    case u'V':
        return isLetter(c) || c == u'_';
    case u'v':
        return isLetter(c) || isDecimalDigit(c) || c == u'_';
    case u'x':
        return true;
    default:
        return false;
    }
}

// Must list the same letters as the cases of matchesClass, or IsValidateFormat and
// IsValidateString would disagree on what a pattern may hold.
bool isClassLetter(char16_t letter)
{
    return std::u16string_view(u"AaLNnDVvx").find(letter) != std::u16string_view::npos;
}

// Adds the digits from the right, doubling every second one; a double above 9 loses 9, which
// equals adding its two digits. "18" gives 8 + 2 = 10 and passes. Units must all be digits, since
// none is checked here.
bool luhn(const std::u16string& digits)
{
    int sum = 0;
    bool doubled = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int d = *it - u'0';
        if (doubled) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

// The backslash that closes the character set opened by the backslash at
// p; null when the pattern ends first.
const char16_t* setEnd(const char16_t* p)
{
    // There is no escape: the next backslash ends the set, so a set can never contain a backslash.
    const char16_t* close = p + 1;
    while (*close && *close != u'\\')
        ++close;
    return *close ? close : nullptr;
}

} // namespace

int IsDecimalValue(const char16_t* text)
{
    std::u16string s = trimmed(text);
    if (s.empty())
        return 0;
    std::size_t i = 0;
    if (s[i] == u'+' || s[i] == u'-')
        ++i;
    while (i < s.size() && isDecimalDigit(s[i]))
        ++i;
    if (i < s.size() && s[i] == u'.') {
        ++i;
        while (i < s.size() && isDecimalDigit(s[i]))
            ++i;
    }
    // Anything left over fails the text: "1.2.3" stops at the second "." with i at 3 of 5.
    return i == s.size() ? 1 : 0;
}

int IsHexadecimalValue(const char16_t* text)
{
    std::u16string s = trimmed(text);
    if (s.size() < 3 || s[0] != u'0' || (s[1] != u'x' && s[1] != u'X'))
        return 0;
    for (std::size_t i = 2; i < s.size(); ++i)
        if (!isHexDigit(s[i]))
            return 0;
    return 1;
}

int IsDigitalValue(const char16_t* text)
{
    return IsDecimalValue(text) || IsHexadecimalValue(text) ? 1 : 0;
}

double StringToDouble(const char16_t* text)
{
    if (IsDecimalValue(text))
        return readDecimal(trimmed(text));
    // The pointer skips "0x" inside a temporary that lives until the full expression ends, so the
    // call must stay within this statement.
    if (IsHexadecimalValue(text))
        return HexadecimalStringToDouble(trimmed(text).c_str() + 2);
    return 0.0;
}

LONG StringToLONG(const char16_t* text)
{
    // The clamps come before the cast because converting an out-of-range double to an integer is
    // undefined. "-2.9" becomes -2, and "0xFFFFFFFF" becomes 2147483647, not -1.
    double value = std::trunc(StringToDouble(text));
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<LONG>(value);
}

double HexadecimalStringToDouble(const char16_t* text)
{
    double value = 0.0;
    for (const char16_t* p = text; p && *p; ++p) {
        char16_t c = *p;
        // Nothing stops the loop but the 0 unit. "1F" gives 1 * 16 + 15 = 31; a unit that is no
        // hex digit still adds its upper-case code less 55.
        int digit = isHexDigit(c) ? hexValue(c) : static_cast<int>(isLower(c) ? c - 32 : c) - 55;
        value = value * 16 + digit;
    }
    return value;
}

void TrimLeft(char16_t* text)
{
    if (!text)
        return;
    std::size_t n = compat::utf16Length(text);
    std::size_t skip = 0;
    while (skip < n && text[skip] == u' ')
        ++skip;
    // Source and target overlap, hence memmove. The + 1 carries the 0 unit along, so an all-space
    // text becomes empty.
    std::memmove(text, text + skip, (n - skip + 1) * sizeof(char16_t));
}

void TrimRight(char16_t* text)
{
    if (!text)
        return;
    std::size_t n = compat::utf16Length(text);
    while (n > 0 && text[n - 1] == u' ')
        text[--n] = 0;
}

char16_t* DuplicateString0Ato0D0A(const char16_t* text)
{
    if (!text || !*text)
        return nullptr;
    std::u16string out;
    // Each LF gets a CR whatever stands before it, so a text that already has CR LF comes out with
    // CR CR LF.
    for (const char16_t* p = text; *p; ++p) {
        if (*p == u'\n')
            out += u'\r';
        out += *p;
    }
    auto* copy = static_cast<char16_t*>(std::malloc((out.size() + 1) * sizeof(char16_t)));
    if (!copy)
        return nullptr;
    std::memcpy(copy, out.c_str(), (out.size() + 1) * sizeof(char16_t));
    return copy;
}

int IsValidateString(const char16_t* text, const char16_t* pattern, int minLength, int maxLength)
{
    if (!text || !pattern)
        return 0;
    int length = static_cast<int>(compat::utf16Length(text));
    if ((minLength >= 0 && length < minLength) || (maxLength >= 0 && length > maxLength))
        return 0;
    const char16_t* p = pattern;
    // Stops at the end of the shorter of text and pattern: units beyond the pattern go unchecked,
    // and a text shorter than the pattern passes. A caller that wants an exact match must set both
    // bounds to the number of pattern positions, as the identity and card checks do.
    for (const char16_t* t = text; *t && *p; ++t) {
        if (*p == u'\\') {
            const char16_t* close = setEnd(p);
            if (!close)
                return 0;
            if (std::u16string_view(p + 1, static_cast<std::size_t>(close - p - 1)).find(*t)
                == std::u16string_view::npos)
                return 0;
            p = close + 1;
        } else {
            if (!matchesClass(*p, *t))
                return 0;
            ++p;
        }
    }
    return 1;
}

int IsValidateFormat(const char16_t* pattern, int maxPositions)
{
    if (!pattern)
        return 0;
    int positions = 0;
    // A whole set counts as one position, so NN\-\N has four. An empty pattern has none and is
    // well formed.
    for (const char16_t* p = pattern; *p; ++positions) {
        if (*p == u'\\') {
            const char16_t* close = setEnd(p);
            if (!close)
                return 0;
            p = close + 1;
        } else if (isClassLetter(*p)) {
            ++p;
        } else {
            return 0;
        }
    }
    return maxPositions < 0 || positions <= maxPositions ? 1 : 0;
}

int HexadecimalToString(const BYTE* bytes, int count, char16_t* out, bool dashes)
{
    if (!out)
        return 0;
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    char16_t* w = out;
    for (int i = 0; bytes && i < count; ++i) {
        *w++ = kDigits[bytes[i] >> 4];
        *w++ = kDigits[bytes[i] & 0x0F];
        // With dashes the bytes 12 34 56 78 become "1234-5678" and the result is 9, the 0 unit not
        // counted. The last test keeps a dash from ending the text.
        if (dashes && i % 2 == 1 && i + 1 < count)
            *w++ = u'-';
    }
    *w = 0;
    return static_cast<int>(w - out);
}

int StringToHexadecimal(const char16_t* text, BYTE* out, int outSize)
{
    if (!text || !out)
        return 0;
    int nibbles = 0;
    for (const char16_t* p = text; *p; ++p) {
        if (*p == u'-')
            continue;
        if (!isHexDigit(*p))
            return 0;
        int index = nibbles / 2;
        // Tested before the write, so out is never overrun, but bytes stored before a failure stay
        // there.
        if (outSize >= 0 && index >= outSize)
            return 0;
        // The high nibble overwrites the whole byte, so out need not be cleared beforehand. "ABC"
        // gives AB C0 and a result of 2.
        if (nibbles % 2 == 0)
            out[index] = static_cast<BYTE>(hexValue(*p) << 4);
        else
            out[index] = static_cast<BYTE>(out[index] | hexValue(*p));
        ++nibbles;
    }
    return (nibbles + 1) / 2;
}

int GetBitCount(const BYTE* buffer, int bitCount)
{
    if (!buffer || bitCount <= 0)
        return 0;
    int count = 0;
    int whole = bitCount / 8;
    // b & (b - 1) removes the lowest set bit, so the inner loop runs once per set bit.
    for (int i = 0; i < whole; ++i)
        for (BYTE b = buffer[i]; b; b &= static_cast<BYTE>(b - 1))
            ++count;
    // For 12 bits, one whole byte is counted and then masks 0x80 to 0x10 test the next one. When
    // no bits are left over, buffer[whole] is not read, as it may lie past the end.
    int left = bitCount % 8;
    for (int bit = 0; bit < left; ++bit)
        if (buffer[whole] & (0x80 >> bit))
            ++count;
    return count;
}

int IsPersonalIDNumber(const char16_t* text)
{
    std::u16string s = trimmed(text);
    char16_t letter = 0;
    std::u16string digits;
    if (IsValidateString(s.c_str(), u"NNNNNNNNNNN", 11, 11)) {
        // A two-digit prefix is the letter's place in the alphabet: 01 gives 65, "A". 00 and
        // numbers above 26 give units that the letter table lacks, so they are refused below.
        letter = static_cast<char16_t>(64 + (s[0] - u'0') * 10 + (s[1] - u'0'));
        digits = s.substr(2);
    } else if (IsValidateString(s.c_str(), u"NN\\-\\NNNNNNNNN", 12, 12)) {
        letter = static_cast<char16_t>(64 + (s[0] - u'0') * 10 + (s[1] - u'0'));
        digits = s.substr(3);
    } else if (IsValidateString(s.c_str(), u"LNNNNNNNNN", 10, 10)) {
        letter = isLower(s[0]) ? static_cast<char16_t>(s[0] - 32) : s[0];
        digits = s.substr(1);
    } else {
        return 0;
    }
    // The order is not alphabetical: a letter's value is 10 plus its index here, so W is 32, Z 33,
    // I 34 and O 35. Reordering would change every checksum.
    static const std::u16string_view kLetters = u"ABCDEFGHJKLMNPQRSTUVXYWZIO";
    std::size_t position = kLetters.find(letter);
    if (position == std::u16string_view::npos)
        return 0;
    int v = 10 + static_cast<int>(position);
    int d[9];
    for (int i = 0; i < 9; ++i)
        d[i] = digits[static_cast<std::size_t>(i)] - u'0';
    // For A123456789, v is 10 and the sum is 1 + 0 + 8 + 14 + 18 + 20 + 20 + 18 + 14 + 8 + 9 =
    // 130, which divides by 10, so the result is 1.
    int sum = v / 10 + 9 * (v % 10) + 8 * d[0] + 7 * d[1] + 6 * d[2] + 5 * d[3] + 4 * d[4] + 3 * d[5] + 2 * d[6] + d[7]
        + d[8];
    return sum % 10 == 0 && (d[0] == 1 || d[0] == 2) ? d[0] : 0;
}

int IsCreditCardNumber(const char16_t* text)
{
    std::u16string s = trimmed(text);
    if (s.empty())
        return 0;
    const char16_t* pattern = nullptr;
    int length = 0, kind = 0;
    // The first digit picks the pattern, and IsValidateString then tests the rest of the prefix.
    // Of two backslashes in a row, one closes a set and the other opens the next, so the first
    // pattern demands 1800 and then eleven digits.
    switch (s[0]) {
    case u'1':
        pattern = u"\\1\\\\8\\\\0\\\\0\\NNNNNNNNNNN", length = 15, kind = 4;
        break;
    case u'2':
        pattern = u"\\2\\\\1\\\\3\\\\1\\NNNNNNNNNNN", length = 15, kind = 4;
        break;
    case u'3':
        // Numbers starting with 3 come in two lengths: 15 digits with 4 to 7 in second place are
        // kind 3, all others must have 16 digits and are kind 4.
        if (s.size() == 15)
            pattern = u"\\3\\\\4567\\NNNNNNNNNNNNN", length = 15, kind = 3;
        else
            pattern = u"\\3\\NNNNNNNNNNNNNNN", length = 16, kind = 4;
        break;
    case u'4':
        pattern = u"\\4\\NNNNNNNNNNNNNNN", length = 16, kind = 1;
        break;
    case u'5':
        pattern = u"\\5\\\\12345\\NNNNNNNNNNNNNN", length = 16, kind = 2;
        break;
    default:
        return 0;
    }
    if (!IsValidateString(s.c_str(), pattern, length, length))
        return 0;
    return luhn(s) ? kind : 0;
}
