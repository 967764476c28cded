/*
 * Signs a settings document for sending as a push and checks the signature of a received one. To
 * send, the document part is encoded into m_document, CalcDigest puts the HMAC of those bytes into
 * m_digest, and EncodeAppData joins push header, hex digits and document in m_appData. To receive,
 * DecodeAppData splits m_appData back into the same two fields and Authorize recomputes the HMAC
 * under a key. CalcDigest therefore has to run before EncodeAppData, and DecodeAppData before
 * Authorize.
 */
#include "gsm/Provisioning.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

namespace Briefpost {

namespace {

// The third octet, 0x2F, counts the 47 header octets behind it: the six left in this table, 40 hex
// digits and a zero. The fifth, 0x2D, counts the last 45 of them, so both depend on the digest's
// length.
constexpr unsigned char kPushHeader[] = {0x01, 0x06, 0x2F, 0x1F, 0x2D, 0xB6, 0x91, 0x81, 0x92};

int hexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

bool HmacSha1(const unsigned char* key, int keyLength, const unsigned char* data, int length, CBuffer* out)
{
    if (!out || keyLength < 0 || length < 0 || (!key && keyLength > 0) || (!data && length > 0)) {
        return false;
    }
    if (!out->EnsureCapacity(EVP_MAX_MD_SIZE)) {
        return false;
    }
    static const unsigned char kNothing[1] = {0};
    unsigned int produced = 0;
    // An empty key or empty data is allowed; kNothing stands in so that HMAC gets no null pointer.
    if (!HMAC(EVP_sha1(), key ? key : kNothing, keyLength, data ? data : kNothing, static_cast<std::size_t>(length),
            out->GetData(), &produced)) {
        out->Clear();
        return false;
    }
    out->SetSize(produced);
    return produced == 20;
}

CSmOmaWapProvisioning::CSmOmaWapProvisioning()
    : CSmAppService(9200, 2948)
{
    m_type = static_cast<ESmObjType>(263);
}

// Takes over the port item only; document and digest stay empty until DecodeAppData has read the
// payload.
CSmOmaWapProvisioning::CSmOmaWapProvisioning(const CSmAppService& received)
    : CSmAppService(received)
{
    m_type = static_cast<ESmObjType>(263);
}

// Clone goes through this constructor, so a new field has to be added here and in the assignment
// below.
CSmOmaWapProvisioning::CSmOmaWapProvisioning(const CSmOmaWapProvisioning& other)
    : CSmAppService(other)
    , CWapProvisioning(other)
    , m_sec(other.m_sec)
{
    m_digest.Copy(other.m_digest);
    m_document.Copy(other.m_document);
}

CSmOmaWapProvisioning& CSmOmaWapProvisioning::operator=(const CSmOmaWapProvisioning& other)
{
    if (this != &other) {
        CSmAppService::operator=(other);
        CWapProvisioning::operator=(other);
        m_digest.Copy(other.m_digest);
        m_document.Copy(other.m_document);
        m_sec = other.m_sec;
    }
    return *this;
}

CSmOmaWapProvisioning::~CSmOmaWapProvisioning() = default;

CSmOmaWapProvisioning& CSmOmaWapProvisioning::operator=(const CWapProvisioning& document)
{
    CWapProvisioning::operator=(document);
    // Both belong to the document just replaced; emptying m_document makes CalcDigest encode the
    // new one.
    m_digest.Clear();
    m_document.Clear();
    return *this;
}

void CSmOmaWapProvisioning::Reset()
{
    CSmAppService::Reset();
    CWapProvisioning::Reset();
    m_digest.Clear();
    m_document.Clear();
    m_sec = SecNone;
}

void CSmOmaWapProvisioning::SetEncodedDocument(const CBuffer& wbxml)
{
    m_document.Copy(wbxml);
    // The old MAC covers other bytes, so EncodeAppData refuses until CalcDigest has run again.
    m_digest.Clear();
}

bool CSmOmaWapProvisioning::CalcDigest(const CxString& key, CBuffer* out)
{
    CBuffer* target = out ? out : &m_digest;
    // Encodes only when m_document is empty. Bytes given to SetEncodedDocument, or left by an
    // earlier call, are signed as they are.
    if (m_document.GetSize() == 0 && CWapProvisioning::EncodeWbxml(&m_document) != 0) {
        m_document.Clear();
        return false;
    }
    if (m_document.GetSize() == 0) {
        return false;
    }
    const bool done = HmacSha1(reinterpret_cast<const unsigned char*>(static_cast<const char*>(key)), key.GetLength(),
        m_document.GetData(), static_cast<int>(m_document.GetSize()), target);
    // A digest written to the caller's buffer leaves the item's own digest and method alone.
    if (done && !out) {
        m_sec = SecUserpin;
    }
    return done;
}

bool CSmOmaWapProvisioning::Authorize(const CxString& key) const
{
    if (m_digest.GetSize() != 20 || m_document.GetSize() == 0) {
        return false;
    }
    CBuffer computed(0);
    // Works on the octets as received, not on a new encoding of the parsed document, which need
    // not match them byte for byte.
    if (!HmacSha1(reinterpret_cast<const unsigned char*>(static_cast<const char*>(key)), key.GetLength(),
            m_document.GetData(), static_cast<int>(m_document.GetSize()), &computed)) {
        return false;
    }
    return computed.GetSize() == 20 && CRYPTO_memcmp(computed.GetData(), m_digest.GetData(), 20) == 0;
}

bool CSmOmaWapProvisioning::EncodeAppData()
{
    // Without its MAC the phone could not tell the push from a forged one.
    if (m_digest.GetSize() != 20 || m_document.GetSize() == 0) {
        return false;
    }
    if (!m_appData.EnsureCapacity(15360)) {
        return false;
    }
    CBuffer hex(0);
    ConvertBin2HexAsc(m_digest, &hex);
    m_appData.Clear();
    const unsigned char zero = 0;
    return m_appData.Append(kPushHeader, sizeof kPushHeader) && m_appData.Append(hex.GetData(), hex.GetSize())
        && m_appData.Append(&zero, 1) && m_appData.Append(m_document);
}

bool CSmOmaWapProvisioning::DecodeAppData()
{
    const unsigned char* data = m_appData.GetData();
    const int size = static_cast<int>(m_appData.GetSize());
    if (!data || size < 3) {
        return false;
    }
    const int h = data[2];
    // At least one octet must follow the headers: with h = 47 the document starts at offset 50, so
    // 51 octets are the least accepted.
    if (h + 3 >= size) {
        return false;
    }
    // The document first: reading it resets the item, digest included.
    CBuffer payload(0);
    payload.Copy(data + h + 3, static_cast<unsigned>(size - h - 3));
    if (DecodeWbxml(payload) != 0) {
        m_digest.Clear();
        m_sec = SecNone;
        return false;
    }
    m_digest.Clear();
    m_sec = SecNone;
    // Content type 1F 2D B6, then SEC (0x91) with its value and MAC (0x92)
    // with 40 digits and a zero, all inside the headers.
    if (h >= 7 && data[6] == 0x91) {
        const int sec = data[7] & 0x7F;
        if (!(data[7] & 0x80) || sec > SecUserpinmac) {
            return false; // a method we cannot check is not taken on trust
        }
        // With h = 47 the headers end at offset 49: the digits fill 9 to 48 and the zero closes
        // them. Without a MAC the push still decodes, but HasMac is false and Authorize refuses
        // every key.
        if (h >= 47 && data[8] == 0x92 && data[49] == 0) {
            unsigned char mac[20];
            for (int i = 0; i < 20; ++i) {
                const int high = hexDigit(data[9 + 2 * i]);
                const int low = hexDigit(data[10 + 2 * i]);
                if (high < 0 || low < 0) {
                    return false;
                }
                mac[i] = static_cast<unsigned char>((high << 4) | low);
            }
            // Stored only once all 40 digits have been read, so a bad digit leaves no partial
            // digest.
            m_digest.Copy(mac, 20);
            m_sec = static_cast<ESecMethod>(sec);
        }
    }
    m_document.Copy(payload);
    return true;
}

} // namespace Briefpost
