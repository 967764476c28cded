/*
 * Decodes package items byte by byte, so neither alignment nor the host's byte order matters, and
 * caps element counts before list code allocates for them.
 */
#include "datamodel/RecordItems.h"

#include <string>

namespace sundrix::items {

bool readNumber(CUnpackageBlk& package, const CxString& key, DWORD& value)
{
    void* data = nullptr;
    DWORD length = 0;
    // Writers always write 4 bytes; a shorter item is damage and reads as absent.
    if (!package.GetData(static_cast<const char16_t*>(key), data, length) || length < 4)
        return false;
    const auto* p = static_cast<const unsigned char*>(data);
    value = DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
    return true;
}

bool readText(CUnpackageBlk& package, const CxString& key, CxString& text)
{
    void* data = nullptr;
    DWORD length = 0;
    if (!package.GetData(static_cast<const char16_t*>(key), data, length))
        return false;
    const auto* p = static_cast<const unsigned char*>(data);
    std::u16string units;
    // The test needs two whole bytes, so a trailing odd byte is ignored: length 5 reads units at 0
    // and 2.
    for (DWORD at = 0; at + 1 < length; at += 2) {
        const char16_t unit = char16_t(p[at] | p[at + 1] << 8);
        if (!unit)
            break;
        units.push_back(unit);
    }
    text = units.c_str();
    return true;
}

int boundedCount(const CUnpackageBlk& package, long long count, std::size_t minBytes)
{
    if (count <= 0)
        return 0;
    // The division rounds down: 100 bytes at 24 per element hold 4, so a count of 1000 becomes 4.
    // A minBytes of 0 allows no elements.
    const long long room = minBytes ? static_cast<long long>(package.GetPackageSize() / minBytes) : 0;
    return static_cast<int>(count < room ? count : room);
}

} // namespace sundrix::items
