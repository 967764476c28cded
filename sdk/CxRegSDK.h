// The suite's settings store: a registry profile under one root key and base
// path, where a section is a subkey path below the base and a value is a named
// value of that subkey. The key of the section used last stays open between
// calls and is checked (flushed) on each reuse, so writes of other processes
// are seen. One thread at a time per object.
//
// Written once for both character widths, as the strings are: CxRegSDKT<char16_t>
// is BasaltU's profile, CxRegSDKT<char> the 8-bit (UTF-8) one of Basalt, and
// `CxRegSDK` names the width of the library a source builds against. The
// store keeps texts as UTF-16 either way, so both widths read what the other
// wrote; the raw-byte calls hand over the stored bytes as they are.
#pragma once

#include "basaltu_export.h"
#include "compat/win/Registry.h"
#include "compat/win/WinTypes.h"
#include "sdk/CxString.h"

#include <string>
#include <type_traits>
#include <vector>

#include "sdk/CxStringFwd.h"

template<typename Ch>
class BASALTU_EXPORT CxRegSDKT
{
    static_assert(std::is_same_v<Ch, char16_t> || std::is_same_v<Ch, char>, "UTF-16 or 8-bit units");

public:
    using String = CxStringT<Ch>;
    using StringList = CxStringListT<Ch>;

    CxRegSDKT(HKEY root, const Ch* basePath);
    // A copy has the same root and base path and opens its own key when used.
    CxRegSDKT(const CxRegSDKT& other);
    CxRegSDKT& operator=(const CxRegSDKT& other);
    virtual ~CxRegSDKT();

    void SetCurrentRoot(const Ch* basePath);
    int IsSessionExist(const Ch* section);

    int GetProfileIntW(const Ch* section, const Ch* value, int defaultValue);
    // 1 when the value was read into *out, 0 when *out got the default.
    int GetProfileIntW(const Ch* section, const Ch* value, int defaultValue, int* out);
    String GetProfileStringW(const Ch* section, const Ch* value, const Ch* defaultValue);
    // The text cut to size - 1 units (in the 8-bit form at a character's
    // start) and a 0 unit; the units written with the 0.
    DWORD GetProfileStringW(const Ch* section, const Ch* value, const Ch* defaultValue, Ch* buffer, DWORD size);
    // The 8-bit form's ANSI read: the store's text as UTF-8, as GetProfileStringW.
    // A member template, so that the UTF-16 form's explicit instantiation leaves it out.
    template<typename C = Ch>
    requires std::is_same_v<C, char> String GetProfileStringA(
        const Ch* section, const Ch* value, const Ch* defaultValue)
    {
        return GetProfileStringW(section, value, defaultValue);
    }
    DWORD GetProfileBinary(
        const Ch* section, const Ch* value, const unsigned char* defaultValue, unsigned char* out, DWORD size);
    // Byte size of a REG_MULTI_SZ value; data, when given, must hold that many.
    DWORD GetProfileMultiString(const Ch* section, const Ch* value, unsigned char* data);
    int GetProfileMultiString(const Ch* section, const Ch* value, StringList& list);
    int GetProfileGroup(const Ch* section, const Ch* group, const Ch* defaultValue, StringList& list);
    int GetProfileGroup(
        const Ch* section, const Ch* group, const Ch* defaultValue, Ch** array, DWORD count, DWORD size);

    int WriteProfileInt(const Ch* section, const Ch* value, int number);
    int WriteProfileStringW(const Ch* section, const Ch* value, const Ch* text);
    int WriteProfileBinary(const Ch* section, const Ch* value, const unsigned char* data, DWORD size);
    int WriteProfileMultiString(const Ch* section, const Ch* value, const unsigned char* data, int size);
    int WriteProfileMultiString(const Ch* section, const Ch* value, StringList& list);
    int WriteProfileGroup(const Ch* section, const Ch* group, StringList& list);
    int WriteProfileGroup(const Ch* section, const Ch* group, const Ch** texts, DWORD count);

    // With a value name deletes that value; without, the section's key and
    // everything below it (never the root itself).
    int RemoveSessionKey(const Ch* section, const Ch* value);
    int GetSubkeyNames(const Ch* section, StringList& list);

protected:
    HKEY _ChangeSession(const Ch* section, int create, DWORD access);
    void _CloseSession();

private:
    // Reads a value whole; false when the section or value is missing.
    bool readValue(const Ch* section, const Ch* value, DWORD& type, std::vector<unsigned char>& bytes);
    int writeValue(const Ch* section, const Ch* value, DWORD type, const unsigned char* data, DWORD size);
    int writeGroup(const Ch* section, const Ch* group, const Ch* const* texts, DWORD count);

    HKEY m_hRoot = nullptr;
    String m_strBasePath;
    String m_strOpenPath;
    String m_strOpenSection;
    DWORD m_dwOpenAccess = 0;
    HKEY m_hOpenKey = nullptr;
    DWORD m_dwMaxSubkeyName = 0;
    [[maybe_unused]] DWORD m_dwReserved = 0;
};

#ifdef BASALT_8BIT
using CxRegSDK = CxRegSDKT<char>;
#else
using CxRegSDK = CxRegSDKT<char16_t>;

// Opens subkey of parent (always asking for full rights), or creates it with
// access when create is set; parent itself for a null or empty subkey.
BASALTU_EXPORT HKEY OpenRegHKey(HKEY parent, const char16_t* subkey, int create, DWORD access);
// Flushes and closes; 1 when closing succeeded.
BASALTU_EXPORT int CloseRegHKey(HKEY key);
#endif
