/*
 * Holds the null entry points and the fixed answers callers get for dial-up requests. The outcome
 * rests on two static values: the module handle behind Init and the hang-up pointer behind
 * Disconnect. Output lists and records are left as the caller passed them.
 */
#include "sdk/CRasApi.h"

#include <cstring>

CRasDllState CRasApi::s_rasDllSt;
void* CRasApi::fpEnumDevices = nullptr;
void* CRasApi::fpEnumEntries = nullptr;
void* CRasApi::fpGetEntryProperties = nullptr;
void* CRasApi::fpSetEntryProperties = nullptr;
void* CRasApi::fpGetErrorString = nullptr;
void* CRasApi::fpGetErrString = nullptr;
void* CRasApi::fpEditPhonebookEntry = nullptr;
void* CRasApi::fpGetDialParams = nullptr;
void* CRasApi::fpGetProjectionInfo = nullptr;
void* CRasApi::fpDial = nullptr;
void* CRasApi::fpHangUp = nullptr;

void CRasEntryIfo::Reset()
{
    std::memset(m_entry, 0, sizeof m_entry);
    std::memset(m_dialParams, 0, sizeof m_dialParams);
}

void CRasConnIfo::Reset()
{
    m_hConn = nullptr;
    std::memset(m_szLocalIP, 0, sizeof m_szLocalIP);
}

CRasApi::CRasApi()
{
    Init();
}

// Static, so it can be asked without an object; the constructor drops the answer.
int CRasApi::Init()
{
    return s_rasDllSt.m_hModule ? 1 : 0;
}

int CRasApi::GetModemList(CxStringList* list)
{
    if (!list || !fpEnumDevices)
        return -1;
    return -1;
}

int CRasApi::GetDialupList(CxStringList* list)
{
    if (!list || !fpEnumEntries || !fpGetEntryProperties)
        return -1;
    return -1;
}

int CRasApi::GetDialupEntry(const char16_t*, CRasEntryIfo*)
{
    return 0;
}

int CRasApi::OpenEditDialog(const char16_t*, DWORD)
{
    return 0;
}

// GetDialupEntry gives 0, so this returns -1 before reaching the longer overload.
int CRasApi::Dial(const char16_t* name, CRasConnIfo& conn)
{
    CRasEntryIfo entry;
    if (!GetDialupEntry(name, &entry))
        return -1;
    return Dial(name, nullptr, nullptr, nullptr, conn);
}

int CRasApi::Dial(const char16_t*, const char16_t*, const char16_t*, const char16_t*, CRasConnIfo&)
{
    return -1;
}

// A null handle means nothing to hang up, which counts as success.
int CRasApi::Disconnect(CRasConnIfo& conn)
{
    if (!conn.m_hConn)
        return 0;
    return fpHangUp ? 0 : -1;
}

void CRasApi::GetErrorString(UINT, CxString& text)
{
    // Clears old text, so no earlier message remains.
    text.Empty();
}
