// The file manager's request records as the wizard sends them: a record is
// filled here and put on the host's queue (g_pQueue); the relay posts it
// back with WM_FMGR_REPLY to the window named in it, which frees it. UI
// thread.
#pragma once

#include "safekeepdll_export.h"

#include "compat/commonry/Commonry.h"
#include "datamodel/CmdBlkRecords.h"
#include "sdk/CxMsgQueue.h"

#include <cstdint>
#include <memory>

namespace safekeep {

enum FmgrCommand : int {
    CMD_FMGR_BEGIN = 1,
    CMD_FMGR_END = 2,
    CMD_FMGR_GET = 3,
    CMD_FMGR_GETTOTALSPACE = 9,
    CMD_FMGR_GETFREESPACE = 10,
    CMD_FMGR_GETCACHE = 11,
};

// Kinds of file objects.
inline constexpr std::uint32_t kObjFile = 1;
inline constexpr std::uint32_t kObjFolder = 2;

// A file object with the defaults the engine expects of one made on the PC:
// times, name limits and selection limits -1 ("none"), all else empty.
SAFEKEEPDLL_EXPORT relay::ME_FMOBJ NewFmObj();

// A record of command answered to window reply (none when null).
SAFEKEEPDLL_EXPORT std::unique_ptr<relay::CFmgrCmdBlk> MakeFmgrRecord(int command, HWND reply);

// Puts the record on the host's queue; false, and the record freed, when
// there is no queue or it takes no more: then no reply comes.
template<class Record>
bool QueueRecord(std::unique_ptr<Record> record)
{
    if (!record || !g_pQueue || g_pQueue->InsertMessage(record.get(), 0, 0, nullptr) < 0)
        return false;
    record.release(); // the relay's now
    return true;
}

} // namespace safekeep
