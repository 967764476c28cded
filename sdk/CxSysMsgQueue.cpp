/*
 * Forwards each shorthand to the id queue with a null id, which stores a message without an id and
 * matches any message when reading or counting. Replacement is switched off in the constructor.
 */
#include "sdk/CxSysMsgQueue.h"

CxSysMsgQueue::CxSysMsgQueue(const char16_t* name, DWORD capacity, int overwrite)
    : CxSysIDMsgQueue(name, capacity, overwrite, 0)
{ }

CxSysMsgQueue::~CxSysMsgQueue() = default;

int CxSysMsgQueue::InsertMessage(void* data, DWORD length, int atHead, MSGQUEUE_INFO* info)
{
    return CxSysIDMsgQueue::InsertMessage(nullptr, data, length, atHead, info);
}

void* CxSysMsgQueue::GetMessageW(UINT timeout, MSGQUEUE_INFO* info, int remove)
{
    return CxSysIDMsgQueue::GetMessageW(nullptr, timeout, info, remove);
}

int CxSysMsgQueue::GetMessageCount()
{
    return CxSysIDMsgQueue::GetMessageCount(nullptr);
}
