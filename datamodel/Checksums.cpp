#include "datamodel/Checksums.h"

#include "compat/win/TextCodec.h"

#include <array>

namespace {

constexpr std::array<DWORD, 256> makeCrc32Table()
{
    std::array<DWORD, 256> table{};
    for (DWORD i = 0; i < 256; ++i) {
        DWORD c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<DWORD, 256> kCrc32Table = makeCrc32Table();

} // namespace

unsigned short ComputeFCS(const unsigned char* data, unsigned int length)
{
    if (!data || !length)
        return 0;
    unsigned short fcs = 0xFFFF;
    for (unsigned int i = 0; i < length; ++i) {
        fcs ^= data[i];
        for (int k = 0; k < 8; ++k)
            fcs = (fcs & 1) ? static_cast<unsigned short>((fcs >> 1) ^ 0x8408) : static_cast<unsigned short>(fcs >> 1);
    }
    return static_cast<unsigned short>(~fcs);
}

DWORD UpdateCRC32(DWORD crc, const void* data, unsigned int length)
{
    if (!data || !length)
        return crc;
    const auto* p = static_cast<const unsigned char*>(data);
    DWORD c = ~crc;
    for (unsigned int i = 0; i < length; ++i)
        c = kCrc32Table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

DWORD ComputeCRC32(const void* data, unsigned int length)
{
    return UpdateCRC32(0, data, length);
}

DWORD ComputeTextCRC32(const char16_t* text)
{
    const std::size_t units = compat::utf16Length(text);
    DWORD crc = 0;
    // Byte by byte, so the result is the same on any host order.
    for (std::size_t i = 0; i < units; ++i) {
        const unsigned char bytes[2] = {static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i] >> 8)};
        crc = UpdateCRC32(crc, bytes, 2);
    }
    return crc;
}
