// OMA client provisioning as a WAP push: the WBXML document signed with
// HMAC-SHA1 under the PIN the user shares with the phone, the MAC carried in
// the push header with the security method USERPIN, and the check of a
// received push. The document's WBXML is given as bytes.
#pragma once

#include "briefpost_export.h"
#include "gsm/AppService.h"
#include "gsm/OtaDocument.h"
#include "sdk/CxString.h"

namespace Briefpost {

// The SEC values of the OMA provisioning bootstrap.
enum ESecMethod : int { SecNone = -1, SecNetwpin = 0, SecUserpin = 1, SecUsernetwpin = 2, SecUserpinmac = 3 };

class BRIEFPOST_EXPORT CSmOmaWapProvisioning : public CSmAppService, public CWapProvisioning
{
public:
    CSmOmaWapProvisioning();
    explicit CSmOmaWapProvisioning(const CSmAppService& received);
    CSmOmaWapProvisioning(const CSmOmaWapProvisioning& other);
    CSmOmaWapProvisioning& operator=(const CSmOmaWapProvisioning& other);
    // The document part; the digest and the encoded document go with it.
    CSmOmaWapProvisioning& operator=(const CWapProvisioning& document);
    ~CSmOmaWapProvisioning() override;

    void Reset() override;
    CSmMedia* Clone() const override { return new CSmOmaWapProvisioning(*this); }

    // The WBXML of the document that is signed and sent; made from the
    // document part by CalcDigest when not set.
    void SetEncodedDocument(const CBuffer& wbxml);
    const CBuffer& GetEncodedDocument() const { return m_document; }
    const CBuffer& GetDigest() const { return m_digest; }

    // HMAC-SHA1 of the encoded document under the key, into out (or the
    // item's digest when out is null). False when there is no document.
    bool CalcDigest(const CxString& key, CBuffer* out);
    // True when the key gives the received MAC (compared in constant time).
    bool Authorize(const CxString& key) const;
    // A received push that carried a MAC under a known method.
    bool HasMac() const { return m_digest.GetSize() == 20; }
    ESecMethod GetSecMethod() const { return m_sec; }

    // No stored record for this kind.
    bool Load(void*) override { return false; }
    bool Save(void*) const override { return false; }
    // Refuses a push without a 20-octet digest.
    bool EncodeAppData() override;
    // Refuses a header that runs past the data, an unknown SEC value, or a
    // document libwbxml cannot read.
    bool DecodeAppData() override;

private:
    CBuffer m_digest;
    CBuffer m_document;
    ESecMethod m_sec = SecNone;
};

// HMAC-SHA1 (RFC 2104) of data under key into out (20 octets); false on failure.
BRIEFPOST_EXPORT bool HmacSha1(
    const unsigned char* key, int keyLength, const unsigned char* data, int length, CBuffer* out);

} // namespace Briefpost
