// Package reading shared by the media and audio records, and the limits that
// keep a damaged or hostile package from driving a tree's unpacking. Internal
// to Sundrix.
#pragma once

#include "compat/win/WinTypes.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxString.h"

namespace sundrix::media {

// Deepest folder nesting taken from a package; deeper folders are left out,
// so a hostile package cannot exhaust the stack of the recursive readers,
// copies, destructors and path walks.
constexpr int kMaxTreeDepth = 256;
// Every entry a package describes has at least one item of its own: the
// entry's prefix ("Dir[0]:" and up) plus a key of 6 units or more, the item's
// header, its 0 unit and a value, at least this many bytes beyond the
// prefix's. So a package of S bytes cannot describe entries whose costs (this
// plus twice the prefix's length) add up to more than S.
constexpr DWORD kSmallestEntryBytes = 22;

// A 4-byte little-endian value; false when absent or shorter.
bool readDword(CUnpackageBlk& package, const CxString& key, DWORD& value);
bool readInt(CUnpackageBlk& package, const CxString& key, int& value);
bool readLong(CUnpackageBlk& package, const CxString& key, LONG& value);
// UTF-16LE text of at most the item's byte count, up to its first 0 unit.
bool readText(CUnpackageBlk& package, const CxString& key, CxString& value);

// prefix followed by format made with index ("Dir[%d]:", "File[%d]:").
CxString indexedPrefix(const CxString& prefix, const char16_t* format, int index);

// One folder level of a tree being unpacked on this thread. The outermost
// level sets a byte budget from the package's size; nested levels share it,
// so the whole tree, however nested, is held to what the package can hold.
class TreeUnpackLevel
{
public:
    explicit TreeUnpackLevel(const CUnpackageBlk& package);
    ~TreeUnpackLevel();
    TreeUnpackLevel(const TreeUnpackLevel&) = delete;
    TreeUnpackLevel& operator=(const TreeUnpackLevel&) = delete;

    // Whether a sub-folder of this level may still be unpacked.
    bool mayNest();
    // Takes one entry under prefix from the budget; false (and noted) once
    // the budget cannot pay for it.
    bool takeEntry(const CxString& prefix);
    // False once anything of the package was left out.
    bool complete() const;
};

} // namespace sundrix::media
