// The registry store: HKEY_CURRENT_USER kept in one SQLite database per user
// (configFolder(), mode 0600), behind a thin API shaped like the Win32 calls.
// Keys are case-insensitive and keep the case they were made with; values are
// typed byte blocks. Every call is one transaction, so each write is atomic and
// the next read in any process sees it. Any thread; handles may be shared
// between threads but are closed once.
#pragma once

#include "compat/win/WinTypes.h"
#include "verdigowin_export.h"

#include <cstdint>
#include <filesystem>

namespace compat {
struct RegKey;
}

using HKEY = compat::RegKey*;
using REGSAM = DWORD;
using PHKEY = HKEY*;

// The one predefined root; a sentinel, never dereferenced.
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))

#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0
#endif
#ifndef ERROR_FILE_NOT_FOUND
#define ERROR_FILE_NOT_FOUND 2
#endif
#ifndef ERROR_ACCESS_DENIED
#define ERROR_ACCESS_DENIED 5
#endif
#ifndef ERROR_INVALID_HANDLE
#define ERROR_INVALID_HANDLE 6
#endif
#ifndef ERROR_OUTOFMEMORY
#define ERROR_OUTOFMEMORY 14
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87
#endif
#ifndef ERROR_BAD_PATHNAME
#define ERROR_BAD_PATHNAME 161
#endif
#ifndef ERROR_BUSY
#define ERROR_BUSY 170
#endif
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234
#endif
#ifndef ERROR_NO_MORE_ITEMS
#define ERROR_NO_MORE_ITEMS 259
#endif
#ifndef ERROR_CANTREAD
#define ERROR_CANTREAD 1012
#endif
#ifndef ERROR_CANTWRITE
#define ERROR_CANTWRITE 1013
#endif
#ifndef ERROR_REGISTRY_CORRUPT
#define ERROR_REGISTRY_CORRUPT 1015
#endif
#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018
#endif

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

#define REG_OPTION_NON_VOLATILE 0u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

namespace compat {

// Longest key name component and value name, in UTF-16 units, as on Windows.
inline constexpr DWORD kRegMaxKeyName = 255;
inline constexpr DWORD kRegMaxValueName = 16383;

// Paths are backslash-separated; a leading or doubled backslash is
// ERROR_BAD_PATHNAME. A null or empty subKey opens a new handle to parent.
VERDIGOWIN_EXPORT LONG RegOpenKeyEx(HKEY parent, const char16_t* subKey, DWORD options, REGSAM access, PHKEY result);
VERDIGOWIN_EXPORT LONG RegCreateKeyEx(HKEY parent, const char16_t* subKey, DWORD reserved, char16_t* keyClass,
    DWORD options, REGSAM access, const void* security, PHKEY result, DWORD* disposition);
VERDIGOWIN_EXPORT LONG RegCloseKey(HKEY key);
// Writes are committed when made; this checks that the key still exists
// (ERROR_KEY_DELETED when any process deleted it).
VERDIGOWIN_EXPORT LONG RegFlushKey(HKEY key);

// A null or empty name is the key's default value. Types are kept as given.
VERDIGOWIN_EXPORT LONG RegSetValueEx(
    HKEY key, const char16_t* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// Win32 rules: data null with size set reports the size; a short buffer gives
// ERROR_MORE_DATA and the size needed, with nothing copied.
VERDIGOWIN_EXPORT LONG RegQueryValueEx(
    HKEY key, const char16_t* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);

// Subkeys enumerate in case-insensitive name order, values in the order they
// were first written. nameLength is in units: buffer size in, name length out.
VERDIGOWIN_EXPORT LONG RegEnumKeyEx(HKEY key, DWORD index, char16_t* name, DWORD* nameLength, DWORD* reserved,
    char16_t* keyClass, DWORD* classLength, void* lastWriteTime);
VERDIGOWIN_EXPORT LONG RegEnumValue(HKEY key, DWORD index, char16_t* name, DWORD* nameLength, DWORD* reserved,
    DWORD* type, BYTE* data, DWORD* dataLength);
VERDIGOWIN_EXPORT LONG RegQueryInfoKey(HKEY key, char16_t* keyClass, DWORD* classLength, DWORD* reserved,
    DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
    DWORD* maxValueLength, DWORD* securityDescriptor, void* lastWriteTime);

// Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some), with its values.
VERDIGOWIN_EXPORT LONG RegDeleteKey(HKEY parent, const char16_t* subKey);
// Deletes subKey and everything below it in one step; with a null or empty
// subKey, everything below key (its values and subkeys) but not key itself.
VERDIGOWIN_EXPORT LONG RegDeleteTree(HKEY key, const char16_t* subKey);
VERDIGOWIN_EXPORT LONG RegDeleteValue(HKEY key, const char16_t* name);

// The database file of the current suite root.
VERDIGOWIN_EXPORT std::filesystem::path registryStorePath();

} // namespace compat
