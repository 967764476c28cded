// The short-messages request record (kind 0x55B3) a module hands to the
// host's relay through g_pQueue, in the one layout both sides read: it
// begins, as every request record does, with the kind, the reply window and
// the reply message. Ownership: the module until the queue takes the record,
// then the relay, then the reply window that receives WM_EMS_REPLY, which
// deletes it. Plain data; one thread at a time.
#pragma once

#include "compat/win/WinMessages.h"
#include "datamodel/CGsmPhoneNo.h"
#include "datamodel/CSmContext.h"
#include "sdk/CmdBlockContract.h"

#include <array>
#include <cstdint>

inline constexpr UINT WM_EMS_REPLY = 0x05F7;

struct CEmsCmdBlk
{
    static constexpr DWORD kKind = cmdblk::kKindEms;
    static constexpr int kSignatureUnits = 161;

    enum Command : int {
        kBegin = 2,
        kEnd = 3,
        kGetFirst = 4,
        kGetNext = 5,
        kSend = 6,
        kSave = 7,
        kRemove = 8,
        kSetting = 9,
        kSetReadState = 10,
    };
    // Session types of BEGIN.
    static constexpr int kReadSession = 0;
    static constexpr int kWriteSession = 2;

    DWORD m_nCmdType = kKind;
    HWND m_hReplyWnd = nullptr;
    UINT m_nReplyMsg = WM_EMS_REPLY;
    int m_nCmd = 0;
    int m_nResult = 0;
    int m_nLastError = 0;
    int m_nSessionType = 0;
    int m_tTimeStamp = 0;
    std::array<std::uint8_t, 32> m_smSt{};
    DWORD m_hHandle = 0;
    DWORD m_dwReserved1 = 0;
    DWORD m_dwReserved2 = 0;
    CSmContext m_ems;
    CGsmPhoneNo m_Recipient;
    char16_t m_szSignature[kSignatureUnits] = {};
};
