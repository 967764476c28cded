// A received MMS notification (m-notification-ind of OMA-MMS-ENC): the
// outside MMS library is not part of the suite, so the notification is read
// here from the standard, as far as the item needs: sender, subject, the
// address to fetch the message from, its size and transaction id.
#pragma once

#include "briefpost_export.h"
#include "gsm/AppService.h"

#include <cstdint>
#include <string>

namespace Briefpost {

class BRIEFPOST_EXPORT CMmsNotify
{
public:
    virtual ~CMmsNotify() = default;

    // Reads the PDU; false unless it is a well-formed m-notification-ind.
    bool Decode(const unsigned char* data, int length);
    void Reset();

    const std::string& GetSender() const { return m_sender; }
    const std::string& GetSubject() const { return m_subject; }
    const std::string& GetUri() const { return m_uri; }
    const std::string& GetTransactionId() const { return m_transaction; }
    std::uint32_t GetMessageSize() const { return m_size; }
    void Set(const std::string& sender, const std::string& subject, const std::string& uri, std::uint32_t size);

protected:
    std::string m_sender;
    std::string m_subject;
    std::string m_uri;
    std::string m_transaction;
    std::uint32_t m_size = 0;
};

class BRIEFPOST_EXPORT CSmMmsNotify : public CSmAppService, public CMmsNotify
{
public:
    CSmMmsNotify();
    explicit CSmMmsNotify(const CSmAppService& received);
    void Reset() override;
    CSmMedia* Clone() const override { return new CSmMmsNotify(*this); }
    bool DecodeAppData() override;
    // The stored record: position and ports, then the size (16-bit) and the
    // three texts with their lengths.
    bool Load(void* file) override;
    bool Save(void* file) const override;
};

} // namespace Briefpost
