// The checksums of the data model: the 16-bit frame check sequence that the
// synchronisations and the backup use to derive names from texts, the CRC-32
// behind the contact checksums, and the phone event checksum that the
// calendar synchronisation stores and the restore compares. Pure functions;
// any thread.
#pragma once

#include "sundrix_export.h"

#include "compat/win/WinTypes.h"

class CCalendarInfo;
class CCalendarInfoRaw;

// CRC-16/X.25 of RFC 1662; "123456789" gives 0x906E, an empty buffer 0x0000.
SUNDRIX_EXPORT unsigned short ComputeFCS(const unsigned char* data, unsigned int length);

// The CRC-32 of zlib, PNG and Ethernet; a null buffer or length 0 gives 0.
SUNDRIX_EXPORT DWORD ComputeCRC32(const void* data, unsigned int length);
// Continues a CRC-32 over more bytes; start from 0.
SUNDRIX_EXPORT DWORD UpdateCRC32(DWORD crc, const void* data, unsigned int length);
// A text checksummed as its UTF-16LE bytes without the 0 unit.
SUNDRIX_EXPORT DWORD ComputeTextCRC32(const char16_t* text);

// The phone side's event checksum: a wrapping 32-bit sum of date terms and
// numeric words of the raw record and of its texts' UTF-16 units weighted 3,
// 5, 7, 11, 13, 17 and, for the recurrence rule, 19. Equal content gives an
// equal value; the mapping files keep these values, so the sum is fixed bit
// for bit.
SUNDRIX_EXPORT DWORD CalendarEventChecksum(const CCalendarInfoRaw& raw, const char16_t* recurRule);
SUNDRIX_EXPORT DWORD CalendarEventChecksum(const CCalendarInfo& event);
