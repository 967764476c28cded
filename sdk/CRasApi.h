// Dial-up connections. Linux has no Remote Access Service, so the library
// reports it as not present: Init gives 0, no function is bound, and every
// operation returns its failure value without printing anything.
// Any thread (nothing is shared but the null pointers).
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinTypes.h"
#include "sdk/CxString.h"
#include "sdk/CxStringList.h"

using HRASCONN = void*;

// The load state of the dial-up library; there is never one to unload.
class BASALTU_EXPORT CRasDllState
{
public:
    CRasDllState() = default;
    virtual ~CRasDllState() = default;

    void* m_hModule = nullptr;
};

// An entry's properties and saved dial parameters, as the records' bytes.
class BASALTU_EXPORT CRasEntryIfo
{
public:
    static constexpr int kEntrySize = 3468;
    static constexpr int kDialParamsSize = 2096;

    CRasEntryIfo() { Reset(); }
    void Reset();

    BYTE m_entry[kEntrySize];
    BYTE m_dialParams[kDialParamsSize];
};

class BASALTU_EXPORT CRasConnIfo
{
public:
    CRasConnIfo() { Reset(); }
    void Reset();

    HRASCONN m_hConn;
    char16_t m_szLocalIP[16];
};

class BASALTU_EXPORT CRasApi
{
public:
    CRasApi();
    ~CRasApi() = default;

    // 1 when the dial-up library is loaded; here always 0.
    static int Init();

    // -1 (the library is not there).
    int GetModemList(CxStringList* list);
    int GetDialupList(CxStringList* list);
    // 0.
    int GetDialupEntry(const char16_t* name, CRasEntryIfo* info);
    int OpenEditDialog(const char16_t* name, DWORD ownerWindow);
    // -1.
    int Dial(const char16_t* name, CRasConnIfo& conn);
    int Dial(
        const char16_t* name, const char16_t* phone, const char16_t* user, const char16_t* password, CRasConnIfo& conn);
    // 0 for a record that holds no connection, else -1.
    int Disconnect(CRasConnIfo& conn);
    // Leaves text empty: there is no system text to give.
    void GetErrorString(UINT code, CxString& text);

    static CRasDllState s_rasDllSt;
    // Bound entry points; all stay null.
    static void* fpEnumDevices;
    static void* fpEnumEntries;
    static void* fpGetEntryProperties;
    static void* fpSetEntryProperties;
    static void* fpGetErrorString;
    static void* fpGetErrString;
    static void* fpEditPhonebookEntry;
    static void* fpGetDialParams;
    static void* fpGetProjectionInfo;
    static void* fpDial;
    static void* fpHangUp;
};
