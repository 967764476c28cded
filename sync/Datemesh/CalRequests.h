// The calendar requests of the sync: one record of the engine's calendar
// block per phone operation, queued to the host's relay and posted back to
// the sending window with WM_CAL_REPLY; the receiver frees every reply. A
// window has at most one request outstanding. UI thread.
#pragma once

#include "compat/win/WinMessages.h"
#include "compat/win/WinTypes.h"
#include "datamodel/CmdBlkRecords.h"

#include <string>

namespace datemesh {

using relay::CCalCmdBlk;

enum CalCommand {
    kCalBegin = 1,
    kCalEnd = 2,
    kCalReadFirst = 3,
    kCalReadNext = 4,
    kCalAdd = 5,
    kCalModify = 6,
    kCalDelete = 7,
    kCalAccounts = 8,
    kCalCalendars = 9,
};

inline constexpr int kCalEndOfList = 51;
inline constexpr int kCalNotSupported = 50;
inline constexpr int kCalNoPhone = 54;

struct CalRequest
{
    int command = 0;
    int sessionType = 0; // 0 download, 2 update (every record of the update loop)
    const char16_t* calendar = nullptr; // kCalBegin: the calendar's handle text
    DWORD handle = 0; // kCalReadNext, kCalDelete; the update loop's records 0xFFFFFFFF for none
    const CCalendarInfo* event = nullptr; // kCalAdd, kCalModify (kCalDelete carries it too)
};

// A record as the builder fills it: every number zero but the kind, the
// reply message and the request's own members.
CCalCmdBlk* MakeCalRecord(const CalRequest& request, HWND replyWindow);

// Queues the request. False, with nothing left allocated and why in words,
// when there is no queue or it refuses the record (full).
bool SendCalRequest(const CalRequest& request, HWND replyWindow, std::string* why);

} // namespace datemesh
