// Reads the SMS-DELIVER and SMS-SUBMIT PDUs a phone stores (TS 23.040
// 9.2.2.1 and 9.2.2.2), sorts the parts of long messages into boxes, waits a
// limited time for missing parts and decodes a single PDU or a whole box into
// one message with its EMS objects in their text places. Every length read
// from a PDU is checked against the bytes that are there. One thread at a time.
#pragma once

#include "briefpost_export.h"
#include "gsm/SmMessage.h"
#include "gsm/SmPdu.h"
#include "sdk/CxPtrList.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Briefpost {

// Milliseconds of a monotonic clock; tests give their own.
using DecoderClock = std::function<std::int64_t()>;

class BRIEFPOST_EXPORT CLongSmBox
{
public:
    CLongSmBox(int reference, int segments, const char* sender = "", DecoderClock clock = {});
    CLongSmBox(const CLongSmBox&) = delete;
    CLongSmBox& operator=(const CLongSmBox&) = delete;
    ~CLongSmBox();

    int AddPart(int segment, CSmPDU*& pdu);
    bool CanAssemble() const;
    bool IsExpired() const;
    void Reset();
    CxTypedPtrList<CSmPDU*>& GetList() { return m_parts; }
    int GetMessageId() const { return m_reference; }
    int GetMaxSegments() const { return m_segments; }
    const std::string& GetSender() const { return m_sender; }

private:
    std::int64_t now() const;

    CxTypedPtrList<CSmPDU*> m_parts;
    int m_reference;
    int m_segments;
    std::string m_sender;
    std::int64_t m_lastPart = 0;
    DecoderClock m_clock;
};

class BRIEFPOST_EXPORT CSmPduDecoder
{
public:
    CSmPduDecoder();
    CSmPduDecoder(const CSmPduDecoder&) = delete;
    CSmPduDecoder& operator=(const CSmPduDecoder&) = delete;
    virtual ~CSmPduDecoder();

    void Reset();
    void EnableWaiting(bool on) { m_waiting = on; }
    bool IsEnableWaiting() const { return m_waiting; }
    void GetMsgWaitingCount(int* singles, int* boxes) const;
    int AddSource(const CSmPDU* pdu);
    bool IsConvertible() const;
    int Convert(CSmMessage* message);
    void SetClock(DecoderClock clock) { m_clock = std::move(clock); }

protected:
    int _DecodePduInfo();
    CLongSmBox* _FindLongSmBox(const std::string& sender, int reference, int segments);
    int _Decode(CSmMessage* message, const CSmPDU* pdu);
    int _DecodeServiceMessage(CSmMessage* message);
    int _ConstructContent(CSmMessage* message, const unsigned char* header, const CSmText& text, int codec);
    CSmMedia* _CreateSmObjectFromUserData(const unsigned char*& cursor, const unsigned char* end);
    void _ArrangeObjAndText(CSmMessage* message, CSmMedia* item, const std::u16string& text, int& placed);

private:
    // Adds a text run in the body's 8-bit or UTF-16 form.
    void addTextRun(CSmMessage* message, const std::u16string& text);
    // The held-back half of a character split between two segments, added
    // as it is.
    void flushCarry(CSmMessage* message);

    bool m_waiting = true;
    // The high half of a UTF-16 pair that ended the last segment decoded,
    // waiting for its low half at the start of the next one.
    std::u16string m_carry;
    CSmPDU m_working;
    std::string m_workingSender;
    CxTypedPtrList<CSmPDU*> m_singles;
    CxTypedPtrList<CLongSmBox*> m_boxes;
    DecoderClock m_clock;
};

// The first information element with the id in a user-data header (length
// octet first), or null; never reads outside the header.
BRIEFPOST_EXPORT const unsigned char* FindInfoElement(const unsigned char* header, int id);

} // namespace Briefpost
