/*
 * Gives each kind of outgoing settings item its push header and puts the document's WBXML behind
 * it. Each class joins a port item, which holds the finished octets in m_appData, with a document
 * that supplies the content. EncodeAppData hands both to buildPayload, and CSmContent::AddItem
 * calls it when the item joins a message, so the document has to be filled in by then. Only the
 * WAP settings item also reads a payload back here.
 */
#include "gsm/ServiceItems.h"

#include "gsm/Results.h"

#include <cstring>
#include <string>

namespace Briefpost {

namespace {

// The header, then the document's WBXML; false when the room cannot be had.
bool buildPayload(CBuffer& data, unsigned room, const std::string& header, COtaXmlDoc& document, bool mustEncode)
{
    if (!data.EnsureCapacity(room)) {
        return false;
    }
    // Empties what an earlier call left, so encoding twice replaces the payload instead of
    // extending it.
    data.Clear();
    data.Append(reinterpret_cast<const unsigned char*>(header.data()), static_cast<unsigned>(header.size()));
    CBuffer wbxml(0);
    const int encoded = document.EncodeWbxml(&wbxml);
    // When mustEncode is false a failed encoding is tolerated, and the header goes out with
    // whatever the encoder left in wbxml.
    if (encoded != kOk && mustEncode) {
        return false;
    }
    data.Append(wbxml);
    return true;
}

// For the 39 characters of "application/x-wap-prov.browser-settings" the third octet is 44 and the
// one behind 0x1F is 42. Each length is a single octet with its top bit clear, so the type text
// may have at most 122 characters.
std::string textTypeHeader(unsigned char transaction, const char* type)
{
    std::string header;
    header.push_back(static_cast<char>(transaction));
    header.push_back(0x06);
    const std::size_t length = std::strlen(type);
    header.push_back(static_cast<char>(length + 5)); // 1F, length, text, 00, 81 EA
    header.push_back(0x1F);
    header.push_back(static_cast<char>(length + 3));
    header += type;
    header.push_back(0x00);
    header.push_back(static_cast<char>(0x81));
    header.push_back(static_cast<char>(0xEA));
    return header;
}

// The payload behind the WSP headers, or false when the headers run past it.
bool payloadOf(const CBuffer& data, CBuffer* payload)
{
    if (data.GetSize() < 3) {
        return false;
    }
    const unsigned h = data[2];
    // Needs one octet of payload or more: with h = 44, 47 octets are refused and 48 give a payload
    // of one. The test also keeps the unsigned subtraction below from wrapping.
    if (h + 3 >= data.GetSize()) {
        return false;
    }
    return payload->Copy(data.GetData() + h + 3, data.GetSize() - h - 3);
}

} // namespace

CSmOtaWapPushSi::CSmOtaWapPushSi()
    : CSmAppService(9200, 2948)
{
    m_type = static_cast<ESmObjType>(258);
}

CSmOtaWapPushSi::CSmOtaWapPushSi(const CSmAppService& received)
    : CSmAppService(received)
{
    m_type = static_cast<ESmObjType>(258);
}

// Replaces the document half only; m_appData follows at the next EncodeAppData.
CSmOtaWapPushSi& CSmOtaWapPushSi::operator=(const CWapPushSi& document)
{
    CWapPushSi::operator=(document);
    return *this;
}

void CSmOtaWapPushSi::Reset()
{
    CSmAppService::Reset();
    CWapPushSi::Reset();
}

bool CSmOtaWapPushSi::EncodeAppData()
{
    // The third octet counts the header octets behind it, here one; a longer header needs a new
    // count.
    return buildPayload(m_appData, 2800, std::string("\x55\x06\x01\xAE", 4), *this, false);
}

CSmOtaBookmark::CSmOtaBookmark()
    : CSmAppService(49154, 49999)
{
    m_type = static_cast<ESmObjType>(259);
}

CSmOtaBookmark& CSmOtaBookmark::operator=(const CBrowserBookmark& document)
{
    CBrowserBookmark::operator=(document);
    return *this;
}

// Both bases have a Reset for their own half, so each must be called to empty the whole item.
void CSmOtaBookmark::Reset()
{
    CSmAppService::Reset();
    CBrowserBookmark::Reset();
}

bool CSmOtaBookmark::EncodeAppData()
{
    return buildPayload(
        m_appData, 2800, textTypeHeader(0xFF, "application/x-wap-prov.browser-bookmarks"), *this, false);
}

CSmOtaWapSetting::CSmOtaWapSetting()
    : CSmAppService(49154, 49999)
{
    m_type = static_cast<ESmObjType>(260);
}

CSmOtaWapSetting::CSmOtaWapSetting(const CSmAppService& received)
    : CSmAppService(received)
{
    m_type = static_cast<ESmObjType>(260);
}

CSmOtaWapSetting& CSmOtaWapSetting::operator=(const CWapSetting& document)
{
    CWapSetting::operator=(document);
    return *this;
}

void CSmOtaWapSetting::Reset()
{
    CSmAppService::Reset();
    CWapSetting::Reset();
}

bool CSmOtaWapSetting::EncodeAppData()
{
    return buildPayload(m_appData, 15360, textTypeHeader(0x01, "application/x-wap-prov.browser-settings"), *this, true);
}

bool CSmOtaWapSetting::DecodeAppData()
{
    // The payload gets a buffer of its own, so DecodeWbxml does not read from m_appData while it
    // changes this item.
    CBuffer payload(0);
    return payloadOf(m_appData, &payload) && DecodeWbxml(payload) == kOk;
}

CSmOtaWapPushDRM::CSmOtaWapPushDRM()
    : CSmAppService(9200, 2948)
{
    m_type = static_cast<ESmObjType>(267);
}

CSmOtaWapPushDRM::CSmOtaWapPushDRM(const COtaXmlDoc& document)
    : CSmAppService(9200, 2948)
    , COtaXmlDoc(document)
{
    m_type = static_cast<ESmObjType>(267);
}

void CSmOtaWapPushDRM::Reset()
{
    CSmAppService::Reset();
    COtaXmlDoc::Reset();
}

bool CSmOtaWapPushDRM::EncodeAppData()
{
    // Has to come before buildPayload, which does the encoding.
    SetWbxmlVersion(3);
    return buildPayload(m_appData, 15360, std::string("\x01\x06\x03\xCB\xAF\x88", 6), *this, true);
}

} // namespace Briefpost
