// The contacts request record (kind 0x55AA) a module hands to the host's
// relay through g_pQueue: the module owns it until the insertion succeeds,
// then the relay, then the reply window that receives WM_PBOOK_REPLY, which
// deletes it. Plain data; one thread at a time.
#pragma once

#include "rolodeck_export.h"

#include "compat/win/WinMessages.h"
#include "datamodel/CAccounts.h"
#include "datamodel/CGroups.h"
#include "datamodel/CPersonalInfo.h"

#include <array>
#include <cstdint>

constexpr UINT WM_PBOOK_REPLY = 0x806C;

class ROLODECK_EXPORT CPbCmdBlk
{
public:
    static constexpr DWORD kKind = 0x55AA;

    enum Command : int {
        kOpenSession = 4,
        kCloseSession = 5,
        kReadFirst = 6,
        kReadNext = 7,
        kAdd = 8,
        kModify = 9,
        kDelete = 10,
        kReadAccounts = 11,
        kReadGroups = 12,
    };
    enum LastError : int {
        kNotSupported = 50,
        kEndOfList = 51,
        kStoreFull = 52,
        kNotConnected = 54,
    };
    // The handle read-first carries.
    static constexpr DWORD kFirstHandle = 0xABCA0001;

    DWORD m_nCmdType = kKind;
    HWND m_hReplyWnd = nullptr;
    UINT m_nReplyMsg = 0;
    int m_nCmd = 0;
    int m_nResult = 0;
    int m_nLastError = 0;
    int m_nSessionType = 0;
    std::array<std::uint8_t, 32> m_PInfoSt{};
    CPersonalInfo m_PInfo;
    DWORD m_hHandle = 0;
    Pim::CAccounts m_Accounts;
    Pim::CGroups m_Groups;

    // Word i (0 to 7) of the phone-book status block, little-endian.
    std::uint32_t StatusWord(int index) const;
    void SetStatusWord(int index, std::uint32_t value);
};

namespace rolodeck {

// A new record for command, answered to window; queued into g_pQueue. False
// (and the record freed) when there is no queue or it refused the record.
ROLODECK_EXPORT bool SendPbRequest(CPbCmdBlk* record);

} // namespace rolodeck
