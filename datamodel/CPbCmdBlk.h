// The contacts request record (kind 0x55AA) a module hands to the host's
// relay through g_pQueue, in the one layout both sides read: it begins, as
// every request record does, with the kind, the reply window and the reply
// message. Ownership: the module until the queue takes the record, then the
// relay, then the reply window that receives WM_PBOOK_REPLY, which deletes
// it. Plain data; one thread at a time.
#pragma once

#include "compat/win/WinMessages.h"
#include "datamodel/CAccounts.h"
#include "datamodel/CGroups.h"
#include "datamodel/CPersonalInfo.h"
#include "sdk/CmdBlockContract.h"

#include <array>
#include <cstdint>

inline constexpr UINT WM_PBOOK_REPLY = 0x806C;

class CPbCmdBlk
{
public:
    static constexpr DWORD kKind = cmdblk::kKindPbook;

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
        kNotSupported = cmdblk::kErrNotSupported,
        kEndOfList = cmdblk::kErrEndOfList,
        kStoreFull = cmdblk::kErrStoreFull,
        kNotConnected = cmdblk::kErrNotConnected,
    };
    // The handle read-first carries.
    static constexpr DWORD kFirstHandle = 0xABCA0001;

    DWORD m_nCmdType = kKind;
    HWND m_hReplyWnd = nullptr;
    UINT m_nReplyMsg = WM_PBOOK_REPLY;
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
    std::uint32_t StatusWord(int index) const
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= std::uint32_t(m_PInfoSt[std::size_t(index * 4 + i)]) << (8 * i);
        return value;
    }
    void SetStatusWord(int index, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_PInfoSt[std::size_t(index * 4 + i)] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
    }
};
