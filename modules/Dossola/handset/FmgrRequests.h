// The file manager's request records and their road to the engine: a record
// is filled here, put on the host's queue (g_pQueue) and forgotten; the
// relay posts it back with WM_FMGR_REPLY to the window named in it, which
// frees it. Host UI thread.
#pragma once

#include "dossola_export.h"

#include "datamodel/CmdBlkRecords.h"

#include <memory>

namespace dossola {

using relay::CFmgrCmdBlk;
using relay::CReflashCmdBlk;
inline constexpr UINT WM_FMGR_REPLY = relay::WM_FMGR_REPLY;

enum FmgrOperation : int {
    kFmgrBegin = 1,
    kFmgrEnd = 2,
    kFmgrGet = 3,
    kFmgrSet = 4,
    kFmgrRemove = 5,
    kFmgrRename = 6,
    kFmgrPhoneCopy = 7,
    kFmgrPhoneMove = 8,
    kFmgrTotalSpace = 9,
    kFmgrFreeSpace = 10,
    kFmgrGetCache = 11,
};

// Last errors the file manager tells apart.
enum : int {
    kErrMemory = 52,
    kErrNotConnected = 54,
    kErrRingtone = 71,
    kErrRights = 79,
    kErrProtected = 83,
    kErrNameExists = 84,
    kErrStorage = 85,
    kErrDrm = 87,
};

inline constexpr DWORD kReflashAllMedia = 1;

// A record of operation op answered to window reply; both objects carry the
// defaults of a file object made here.
DOSSOLA_EXPORT std::unique_ptr<CFmgrCmdBlk> MakeFmgrRecord(int op, HWND reply);
// Puts the record on the queue; false (and the record freed) when no relay
// runs or the queue is full: then no reply will come.
DOSSOLA_EXPORT bool PostFmgrRecord(std::unique_ptr<CFmgrCmdBlk> record);
DOSSOLA_EXPORT bool PostReflashRecord(HWND reply);

// Set while a cache refresh is outstanding.
DOSSOLA_EXPORT bool& ProcessRefreshFlag();

} // namespace dossola
