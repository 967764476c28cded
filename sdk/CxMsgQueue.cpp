/*
 * Passes each call to CxSysIDMsgQueue with a null id, so callers deal in bare pointers. The
 * constructor also fixes the base's last argument at 0, leaving only capacity and overwrite open.
 */
#include "sdk/CxMsgQueue.h"

CxMsgQueue::CxMsgQueue(DWORD capacity, int overwrite)
    : CxSysIDMsgQueue(nullptr, capacity, overwrite, 0)
{ }

CxMsgQueue::~CxMsgQueue() = default;

int CxMsgQueue::InsertMessage(void* data, DWORD length, int atHead, MSGQUEUE_INFO* info)
{
    return CxSysIDMsgQueue::InsertMessage(nullptr, data, length, atHead, info);
}

void* CxMsgQueue::GetMessageW(UINT timeout, MSGQUEUE_INFO* info, int remove)
{
    return CxSysIDMsgQueue::GetMessageW(nullptr, timeout, info, remove);
}

int CxMsgQueue::GetMessageCount()
{
    return CxSysIDMsgQueue::GetMessageCount(nullptr);
}
