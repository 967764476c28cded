// Syncwarden: a SyncML 1.1 server for one client at a time. The host owns the
// transport (two callbacks that send and receive whole messages) and the data
// of its stores; the library runs the exchange and keeps a server copy of each
// client store in a .dbx file. 8-bit text throughout; every member runs on the
// caller's thread and returns 1 or 0.
//
// Without credentials configured the library accepts any client, so the
// transport must then be trusted (a local or authenticated link).
#pragma once

#include "syncml/SyncTypes.h"
#include "syncwarden_export.h"

class CSyncServerSession;

class SYNCWARDEN_EXPORT CSyncwarden
{
public:
    CSyncwarden();
    ~CSyncwarden();
    CSyncwarden(const CSyncwarden&) = delete;
    CSyncwarden& operator=(const CSyncwarden&) = delete;

    int Init(const char* pszServerURI, const char* pszClientURI, _SmlCallbacks callbacks, int nMaxMsgSize,
        CxString strDataBaseFolder, SYNCML_CODEC codec);
    int Init(_SYNCWARDENCFG config);

    int RefreshServerDataBase(CxString& strStore, CxString& strContentType);
    int SyncFromClient(const char* pszStore, const char* pszContentType);
    int SyncFromClient(const char* pszStore, const char* pszClientStore, const char* pszContentType);
    int UpdateToClient(const char* pszStore, const char* pszContentType, CxSmlSDList* pAdds, CxSmlSDList* pReplaces,
        CxSmlSDList* pDeletes);

    // The buffer is released with SyncwardenFreeWapxml.
    int Xml2Wapxml(CxString& strXml, unsigned char*& pBytes, int& nLength);
    int Wapxml2Xml(const unsigned char* pBytes, int nLength, CxString& strXml);

    int GetCount();
    int GetItem(int nIndex, CxSmlSD& item);
    _SmlCounters GetStatistics();
    void ClearStatistics();

private:
    CSyncServerSession* m_pSession;
};

extern "C" {
SYNCWARDEN_EXPORT int fnSyncwarden();
SYNCWARDEN_EXPORT extern int nSyncwarden;
// Releases a buffer that CSyncwarden::Xml2Wapxml returned; takes null.
SYNCWARDEN_EXPORT void SyncwardenFreeWapxml(unsigned char* pBytes);
}
