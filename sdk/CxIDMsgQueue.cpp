/*
 * Hands the constructor arguments and the three calls on to CxSysIDMsgQueue, which does the
 * queueing. The base name in front of each call is needed: without it the override would call
 * itself endlessly.
 */
#include "sdk/CxIDMsgQueue.h"

CxIDMsgQueue::CxIDMsgQueue(DWORD capacity, int overwrite, int replace)
    : CxSysIDMsgQueue(nullptr, capacity, overwrite, replace)
{ }

CxIDMsgQueue::~CxIDMsgQueue() = default;

int CxIDMsgQueue::InsertMessage(const char16_t* id, void* data, DWORD length, int atHead, MSGQUEUE_INFO* info)
{
    return CxSysIDMsgQueue::InsertMessage(id, data, length, atHead, info);
}

void* CxIDMsgQueue::GetMessageW(const char16_t* id, UINT timeout, MSGQUEUE_INFO* info, int remove)
{
    return CxSysIDMsgQueue::GetMessageW(id, timeout, info, remove);
}

int CxIDMsgQueue::GetMessageCount(const char16_t* id)
{
    return CxSysIDMsgQueue::GetMessageCount(id);
}
