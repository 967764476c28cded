// Contact field type codes: the phone agent's contact data kinds, shared by
// the engine and every module. The byte above the low byte names the kind
// (0x0B phone numbers, 0x08 e-mail, …). Pure functions; any thread.
#pragma once

#include "sundrix_export.h"

#include "compat/win/WinTypes.h"

using CINFO_TYPE = DWORD;

namespace cinfo {

constexpr CINFO_TYPE kFullName = 0x0700;
constexpr CINFO_TYPE kNote = 0x0A00;
constexpr CINFO_TYPE kMobile = 0x0B03;
constexpr CINFO_TYPE kPicture = 0xFE50;
constexpr CINFO_TYPE kAccountHandle = 0x0D04;

constexpr int kKindEmail = 0x08;
constexpr int kKindAddress = 0x09;
constexpr int kKindPhone = 0x0B;

constexpr int kindOf(CINFO_TYPE type)
{
    return int((type >> 8) & 0xFF);
}

} // namespace cinfo

// The list's type code at index (0 to 161); 0 outside it.
SUNDRIX_EXPORT CINFO_TYPE Type0ToInfoType(int index);
// The index of a type code in the list; -1 for a code outside it.
SUNDRIX_EXPORT int InfoTypeToType0(CINFO_TYPE type);
