/*
 * Expands a printf format into UTF-16 text. formatText walks the format, copies plain units and
 * hands each specification to readSpec, whose Conversion then guides the put function that takes
 * the argument and appends to the output. They all draw from one Args cursor, so arguments must be
 * read in format order and with the right type, or later ones go astray. Strings, characters and
 * pointers end in putText, which cuts and pads; integers and floats get a rebuilt narrow format
 * and end in putNumber.
 */
#include "sdk/CxStringInternals.h"

#include "compat/win/TextCodec.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Wide printf with the Microsoft conventions, written over char16_t because
// wchar_t is 32-bit here. Text conversions are done by hand; numbers go
// through the narrow snprintf once width, precision and size are resolved.
namespace basalt::detail {

namespace {

// Decides the type that va_arg reads; for integers, Default and Long both read an int.
enum class Size { Default, Short, Long, Wide64, LongDouble };

struct Conversion
{
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    int width = 0;
    // -1 means none was given; 0 is a real precision.
    int precision = -1;
    Size size = Size::Default;
    bool forceNarrow = false; // h
    bool forceWide = false; // l or w
};

// va_list may be an array type; keep it in a struct so helpers share one cursor.
struct Args
{
    va_list ap;
};

// A negative count adds nothing, so callers can pass width minus length unchecked.
void pad(std::u16string& out, int count, char16_t fill)
{
    if (count > 0) {
        out.append(static_cast<std::size_t>(count), fill);
    }
}

// Precision cuts before width pads: width 5 and precision 3 turn "hello" into two spaces and
// "hel". The zero flag affects padding on the left only.
void putText(std::u16string& out, const Conversion& field, std::u16string_view text)
{
    if (field.precision >= 0 && text.size() > static_cast<std::size_t>(field.precision)) {
        text = text.substr(0, field.precision);
    }
    const int padding = field.width - static_cast<int>(text.size());
    if (!field.left) {
        pad(out, padding, field.zero ? u'0' : u' ');
    }
    out.append(text);
    if (field.left) {
        pad(out, padding, u' ');
    }
}

std::u16string narrowToWide(std::string_view text)
{
    return compat::utf8ToUtf16(text);
}

// Narrow text is converted before it reaches putText, so precision and width count UTF-16 units,
// not bytes. A null pointer prints as (null), which a precision can cut as well.
void putString(std::u16string& out, const Conversion& field, bool wide, Args& args)
{
    static constexpr char16_t kNull[] = u"(null)";
    if (wide) {
        const auto* text = va_arg(args.ap, const char16_t*);
        putText(out, field, text ? std::u16string_view(text, compat::utf16Length(text)) : kNull);
    } else {
        const auto* text = va_arg(args.ap, const char*);
        putText(out, field, text ? narrowToWide(text) : std::u16string(kNull));
    }
}

void putChar(std::u16string& out, const Conversion& field, bool wide, Args& args)
{
    const int value = va_arg(args.ap, int);
    Conversion whole = field;
    // Without this, %.0c would have its character cut to nothing by putText.
    whole.precision = -1;
    if (wide) {
        const char16_t unit = static_cast<char16_t>(value);
        putText(out, whole, std::u16string_view(&unit, 1));
    } else {
        const char byte = static_cast<char>(value);
        // A 0 byte becomes a real 0 unit in the output, so the result's size, not its first 0,
        // tells where it ends.
        putText(out, whole, byte == 0 ? std::u16string(1, u'\0') : narrowToWide(std::string_view(&byte, 1)));
    }
}

std::string flagsOf(const Conversion& field)
{
    std::string flags;
    if (field.left) {
        flags += '-';
    }
    if (field.plus) {
        flags += '+';
    }
    if (field.space) {
        flags += ' ';
    }
    if (field.alt) {
        flags += '#';
    }
    if (field.zero) {
        flags += '0';
    }
    return flags;
}

// Left alignment, width 8, precision 3, "ll" and d give "%-8.3lld".
std::string numberFormat(const Conversion& field, const char* length, char conversion)
{
    std::string fmt(1, '%');
    fmt.append(flagsOf(field));
    // A width of 0 is left out, as it would be read as the zero flag.
    if (field.width > 0) {
        fmt += std::to_string(field.width);
    }
    if (field.precision >= 0) {
        fmt += '.';
        fmt += std::to_string(field.precision);
    }
    fmt += length;
    fmt += conversion;
    return fmt;
}

// T must match the length modifier in fmt, as snprintf reads the value by it. snprintf returns the
// length needed without the terminator: 63 still fits the small buffer, while 64 takes a second
// pass into 65 bytes.
template<typename T>
void putNumber(std::u16string& out, const std::string& fmt, T value)
{
    char small[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::snprintf(small, sizeof small, fmt.c_str(), value);
    if (n < 0) {
        return;
    }
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, small + n);
        return;
    }
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), fmt.c_str(), value);
#pragma GCC diagnostic pop
    out.append(big.data(), big.data() + n);
}

// The format has "ll" for each size, so values are widened to 64 bits and the cast before widening
// decides the digits: for -1, %u goes through unsigned int and prints 4294967295 rather than the
// 64-bit maximum.
void putInteger(std::u16string& out, const Conversion& field, char conversion, Args& args)
{
    const bool isSigned = conversion == 'd' || conversion == 'i';
    const std::string fmt = numberFormat(field, "ll", conversion);
    if (field.size == Size::Wide64) {
        const long long value = va_arg(args.ap, long long);
        if (isSigned) {
            putNumber(out, fmt, value);
        } else {
            putNumber(out, fmt, static_cast<unsigned long long>(value));
        }
        return;
    }
    // Default and l are both 32-bit, as in the suite's own platform.
    const int value = va_arg(args.ap, int);
    // A short is promoted to int when passed; narrowing it again makes %hd print 65535 as -1 and
    // %hx print -1 as ffff.
    if (field.size == Size::Short) {
        if (isSigned) {
            putNumber(out, fmt, static_cast<long long>(static_cast<short>(value)));
        } else {
            putNumber(out, fmt, static_cast<unsigned long long>(static_cast<unsigned short>(value)));
        }
    } else if (isSigned) {
        putNumber(out, fmt, static_cast<long long>(value));
    } else {
        putNumber(out, fmt, static_cast<unsigned long long>(static_cast<unsigned int>(value)));
    }
}

// A float argument arrives as a double, so l makes no difference here; only L changes the type
// read.
void putFloat(std::u16string& out, const Conversion& field, char conversion, Args& args)
{
    if (field.size == Size::LongDouble) {
        putNumber(out, numberFormat(field, "L", conversion), va_arg(args.ap, long double));
    } else {
        putNumber(out, numberFormat(field, "", conversion), va_arg(args.ap, double));
    }
}

// Prints fixed-width uppercase hex without a prefix: with 8-byte pointers 0x1A2B becomes
// 0000000000001A2B. Precision is cleared so that no digit is cut, and the zero flag so that a
// larger width pads with spaces.
void putPointer(std::u16string& out, const Conversion& field, Args& args)
{
    const void* value = va_arg(args.ap, void*);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%0*llX", static_cast<int>(2 * sizeof(void*)),
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(value)));
    Conversion text = field;
    text.precision = -1;
    text.zero = false;
    putText(out, text, std::u16string(digits, digits + 2 * sizeof(void*)));
}

void storeCount(const std::u16string& out, const Conversion& field, Args& args)
{
    void* target = va_arg(args.ap, void*);
    // The argument has been taken by now, so even a null target keeps the cursor in step.
    if (!target) {
        return;
    }
    // Counts the UTF-16 units written so far. The size prefix must match the target's type, as it
    // sets how many bytes are stored.
    const auto count = static_cast<long long>(out.size());
    if (field.size == Size::Short) {
        *static_cast<short*>(target) = static_cast<short>(count);
    } else if (field.size == Size::Wide64) {
        *static_cast<long long*>(target) = count;
    } else {
        *static_cast<int*>(target) = static_cast<int>(count);
    }
}

bool isDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

// Without digits the result is 0, which gives "%.f" a precision of 0. Clamping at each step keeps
// value * 10 within long long and ends "99999999999" at 2147483647.
int readNumber(const char16_t*& p)
{
    long long value = 0;
    while (isDigit(*p)) {
        value = std::min<long long>(value * 10 + (*p - u'0'), INT_MAX);
        ++p;
    }
    return static_cast<int>(value);
}

// Reads flags, width, precision and size; p is left on the conversion unit.
Conversion readSpec(const char16_t*& p, Args& args)
{
    Conversion field;
    // Flags may repeat and come in any order. A 0 is a flag only before the width starts: "%010d"
    // sets zero, then reads width 10.
    for (;; ++p) {
        if (*p == u'-') {
            field.left = true;
        } else if (*p == u'+') {
            field.plus = true;
        } else if (*p == u' ') {
            field.space = true;
        } else if (*p == u'#') {
            field.alt = true;
        } else if (*p == u'0') {
            field.zero = true;
        } else {
            break;
        }
    }
    if (*p == u'*') {
        ++p;
        // A width argument is taken before the precision argument and the value, so this order
        // must stay.
        const int width = va_arg(args.ap, int);
        if (width < 0) {
            field.left = true;
            // Negating INT_MIN would overflow an int.
            field.width = width == INT_MIN ? INT_MAX : -width;
        } else {
            field.width = width;
        }
    } else {
        field.width = readNumber(p);
    }
    if (*p == u'.') {
        ++p;
        if (*p == u'*') {
            ++p;
            const int precision = va_arg(args.ap, int);
            // A negative precision argument counts as none given.
            field.precision = precision < 0 ? -1 : precision;
        } else {
            field.precision = readNumber(p);
        }
    }
    if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
        field.size = Size::Wide64;
        p += 3;
    } else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') {
        p += 3;
    } else if (p[0] == u'I') {
        field.size = sizeof(void*) == 8 ? Size::Wide64 : Size::Default;
        ++p;
    } else if (p[0] == u'l' && p[1] == u'l') {
        field.size = Size::Wide64;
        p += 2;
    } else if (p[0] == u'l' || p[0] == u'w') {
        field.size = Size::Long;
        field.forceWide = true;
        ++p;
    } else if (p[0] == u'h') {
        field.size = Size::Short;
        field.forceNarrow = true;
        ++p;
        if (p[0] == u'h') {
            ++p;
        }
    } else if (p[0] == u'L') {
        field.size = Size::LongDouble;
        ++p;
    } else if (p[0] == u'z' || p[0] == u't' || p[0] == u'j') {
        field.size = Size::Wide64;
        ++p;
    }
    return field;
}

// Whether a text conversion takes UTF-16: h and l decide, else the format's default.
bool isWide(const Conversion& field, bool narrowByDefault)
{
    // By default %s and %ls take UTF-16 and %hs takes 8-bit text; with narrowByDefault %s and %hs
    // take 8-bit text and %ls UTF-16. S and C are passed the opposite default of s and c.
    return narrowByDefault ? field.forceWide : !field.forceNarrow;
}

} // namespace

std::u16string formatText(const char16_t* format, va_list list, bool narrowText)
{
    std::u16string out;
    if (!format) {
        return out;
    }
    Args args;
    // Reading from a copy leaves the caller's list where it was. The copy needs the va_end below,
    // so the loop must not return early.
    va_copy(args.ap, list);
    for (const char16_t* p = format; *p;) {
        if (*p != u'%') {
            out.push_back(*p++);
            continue;
        }
        // Kept so that an unknown specification can be copied out from its percent sign on.
        const char16_t* start = p++;
        if (*p == u'%') {
            out.push_back(u'%');
            ++p;
            continue;
        }
        const Conversion field = readSpec(p, args);
        const char16_t conversion = *p;
        switch (conversion) {
        case u's':
            putString(out, field, isWide(field, narrowText), args);
            break;
        case u'S':
            putString(out, field, isWide(field, !narrowText), args);
            break;
        case u'c':
            putChar(out, field, isWide(field, narrowText), args);
            break;
        case u'C':
            putChar(out, field, isWide(field, !narrowText), args);
            break;
        case u'd':
        case u'i':
        case u'u':
        case u'o':
        case u'x':
        case u'X':
            putInteger(out, field, static_cast<char>(conversion), args);
            break;
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            putFloat(out, field, static_cast<char>(conversion), args);
            break;
        case u'p':
            putPointer(out, field, args);
            break;
        case u'n':
            storeCount(out, field, args);
            break;
        default:
            // Not a conversion: keep the text as written, taking no argument.
            out.append(start, conversion ? p + 1 : p);
            // The format ended inside a specification, as in "abc%5". p is on the terminator, and
            // the step below would carry it past the end of the format.
            if (!conversion) {
                continue;
            }
            break;
        }
        ++p;
    }
    va_end(args.ap);
    return out;
}

} // namespace basalt::detail
