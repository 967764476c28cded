// Byte-level pieces shared by the package writer and reader. Internal to BasaltU.
#pragma once

#include "compat/win/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace basalt::package {

// Package bytes are little-endian whatever the host order.
inline DWORD readU32(const unsigned char* p)
{
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

inline char16_t readUnit(const unsigned char* p)
{
    return char16_t(p[0] | p[1] << 8);
}

inline void writeU32(unsigned char* p, DWORD value)
{
    p[0] = BYTE(value);
    p[1] = BYTE(value >> 8);
    p[2] = BYTE(value >> 16);
    p[3] = BYTE(value >> 24);
}

// Units before the 0 unit. Inline: packages measure every name and text,
// and a call into another library per text is a good part of writing one.
inline std::size_t unitsOf(const char16_t* text)
{
    if (!text)
        return 0;
    // Four units a round: one test and branch per unit instead of a counted
    // loop. Never reads past the 0 unit.
    std::size_t n = 0;
    for (;; n += 4) {
        if (!text[n])
            return n;
        if (!text[n + 1])
            return n + 1;
        if (!text[n + 2])
            return n + 2;
        if (!text[n + 3])
            return n + 3;
    }
}

// Item length L = 10 + 2·n + D: length field, name and its 0 unit, data length field.
constexpr std::size_t kItemOverhead = 10;
constexpr DWORD kPageSize = 4096;

constexpr char16_t kEnableTemplateName[] = u"@pKgbLK@EnableTemplate@";
constexpr char16_t kTempFilePrefix[] = u"@pKgbLK@teMpfILe@";
// The temp-file item name, with its 0 unit, had to fit a buffer of this many units.
constexpr std::size_t kMaxTempItemName = 260;
constexpr const char* kTempFileFilePrefix = "TMx";

// "@pKgbLK@teMpfILe@<name>@" into item (its buffer reused); false and
// empty when it would not fit.
inline bool tempItemNameInto(const char16_t* name, std::u16string& item)
{
    item.assign(kTempFilePrefix);
    while (*name)
        item.push_back(*name++);
    item.push_back(u'@');
    if (item.size() + 1 > kMaxTempItemName) {
        item.clear();
        return false;
    }
    return true;
}

// The same as a new text, empty when it would not fit.
inline std::u16string tempItemName(const char16_t* name)
{
    std::u16string item;
    tempItemNameInto(name, item);
    return item;
}

} // namespace basalt::package
