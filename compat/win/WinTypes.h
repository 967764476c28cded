// Fixed-width stand-ins for the Win32 scalar types the suite's interfaces
// name. On Linux `long` is 64-bit, so 32-bit wire and record fields use these.
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using BOOL = int;
using WCHAR = char16_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using INT64 = std::int64_t;
using UINT64 = std::uint64_t;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
