/*
 * Reads and writes single members of command packages by key. BlockKeys builds the key, and each
 * reader fetches the item by it, changing the output only once the item has passed its checks.
 * ReadItemU32 and the header's word templates rest on the byte functions here.
 */
#include "engine/PimBlockItems.h"

#include <cstring>

namespace engine {

CxString BlockKeys::operator()(const char16_t* member) const
{
    CxString k(m_class);
    k += u"::";
    k += member;
    return k;
}

bool ReadItemU32(CUnpackageBlk& package, const CxString& key, std::uint32_t& value)
{
    std::uint8_t bytes[4];
    if (!ReadItemBytes(package, key, bytes, 4))
        return false;
    // Bytes 78 56 34 12 give 0x12345678; each is widened first so that the shift by 24 stays
    // unsigned.
    value = std::uint32_t(bytes[0]) | (std::uint32_t(bytes[1]) << 8) | (std::uint32_t(bytes[2]) << 16)
        | (std::uint32_t(bytes[3]) << 24);
    return true;
}

bool ReadItemText(CUnpackageBlk& package, const CxString& key, std::u16string& text)
{
    void* data = nullptr;
    DWORD length = 0;
    if (!package.GetData(key, data, length))
        return false;
    // Copied unit by unit: the item need not be aligned for char16_t.
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::u16string read;
    // length counts bytes, and an odd last byte is dropped: 5 bytes give at most two units.
    for (DWORD i = 0; i + 1 < length; i += 2) {
        const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0)
            break;
        read += unit;
    }
    text = std::move(read);
    return true;
}

bool ReadItemBytes(CUnpackageBlk& package, const CxString& key, std::uint8_t* out, std::size_t size)
{
    void* data = nullptr;
    DWORD length = 0;
    if (!package.GetData(key, data, length) || length != size)
        return false;
    std::memcpy(out, data, size);
    return true;
}

void AddItemBytes(CPackageBlk& package, const CxString& key, const std::uint8_t* data, std::size_t size)
{
    package.Add(key, data, static_cast<DWORD>(size));
}

} // namespace engine
