// Application-port messages: the item that carries the port addressing
// element (TS 23.040 IEs 0x04 and 0x05) and the binary payload for an
// application on the phone, and the reader of the WSP push header that
// begins a received payload.
#pragma once

#include "briefpost_export.h"
#include "gsm/Buffer.h"
#include "gsm/SmMedia.h"

#include <cstdint>

namespace Briefpost {

class BRIEFPOST_EXPORT CSmAppService : public CSmMedia
{
public:
    CSmAppService(std::uint32_t originator = 0, std::uint32_t destination = 0);
    CSmAppService(const CSmAppService& other);
    CSmAppService& operator=(const CSmAppService& other);
    ~CSmAppService() override;

    void Reset() override;
    // The payload is set with SetAppData or built by EncodeAppData.
    bool SetData(const void* data, int n) override;
    CSmMedia* Clone() const override { return new CSmAppService(*this); }
    int CalcEncodedSize(bool inOctets, int codec) const override;
    int Encoder(int codec, unsigned char*& cursor, int& room) const override;
    // The stored record: type (its low octet), position and both ports; the
    // application data is not kept. Load reads what follows the type.
    bool Load(void* file) override;
    bool Save(void* file) const override;
    virtual bool EncodeAppData() { return false; }
    virtual bool DecodeAppData() { return false; }

    std::uint32_t GetOriginatorPort() const { return m_originator; }
    void SetOriginatorPort(std::uint32_t port) { m_originator = port; }
    std::uint32_t GetDestinationPort() const { return m_destination; }
    void SetDestinationPort(std::uint32_t port) { m_destination = port; }
    void SetAppData(const CBuffer& data);
    // A received push is authenticated only once its MAC was checked with
    // the shared PIN; everything else reads as unauthenticated.
    bool IsAuthenticated() const { return m_authenticated; }
    void MarkAuthenticated(bool on) { m_authenticated = on; }
    CBuffer& GetAppData() { return m_appData; }
    const CBuffer& GetAppData() const { return m_appData; }

    // Reads one port element at cursor (no further than end); null for any
    // other element or one cut short.
    static CSmAppService* _IeDecoder(const unsigned char*& cursor, const unsigned char* end);

protected:
    bool _Is8BitPort() const { return m_originator <= 255 && m_destination <= 255; }

    std::uint32_t m_originator;
    std::uint32_t m_destination;
    CBuffer m_appData;
    bool m_authenticated = false;
};

// The WSP push header at the start of a received payload (WAP-230 8.2.4.1).
struct BRIEFPOST_EXPORT WspPush
{
    int transactionId = 0;
    int pduType = 0;
    // The content type: a well-known value (0x00-0x7F) or -1 with the text.
    int contentType = -1;
    const char* contentTypeText = nullptr;
    int contentTypeTextLength = 0;
    // The headers and the payload behind them, inside the data given.
    const unsigned char* headers = nullptr;
    int headersLength = 0;
    const unsigned char* payload = nullptr;
    int payloadLength = 0;
};

// False when the data is not a push or any length runs past its end.
BRIEFPOST_EXPORT bool DecodeWspPush(const unsigned char* data, int length, WspPush* out);

} // namespace Briefpost
