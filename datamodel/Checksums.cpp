/*
 * Computes a 16-bit frame check, a CRC-32 that can be continued over several buffers, and a
 * weighted sum over a calendar record. The CRC functions all pass through UpdateCRC32. The event
 * sum reads numbers from the raw record by byte offset and texts by member, so moving a field in
 * CCalendarInfoRaw changes the result.
 */
#include "datamodel/Checksums.h"

#include "compat/win/TextCodec.h"
#include "datamodel/CCalendarInfo.h"

#include <cstring>

#include <zlib.h>

unsigned short ComputeFCS(const unsigned char* data, unsigned int length)
{
    if (!data || !length)
        return 0;
    unsigned short fcs = 0xFFFF;
    for (unsigned int i = 0; i < length; ++i) {
        // The low bit leaves first, hence the right shifts and the bit-reversed polynomial 0x8408.
        fcs ^= data[i];
        for (int k = 0; k < 8; ++k)
            fcs = (fcs & 1) ? static_cast<unsigned short>((fcs >> 1) ^ 0x8408) : static_cast<unsigned short>(fcs >> 1);
    }
    return static_cast<unsigned short>(~fcs);
}

DWORD UpdateCRC32(DWORD crc, const void* data, unsigned int length)
{
    // Handing zlib a null buffer would return its start value and lose the running crc, so the old
    // value is returned here.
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

namespace {

// The record is read by its byte offsets: the sum is defined on the image.
struct EventImage
{
    const unsigned char* bytes;

    DWORD d(std::size_t at) const
    {
        DWORD value;
        // Copied rather than dereferenced, so the offset needs no alignment.
        std::memcpy(&value, bytes + at, sizeof value);
        return value;
    }
    DWORD b(std::size_t at) const { return bytes[at]; }
    // Two bytes added with 8-bit wrap.
    DWORD b2(std::size_t first, std::size_t second) const { return (b(first) + b(second)) & 0xFF; }
};

// Stops at the 0 unit or after room units, so a full array needs no terminator. "AB" with weight 3
// gives (65 + 66) * 3 = 393.
DWORD weightedUnits(const char16_t* text, std::size_t room, DWORD weight)
{
    DWORD sum = 0;
    for (std::size_t i = 0; i < room && text[i]; ++i)
        sum += DWORD{text[i]} * weight;
    return sum;
}

} // namespace

DWORD CalendarEventChecksum(const CCalendarInfoRaw& raw, const char16_t* recurRule)
{
    const EventImage e{reinterpret_cast<const unsigned char*>(&raw)};
    // Single bytes fill the upper three places and a whole word is ORed over them. With byte 32 =
    // 10, pair sums 5 and 3, and word 12 = 7, t1 is 0x0A050307.
    const DWORD t1 = ((((e.b(32) << 8) | e.b2(24, 28)) << 8 | e.b2(16, 20)) << 8) | e.d(12);
    const DWORD t2 = (((e.b2(48, 52) << 8 | e.b2(40, 44)) << 8 | e.b(36)) << 8) | e.d(56);
    const DWORD t3 = (((e.b2(76, 80) << 8 | e.b2(68, 72)) << 8 | e.b(64)) << 8) | e.d(60);
    const DWORD t4 = (((e.b2(100, 104) << 8 | e.b(96)) << 8 | e.b(92)) << 8) | (e.d(84) + e.d(88));
    const DWORD t5 = (((e.b2(136, 140) << 8 | e.b(132)) << 8 | e.b(128)) << 8) | (e.d(120) + e.d(124));
    const DWORD t6 = ((e.b(8) << 8 | e.b(4)) << 8) | e.d(0);
    DWORD sum = t1 + t2 + t3 + t4 + t5 + t6 + e.d(51900) + e.d(160) + e.d(156) + e.d(152) + e.d(144) + e.d(116)
        + e.d(112) + e.d(108);
    sum += weightedUnits(raw.m_szSubject, CCalendarInfoRaw::kLongTextUnits, 3);
    sum += weightedUnits(raw.m_szDescription, CCalendarInfoRaw::kLongTextUnits, 5);
    sum += weightedUnits(raw.m_szText3, CCalendarInfoRaw::kLongTextUnits, 7);
    sum += weightedUnits(raw.m_szText4, CCalendarInfoRaw::kLongTextUnits, 11);
    sum += weightedUnits(raw.m_szLocation, CCalendarInfoRaw::kShortTextUnits, 13);
    sum += weightedUnits(raw.m_szCategories, CCalendarInfoRaw::kCategoryUnits, 17);
    // A null rule adds nothing, the same as an empty one.
    if (recurRule)
        sum += weightedUnits(recurRule, compat::utf16Length(recurRule), 19);
    return sum;
}

DWORD CalendarEventChecksum(const CCalendarInfo& event)
{
    return CalendarEventChecksum(event, event.m_sRecurRule);
}
