// The suite's settings store: a registry profile under one root key and base
// path, where a section is a subkey path below the base and a value is a named
// value of that subkey. The key of the section used last stays open between
// calls and is checked (flushed) on each reuse, so writes of other processes
// are seen. One thread at a time per object.
#pragma once

#include "basaltu_export.h"
#include "compat/win/Registry.h"
#include "compat/win/WinTypes.h"
#include "sdk/CxString.h"

#include <vector>

#include "sdk/CxStringFwd.h"

class BASALTU_EXPORT CxRegSDK
{
public:
    CxRegSDK(HKEY root, const char16_t* basePath);
    // A copy has the same root and base path and opens its own key when used.
    CxRegSDK(const CxRegSDK& other);
    CxRegSDK& operator=(const CxRegSDK& other);
    virtual ~CxRegSDK();

    void SetCurrentRoot(const char16_t* basePath);
    int IsSessionExist(const char16_t* section);

    int GetProfileIntW(const char16_t* section, const char16_t* value, int defaultValue);
    // 1 when the value was read into *out, 0 when *out got the default.
    int GetProfileIntW(const char16_t* section, const char16_t* value, int defaultValue, int* out);
    CxString GetProfileStringW(const char16_t* section, const char16_t* value, const char16_t* defaultValue);
    DWORD GetProfileStringW(
        const char16_t* section, const char16_t* value, const char16_t* defaultValue, char16_t* buffer, DWORD size);
    DWORD GetProfileBinary(const char16_t* section, const char16_t* value, const unsigned char* defaultValue,
        unsigned char* out, DWORD size);
    // Byte size of a REG_MULTI_SZ value; data, when given, must hold that many.
    DWORD GetProfileMultiString(const char16_t* section, const char16_t* value, unsigned char* data);
    int GetProfileMultiString(const char16_t* section, const char16_t* value, CxStringList& list);
    int GetProfileGroup(
        const char16_t* section, const char16_t* group, const char16_t* defaultValue, CxStringList& list);
    int GetProfileGroup(const char16_t* section, const char16_t* group, const char16_t* defaultValue, char16_t** array,
        DWORD count, DWORD size);

    int WriteProfileInt(const char16_t* section, const char16_t* value, int number);
    int WriteProfileStringW(const char16_t* section, const char16_t* value, const char16_t* text);
    int WriteProfileBinary(const char16_t* section, const char16_t* value, const unsigned char* data, DWORD size);
    int WriteProfileMultiString(const char16_t* section, const char16_t* value, const unsigned char* data, int size);
    int WriteProfileMultiString(const char16_t* section, const char16_t* value, CxStringList& list);
    int WriteProfileGroup(const char16_t* section, const char16_t* group, CxStringList& list);
    int WriteProfileGroup(const char16_t* section, const char16_t* group, const char16_t** texts, DWORD count);

    // With a value name deletes that value; without, the section's key and
    // everything below it (never the root itself).
    int RemoveSessionKey(const char16_t* section, const char16_t* value);
    int GetSubkeyNames(const char16_t* section, CxStringList& list);

protected:
    HKEY _ChangeSession(const char16_t* section, int create, DWORD access);
    void _CloseSession();

private:
    // Reads a value whole; false when the section or value is missing.
    bool readValue(const char16_t* section, const char16_t* value, DWORD& type, std::vector<unsigned char>& bytes);
    int writeValue(const char16_t* section, const char16_t* value, DWORD type, const unsigned char* data, DWORD size);
    int writeGroup(const char16_t* section, const char16_t* group, const char16_t* const* texts, DWORD count);

    HKEY m_hRoot = nullptr;
    CxString m_strBasePath;
    CxString m_strOpenPath;
    CxString m_strOpenSection;
    DWORD m_dwOpenAccess = 0;
    HKEY m_hOpenKey = nullptr;
    DWORD m_dwMaxSubkeyName = 0;
    [[maybe_unused]] DWORD m_dwReserved = 0;
};

// Opens subkey of parent (always asking for full rights), or creates it with
// access when create is set; parent itself for a null or empty subkey.
BASALTU_EXPORT HKEY OpenRegHKey(HKEY parent, const char16_t* subkey, int create, DWORD access);
// Flushes and closes; 1 when closing succeeded.
BASALTU_EXPORT int CloseRegHKey(HKEY key);
