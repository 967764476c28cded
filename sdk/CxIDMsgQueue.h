// An in-process CxSysIDMsgQueue: queues the caller's pointers, with ids.
#pragma once

#include "sdk/CxSysIDMsgQueue.h"

// Offers the base queue with its first constructor argument fixed at null, so a caller chooses
// only capacity, overwrite and replace; the overrides keep the base's signatures.
class BASALTU_EXPORT CxIDMsgQueue : public CxSysIDMsgQueue
{
public:
    explicit CxIDMsgQueue(DWORD capacity = 2048, int overwrite = 0, int replace = 0);
    ~CxIDMsgQueue() override;

    int InsertMessage(const char16_t* id, void* data, DWORD length, int atHead, MSGQUEUE_INFO* info) override;
    void* GetMessageW(const char16_t* id, UINT timeout, MSGQUEUE_INFO* info, int remove) override;
    int GetMessageCount(const char16_t* id) override;
};
