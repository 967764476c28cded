/*
 * Forwards the host's calls to a single CSyncServerSession, which holds the settings, item
 * database and counters, and converts messages between XML and WBXML on request. The methods check
 * for a missing session and, where they take C strings, for null before passing work on. One of
 * the Init overloads is meant to fill in the session before the exchange calls use it. Buffers
 * made by Xml2Wapxml go back through SyncwardenFreeWapxml.
 */
#include "syncml/Syncwarden.h"

#include "syncml/SyncServerSession.h"
#include "syncml/WbxmlCodec.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

int nSyncwarden = 0;

int fnSyncwarden()
{
    return 42;
}

// Pairs with the malloc in Xml2Wapxml. Change both together, since a host may be linked to another
// C runtime whose free must not get this pointer.
void SyncwardenFreeWapxml(unsigned char* pBytes)
{
    std::free(pBytes);
}

// If the session cannot be allocated, the pointer is null instead of an exception being thrown,
// which is why the other methods test it.
CSyncwarden::CSyncwarden()
    : m_pSession(new (std::nothrow) CSyncServerSession)
{ }

CSyncwarden::~CSyncwarden()
{
    delete m_pSession;
}

// A null URI keeps the session's current one. Credentials, the alternative URI and bSendMaxMsgSize
// are not touched, so values from an earlier Init with a config remain.
int CSyncwarden::Init(const char* pszServerURI, const char* pszClientURI, _SmlCallbacks callbacks, int nMaxMsgSize,
    CxString strDataBaseFolder, SYNCML_CODEC codec)
{
    if (!m_pSession)
        return 0;
    CSyncServerSession& s = *m_pSession;
    if (pszServerURI)
        s.m_strServerURI = pszServerURI;
    if (pszClientURI)
        s.m_strClientURI = pszClientURI;
    s.m_callbacks = callbacks;
    s.m_nMaxMsgSize = nMaxMsgSize;
    s.m_nCodec = codec;
    s.m_db.m_strFolder = strDataBaseFolder;
    // Set even when the folder string is empty.
    s.m_db.m_bFolderGiven = true;
    s.m_nMsgID = 1;
    return 1;
}

int CSyncwarden::Init(_SYNCWARDENCFG config)
{
    if (!m_pSession)
        return 0;
    CSyncServerSession& s = *m_pSession;
    // Empty strings mean "keep the current value" for the URIs, whereas the callbacks, sizes,
    // codec and folder are overwritten each time.
    if (!config.strServerURI.IsEmpty())
        s.m_strServerURI = config.strServerURI;
    if (!config.strClientURI.IsEmpty())
        s.m_strClientURI = config.strClientURI;
    s.m_callbacks = config.Callbacks;
    s.m_nMaxMsgSize = config.nMaxMsgSize;
    s.m_bSendMaxMsgSize = config.bSendMaxMsgSize;
    s.m_nCodec = config.Codec;
    s.m_nReserved = config.nReserved;
    s.m_bReserved = config.bReserved;
    s.m_db.m_strFolder = config.strDataBaseFolder;
    s.m_db.m_bFolderGiven = true;
    // Format and type must both be non-zero for the credential to be stored. Otherwise the
    // session's credential settings stay as they were.
    if (config.nCredFormat != 0 && config.nCredType != 0) {
        s.m_bCredOn = true;
        s.m_nCredFormat = config.nCredFormat;
        s.m_nCredType = config.nCredType;
        s.m_strCredential = config.strCredential;
        // An empty credential turns m_bCredOn on without requiring one from the client.
        s.m_bCredRequired = !config.strCredential.IsEmpty();
    }
    if (!config.strAltServerURI.IsEmpty())
        s.m_strAltServerURI = config.strAltServerURI;
    s.m_nMsgID = 1;
    return 1;
}

int CSyncwarden::RefreshServerDataBase(CxString& strStore, CxString& strContentType)
{
    return m_pSession ? m_pSession->Refresh(strStore, strContentType) : 0;
}

int CSyncwarden::SyncFromClient(const char* pszStore, const char* pszContentType)
{
    if (!m_pSession || !pszStore || !pszContentType)
        return 0;
    // The null store and false tell Sync that no client store was named; the overload below passes
    // the name and true.
    return m_pSession->Sync(pszStore, nullptr, pszContentType, false);
}

int CSyncwarden::SyncFromClient(const char* pszStore, const char* pszClientStore, const char* pszContentType)
{
    if (!m_pSession || !pszStore || !pszClientStore || !pszContentType)
        return 0;
    return m_pSession->Sync(pszStore, pszClientStore, pszContentType, true);
}

// Only the names are checked here; the list pointers reach Update as given, null included.
int CSyncwarden::UpdateToClient(
    const char* pszStore, const char* pszContentType, CxSmlSDList* pAdds, CxSmlSDList* pReplaces, CxSmlSDList* pDeletes)
{
    if (!m_pSession || !pszStore || !pszContentType)
        return 0;
    return m_pSession->Update(pszStore, pszContentType, pAdds, pReplaces, pDeletes);
}

// Sets pBytes and nLength only on success, so the caller must not free pBytes after a 0.
int CSyncwarden::Xml2Wapxml(CxString& strXml, unsigned char*& pBytes, int& nLength)
{
    if (!m_pSession)
        return 0;
    std::vector<std::uint8_t> bytes;
    // An empty result counts as failure, and 0x7FFFFFFF is the largest size that nLength can carry
    // as a 32-bit int.
    if (!syncml::xmlToWbxml(std::string_view(strXml, static_cast<std::size_t>(strXml.GetLength())), bytes)
        || bytes.empty() || bytes.size() > 0x7FFFFFFF)
        return 0;
    auto* buffer = static_cast<unsigned char*>(std::malloc(bytes.size()));
    if (!buffer)
        return 0;
    std::memcpy(buffer, bytes.data(), bytes.size());
    pBytes = buffer;
    nLength = static_cast<int>(bytes.size());
    return 1;
}

int CSyncwarden::Wapxml2Xml(const unsigned char* pBytes, int nLength, CxString& strXml)
{
    // Rejecting negative lengths here matters because the cast below would turn them into huge
    // sizes.
    if (!m_pSession || !pBytes || nLength <= 0)
        return 0;
    std::string xml;
    if (!syncml::wbxmlToXml(pBytes, static_cast<std::size_t>(nLength), xml))
        return 0;
    strXml = CxString(xml.data(), static_cast<int>(xml.size()));
    return 1;
}

int CSyncwarden::GetCount()
{
    return m_pSession ? m_pSession->m_db.GetCount() : 0;
}

// Copies the stored record into item, which stays unchanged when the database returns null for the
// index.
int CSyncwarden::GetItem(int nIndex, CxSmlSD& item)
{
    if (!m_pSession)
        return 0;
    const CxSmlSD* stored = m_pSession->m_db.GetItem(nIndex);
    if (!stored)
        return 0;
    item = *stored;
    return 1;
}

_SmlCounters CSyncwarden::GetStatistics()
{
    return m_pSession ? m_pSession->m_counters : _SmlCounters{};
}

// Neither Init resets the counters, so a host that wants fresh figures after setting up again
// calls this.
void CSyncwarden::ClearStatistics()
{
    if (m_pSession)
        m_pSession->m_counters = _SmlCounters{};
}
