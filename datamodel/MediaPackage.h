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
// Every entry a writer packs brings at least one item this large (its
// sub-prefix "Dir[0]:" plus the shortest key, a value and the item header),
// so a package of S bytes cannot describe more than S / this many entries.
constexpr DWORD kSmallestEntryBytes = 40;

// A 4-byte little-endian value; false when absent or shorter.
bool readDword(CUnpackageBlk& package, const CxString& key, DWORD& value);
bool readInt(CUnpackageBlk& package, const CxString& key, int& value);
bool readLong(CUnpackageBlk& package, const CxString& key, LONG& value);
// UTF-16LE text of at most the item's byte count, up to its first 0 unit.
bool readText(CUnpackageBlk& package, const CxString& key, CxString& value);

// prefix followed by format made with index ("Dir[%d]:", "File[%d]:").
CxString indexedPrefix(const CxString& prefix, const char16_t* format, int index);

// One folder level of a tree being unpacked on this thread. The outermost
// level sets an entry budget from the package's size; nested levels share it.
class TreeUnpackLevel
{
public:
    explicit TreeUnpackLevel(const CUnpackageBlk& package);
    ~TreeUnpackLevel();
    TreeUnpackLevel(const TreeUnpackLevel&) = delete;
    TreeUnpackLevel& operator=(const TreeUnpackLevel&) = delete;

    // Whether a sub-folder of this level may still be unpacked.
    bool mayNest();
    // Takes one entry from the budget; false (and noted) once it is spent.
    bool takeEntry();
    // False once anything of the package was left out.
    bool complete() const;
};

} // namespace sundrix::media
