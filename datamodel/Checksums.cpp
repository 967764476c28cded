#include "datamodel/Checksums.h"

#include "compat/win/TextCodec.h"

#include <zlib.h>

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
    return static_cast<DWORD>(::crc32(crc, static_cast<const Bytef*>(data), length));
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
