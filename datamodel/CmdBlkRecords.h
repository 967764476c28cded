// The request records the modules hand to the relay through g_pQueue, one
// plain struct per kind. Every record begins with the kind, the reply window
// and the reply message (CmdBlkHeader), so the relay can read those of any
// record. Ownership: the module until the queue takes the record, then the
// relay, then the window that receives the reply message, which deletes it.
#pragma once

#include "compat/win/WinMessages.h"
#include "datamodel/CAccounts.h"
#include "datamodel/CAudioFile.h"
#include "datamodel/CAudioFolder.h"
#include "datamodel/CCalendarInfo.h"
#include "datamodel/CCalendars.h"
#include "datamodel/CEmsCmdBlk.h"
#include "datamodel/CGroups.h"
#include "datamodel/CGsmPhoneNo.h"
#include "datamodel/CPbCmdBlk.h"
#include "datamodel/CPersonalInfo.h"
#include "datamodel/CSmContext.h"
#include "datamodel/HeapBytes.h"
#include "datamodel/PayloadObjects.h"
#include "sdk/CmdBlockContract.h"
#include "sdk/CxString.h"

#include <array>
#include <cstdint>

namespace relay {

// The record kinds and the last errors (the relay itself gives 50 and 54).
using namespace cmdblk;

// The reply messages the senders store in their records.
using ::WM_PBOOK_REPLY;
inline constexpr UINT WM_LOGO_REPLY = 0x806E;
inline constexpr UINT WM_CAL_REPLY = 0x8070;
inline constexpr UINT WM_APPMGR_REPLY = 0x8071;
inline constexpr UINT WM_AUDIO_REPLY = 0x8072;
inline constexpr UINT WM_FMGR_REPLY = 0x8079;
inline constexpr UINT WM_BOOKMARK_REPLY = 0x807A;
inline constexpr UINT WM_VIDEO_REPLY = 0x8089;
inline constexpr UINT WM_DEVINFO_REPLY = 0x808E;
using ::WM_EMS_REPLY;

struct CmdBlkHeader
{
    DWORD m_nCmdType;
    HWND m_hReplyWnd;
    UINT m_nReplyMsg;
};

// The contacts record is the one the modules build.
using CPbCmdBlk = ::CPbCmdBlk;
static_assert(CPbCmdBlk::kKind == kKindPbook);

struct CCalCmdBlk
{
    DWORD m_nCmdType = kKindCal;
    HWND m_hReplyWnd = nullptr;
    UINT m_nReplyMsg = WM_CAL_REPLY;
    int m_nCmd = 0;
    int m_nResult = 0;
    int m_nLastError = 0;
    int m_nSessionType = 0;
    std::array<std::uint8_t, 16> m_CalSt{};
    DWORD m_hHandle = 0;
    CCalendarInfo m_Cal;
    Pim::CAccounts m_Accounts;
    Calendar::CCalendars m_Calendars;
    CxString m_hCalendar;
    int m_tStartTime = 0;
    int m_tEndTime = 0;
};

struct CMelodyCmdBlk
{
    DWORD m_nCmdType = kKindMelody;
    HWND m_hReplyWnd = nullptr;
    UINT m_nReplyMsg = 0;
    int m_nSessionType = 0;
    int m_nOperType = 0;
    std::array<std::uint8_t, 16> m_toneSt{};
    int m_nCmd = 0;
    int m_nIndex = 0;
    int m_nResult = 0;
    int m_nLastError = 0;
    ME_MELODY m_melody;
};

struct CLogoCmdBlk
{
    DWORD m_nCmdType = kKindLogo;
    HWND m_hReplyWnd = nullptr;
    UINT m_nReplyMsg = WM_LOGO_REPLY;
    int m_nSessionType = 0;
    int m_nOperType = 0;
    std::array<std::uint8_t, 16> m_picSt{};
    int m_nCmd = 0;
    int m_nIndex = 0;
    int m_nResult = 0;
    int m_nLastError = 0;
    DWORD m_dwReserved = 0;
    ME_PICTURE m_picture;
};

struct CVideoCmdBlk
{
    DWORD m_nCmdType = kKindVideo;
    HWND m_hReplyWnd = nullptr;
    UINT m_nReplyMsg = WM_VIDEO_REPLY;
    int m_nSessionType = 0;
    int m_nOperType = 0;
    std::array<std::uint8_t, 16> m_VideoSt{};
    int m_nCmd = 0;
    int m_nIndex = 0;
    int m_nResult = 0;
    int m_nLastError = 0;
    DWORD m_dwReserved = 0;
    ME_VIDEO m_video;
};

struct CFmgrCmdBlk
{
    DWORD m_nCmdType = kKindFmgr;
    HWND m_hReplyWnd = nullptr;
    UINT m_nReplyMsg = WM_FMGR_REPLY;
    int m_nSessionType = 0;
    int m_nOperType = 0;
    int m_nCmd = 0;
    int m_nResult = 0;
    int m_nLastError = 0;
    ME_FMOBJ m_src;
    ME_FMOBJ m_dest;
};

struct CAppMgrCmdBlk
{
    DWORD m_nCmdType = kKindAppMgr;
    HWND m_hReplyWnd = nullptr;
    UINT m_nReplyMsg = WM_APPMGR_REPLY;
    int m_nSessionType = 0;
    DWORD m_dwReserved = 0;
    int m_nCmd = 0;
    int m_nResult = 0;
    int m_nLastError = 0;
    ME_APPOBJ m_obj;
};

// The messages record is the one the modules build.
using CEmsCmdBlk = ::CEmsCmdBlk;
static_assert(CEmsCmdBlk::kKind == kKindEms);

struct CReflashCmdBlk
{
    DWORD m_nCmdType = kKindReflash;
    HWND m_hReplyWnd = nullptr;
    UINT m_nReplyMsg = 0;
    int m_nCmd = 0;
    int m_nResult = 0;
    int m_nLastError = 0;
};

struct CAudioCmdBlk
{
    DWORD m_nCmdType = kKindAudio;
    HWND m_hReplyWnd = nullptr;
    UINT m_nReplyMsg = WM_AUDIO_REPLY;
    int m_nSessionType = 0;
    int m_nOperType = 0;
    int m_nCmd = 0;
    int m_nResult = 0;
    int m_nLastError = 0;
    CxString m_handle;
    CxString m_sNewName;
    CAudioFolder m_folder{CAudioFolder::ST_FOLDER, 7};
    CAudioFile m_file;
};

struct CBookmarkCmdBlk
{
    DWORD m_nCmdType = kKindBookmark;
    HWND m_hReplyWnd = nullptr;
    UINT m_nReplyMsg = WM_BOOKMARK_REPLY;
    DWORD m_dwReserved = 0;
    int m_nCmd = 0;
    int m_nResult = 0;
    int m_nLastError = 0;
    CxString strfilename;
    HeapBytes pFileData; // its size is the data size
};

struct CDevInfoCmdBlk
{
    DWORD m_nCmdType = kKindDevInfo;
    HWND m_hReplyWnd = nullptr;
    UINT m_nReplyMsg = WM_DEVINFO_REPLY;
    int m_nCmd = 0;
    int m_nResult = 0;
    int m_nLastError = 0;
    ME_DEVSTAT m_devStat;
};

} // namespace relay
