/*
 * Reads numbers and texts from a package by key, and limits how far the unpacking of nested trees
 * can go. The number readers share one little-endian decoder and leave the caller's value alone
 * when the entry is missing or too short. TreeUnpackLevel objects count the nesting on the current
 * thread; the outermost one sets a budget from the package size, from which entries are then paid.
 */
#include "datamodel/MediaPackage.h"

#include <cstdint>
#include <string>

namespace sundrix::media {

namespace {

struct TreeUnpackState
{
    int depth = 0;
    DWORD budget = 0;
    bool cut = false;
};

// One state per thread, so trees unpacked on different threads do not disturb each other. Levels
// nested on one thread share it, even if they belong to different packages.
thread_local TreeUnpackState t_tree;

bool readU32(CUnpackageBlk& package, const CxString& key, DWORD& value)
{
    void* data = nullptr;
    DWORD length = 0;
    if (!package.GetData(key, data, length) || length < 4)
        return false;
    // Put together byte by byte, so neither alignment nor the host's byte order matters: 01 02 00
    // 00 gives 0x201.
    const auto* b = static_cast<const unsigned char*>(data);
    value = DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24;
    return true;
}

} // namespace

bool readDword(CUnpackageBlk& package, const CxString& key, DWORD& value)
{
    return readU32(package, key, value);
}

bool readInt(CUnpackageBlk& package, const CxString& key, int& value)
{
    DWORD raw = 0;
    if (!readU32(package, key, raw))
        return false;
    value = static_cast<int>(raw);
    return true;
}

bool readLong(CUnpackageBlk& package, const CxString& key, LONG& value)
{
    DWORD raw = 0;
    if (!readU32(package, key, raw))
        return false;
    value = static_cast<LONG>(raw);
    return true;
}

bool readText(CUnpackageBlk& package, const CxString& key, CxString& value)
{
    void* data = nullptr;
    DWORD length = 0;
    if (!package.GetData(key, data, length))
        return false;
    // The package's bytes may be unaligned and need not hold a 0 unit.
    const auto* b = static_cast<const unsigned char*>(data);
    std::u16string text;
    // Stops at the first 0 unit or at the end of the data; an odd last byte is ignored.
    for (DWORD i = 0; i + 1 < length; i += 2) {
        const auto unit = static_cast<char16_t>(b[i] | b[i + 1] << 8);
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    value = text.c_str();
    return true;
}

CxString indexedPrefix(const CxString& prefix, const char16_t* format, int index)
{
    CxString part;
    part.Format(format, index);
    return prefix + part;
}

TreeUnpackLevel::TreeUnpackLevel(const CUnpackageBlk& package)
{
    // Only the outermost level starts afresh. Inner levels keep the remaining budget and the cut
    // mark, so a cut deep in the tree is still seen by complete() further out.
    if (t_tree.depth == 0) {
        t_tree.budget = package.GetPackageSize();
        t_tree.cut = false;
    }
    ++t_tree.depth;
}

TreeUnpackLevel::~TreeUnpackLevel()
{
    --t_tree.depth;
}

bool TreeUnpackLevel::mayNest()
{
    if (t_tree.depth < kMaxTreeDepth)
        return true;
    t_tree.cut = true;
    return false;
}

bool TreeUnpackLevel::takeEntry(const CxString& prefix)
{
    // An entry is charged its smallest size plus two bytes per prefix character, so a 10-character
    // prefix adds 20. The 64-bit sum cannot wrap round to a small cost.
    const auto cost = static_cast<std::uint64_t>(kSmallestEntryBytes) + 2u * static_cast<unsigned>(prefix.GetLength());
    if (cost > t_tree.budget) {
        t_tree.budget = 0;
        t_tree.cut = true;
        return false;
    }
    t_tree.budget -= static_cast<DWORD>(cost);
    return true;
}

bool TreeUnpackLevel::complete() const
{
    return !t_tree.cut;
}

} // namespace sundrix::media
