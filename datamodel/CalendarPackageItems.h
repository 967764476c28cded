// Reading and writing the items that the calendar records pack: texts as
// UTF-16LE with their 0 unit, numbers as 4 bytes little-endian. Readers take
// the first item of a name and never read past its data length.
#pragma once

#include "compat/win/WinTypes.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxString.h"

namespace sundrix::calendar {

// A null prefix counts as the empty text.
CxString itemKey(const char16_t* prefix, const char16_t* suffix);

bool addText(CPackageBlk& package, const CxString& key, const CxString& text);
bool addDword(CPackageBlk& package, const CxString& key, DWORD value);

// The text up to its first 0 unit or the item's end; false when absent.
bool readText(CUnpackageBlk& package, const CxString& key, CxString& out);
// The item's first 4 bytes; false when absent or shorter.
bool readDword(CUnpackageBlk& package, const CxString& key, DWORD& out);

// The most items a package of this size can hold: a bound for any element
// count read from it, so a damaged count cannot make a caller build
// billions of records.
int maxItemsIn(const CUnpackageBlk& package);

} // namespace sundrix::calendar
