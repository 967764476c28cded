// Small readers and writers of package items shared by the record classes:
// 4-byte little-endian numbers and UTF-16LE texts with their 0 unit. Readers
// treat an item that is too short or has no room for what it claims as
// absent, so a damaged package never reads past its own bytes. Internal to
// Sundrix; any thread, one package at a time.
#pragma once

#include "compat/win/WinTypes.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxString.h"

#include <cstddef>

namespace sundrix::items {

// A text item adds its 0 unit; a null text is written as the single 0 unit.
inline void addText(CPackageBlk& package, const CxString& key, const char16_t* text)
{
    package.Add(static_cast<const char16_t*>(key), text ? text : u"");
}

inline void addNumber(CPackageBlk& package, const CxString& key, DWORD value)
{
    // The unsigned int overload writes exactly 4 bytes.
    package.Add(static_cast<const char16_t*>(key), static_cast<unsigned int>(value));
}

// The item's first 4 bytes; false when the item is absent or shorter.
bool readNumber(CUnpackageBlk& package, const CxString& key, DWORD& value);

// The item's UTF-16 text up to its first 0 unit or the item's end; false
// when the item is absent.
bool readText(CUnpackageBlk& package, const CxString& key, CxString& text);

// The smallest number of bytes one item under key can take in a package:
// its length field, name, 0 unit, data length field and at least 2 data bytes.
inline std::size_t minItemBytes(const CxString& key)
{
    return 10 + 2 * std::size_t(key.GetLength()) + 2;
}

// How many list elements a count read from a package may ask for: a list
// writer puts at least one item of minBytes per element into the package, so
// a larger count is a lie and is cut to what the package can hold.
int boundedCount(const CUnpackageBlk& package, long long count, std::size_t minBytes);

} // namespace sundrix::items
