// A CxSysIDMsgQueue without replacement, with id-less shorthands.
#pragma once

#include "sdk/CxSysIDMsgQueue.h"

class BASALTU_EXPORT CxSysMsgQueue : public CxSysIDMsgQueue
{
public:
    CxSysMsgQueue(const char16_t* name, DWORD capacity, int overwrite);
    ~CxSysMsgQueue() override;

    using CxSysIDMsgQueue::GetMessageCount;
    using CxSysIDMsgQueue::GetMessageW;
    using CxSysIDMsgQueue::InsertMessage;

    // The id forms with a null id.
    virtual int InsertMessage(void* data, DWORD length, int atHead, MSGQUEUE_INFO* info);
    virtual void* GetMessageW(UINT timeout, MSGQUEUE_INFO* info, int remove);
    virtual int GetMessageCount();
};
