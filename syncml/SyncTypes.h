// The values a host exchanges with Syncwarden: transport callbacks,
// configuration, counters and the item records of its change lists.
#pragma once

#include "sdk/CxPtrList.h"
#include "sdk/CxString.h"

// Non-zero results mean success. The host value is handed back unchanged.
typedef int (*SmlSendFn)(void* pUserData, const unsigned char* pData, int nLength);
// On entry *pnLength is the buffer's capacity, on return the bytes received.
typedef int (*SmlReceiveFn)(void* pUserData, unsigned char* pBuffer, int* pnLength);

struct _SmlCallbacks
{
    void* pUserData = nullptr;
    SmlSendFn pfnSend = nullptr;
    SmlReceiveFn pfnReceive = nullptr;
};

// Any value but SYNCML_CODEC_WBXML means XML text.
enum SYNCML_CODEC {
    SYNCML_CODEC_XML = 0,
    SYNCML_CODEC_WBXML = 1,
};

struct _SYNCWARDENCFG
{
    CxString strServerURI;
    CxString strClientURI;
    _SmlCallbacks Callbacks;
    int nMaxMsgSize = 10000;
    bool bSendMaxMsgSize = true;
    CxString strDataBaseFolder;
    SYNCML_CODEC Codec = SYNCML_CODEC_WBXML;
    int nReserved = 3;
    bool bReserved = false;
    // 1: Base64 with Format "b64".
    int nCredFormat = 0;
    // 1: "syncml:auth-basic".
    int nCredType = 0;
    // "user:password" for basic authentication. Also the credential the
    // client must present.
    CxString strCredential;
    CxString strAltServerURI;
};

struct _SmlCounters
{
    int nAddOk = 0;
    int nReplaceOk = 0;
    int nDeleteOk = 0;
    int nAddFail = 0;
    int nReplaceFail = 0;
    int nDeleteFail = 0;
};

// One item exchanged with the host. nState: 0 not yet sent, 1 Add sent,
// 2 client status received, 3 mapped by the client.
struct CxSmlSD
{
    CxString strID;
    CxString strData;
    CxString strStatus;
    int nTag = 0;
    int nState = 0;
};

// Elements are CxSmlSD*, owned by the host.
class CxSmlSDList : public CxPtrList
{ };
