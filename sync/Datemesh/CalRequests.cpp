/*
 * Builds the command records for the phone's calendar and passes them to the request queue.
 * MakeCalRecord fills a heap record with the request and the window that gets the reply;
 * SendCalRequest inserts it, and from then on an accepted record no longer belongs to the sender.
 */
#include "sync/Datemesh/CalRequests.h"

#include "compat/commonry/Commonry.h"
#include "sdk/CxMsgQueue.h"

namespace datemesh {

CCalCmdBlk* MakeCalRecord(const CalRequest& request, HWND replyWindow)
{
    auto* record = new CCalCmdBlk;
    record->m_nCmdType = relay::kKindCal;
    record->m_hReplyWnd = replyWindow;
    record->m_nReplyMsg = relay::WM_CAL_REPLY;
    record->m_nCmd = request.command;
    record->m_nSessionType = request.sessionType;
    record->m_hHandle = request.handle;
    if (request.command == kCalBegin && request.calendar != nullptr)
        record->m_hCalendar = request.calendar;
    // The event is copied into the record, so the caller's event need not outlive this call. Other
    // commands leave m_Cal as constructed.
    if (request.event != nullptr
        && (request.command == kCalAdd || request.command == kCalModify || request.command == kCalDelete))
        record->m_Cal = *request.event;
    return record;
}

bool SendCalRequest(const CalRequest& request, HWND replyWindow, std::string* why)
{
    CxMsgQueue* queue = g_pQueue;
    if (queue == nullptr) {
        if (why != nullptr)
            *why = "no request queue to the phone";
        return false;
    }
    CCalCmdBlk* record = MakeCalRecord(request, replyWindow);
    if (queue->InsertMessage(record, 0, 0, nullptr) < 0) {
        // Refused: the record is still ours.
        delete record;
        if (why != nullptr)
            *why = "the request queue to the phone is full";
        return false;
    }
    return true;
}

} // namespace datemesh
