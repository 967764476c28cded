// What a message-queue call did: the message inserted or taken, and the
// messages it dropped from a full queue or replaced by id. The record never
// owns the data pointers it reports (see CxSysIDMsgQueue for who frees them).
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinTypes.h"
#include "sdk/CxString.h"

struct BASALTU_EXPORT MSGQUEUE_INFO
{
    MSGQUEUE_INFO();
    MSGQUEUE_INFO(const MSGQUEUE_INFO& other);
    MSGQUEUE_INFO& operator=(const MSGQUEUE_INFO& other);
    virtual ~MSGQUEUE_INFO();

    // Position -1, texts empty, data null, lengths 0.
    void Reset();

    int nPosition;
    CxString strId;
    void* pData;
    DWORD nLength;
    CxString strDroppedId;
    void* pDroppedData;
    DWORD nDroppedLength;
    CxString strReplacedId;
    void* pReplacedData;
    DWORD nReplacedLength;
};
