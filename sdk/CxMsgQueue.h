// An in-process queue of the caller's pointers, without ids.
#pragma once

#include "sdk/CxSysIDMsgQueue.h"

class BASALTU_EXPORT CxMsgQueue : public CxSysIDMsgQueue
{
public:
    explicit CxMsgQueue(DWORD capacity = 2048, int overwrite = 0);
    ~CxMsgQueue() override;

    using CxSysIDMsgQueue::GetMessageCount;
    using CxSysIDMsgQueue::GetMessageW;
    using CxSysIDMsgQueue::InsertMessage;

    // The id forms with a null id.
    virtual int InsertMessage(void* data, DWORD length, int atHead, MSGQUEUE_INFO* info);
    virtual void* GetMessageW(UINT timeout, MSGQUEUE_INFO* info, int remove);
    virtual int GetMessageCount();
};
