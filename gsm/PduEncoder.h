// Turns one message into the SMS-SUBMIT PDUs of TS 23.040 9.2.2.2: chooses
// the coding, splits the body into segments, writes the user-data header with
// the concatenation and EMS elements, and puts the service-centre address in
// front. One thread at a time per encoder.
#pragma once

#include "briefpost_export.h"
#include "gsm/SmMessage.h"
#include "gsm/SmPdu.h"

#include <memory>
#include <vector>

namespace Briefpost {

class BRIEFPOST_EXPORT CSmPduEncoder
{
public:
    explicit CSmPduEncoder(const CSmMessage* source = nullptr);
    CSmPduEncoder(const CSmPduEncoder& other);
    CSmPduEncoder& operator=(const CSmPduEncoder& other);
    virtual ~CSmPduEncoder();

    void Reset();
    // Without a source the encoder holds an empty message.
    int SetSource(const CSmMessage* message);
    void EnableScPrefix(bool on) { m_scPrefix = on; }
    bool IsEnableScPrefix() const { return m_scPrefix; }
    bool GetEncodedInfo(bool* enhanced, bool* isLong, ESmCodec* codec);
    bool HasUserDataHeader();
    int Convert(CxTypedPtrList<CSmPDU*>* pdus);
    bool CalcSpaceUsedInfo(bool* header, int* segments, int* room, int* used, ESmCodec* codec);

protected:
    using Group = std::vector<std::unique_ptr<CSmMedia>>;

    int _CreateGroups();
    void _RepositionElements(Group& group);
    int _GenMessageId();
    // The bytes up to and with the validity period; *tpduLength gets the
    // part without the service-centre address. Negative: a result code.
    int _EncodeHeader(CBuffer& bytes, int* tpduLength);
    int _EncodeUserData(const Group& group, int segment, int segments, CBuffer& bytes, int* userDataLength);
    void _RemoveGroups();

private:
    void decide();

    int m_reference = 0;
    bool m_enhanced = false;
    bool m_long = false;
    bool m_scPrefix = true;
    int m_codec = -1;
    int m_freeOctets = 140;
    CSmMessage m_message;
    std::vector<Group> m_groups;
};

// The space a compose window shows for a message.
BRIEFPOST_EXPORT bool CalcSpaceUsedInfo(
    const CSmMessage& message, bool* header, int* segments, int* room, int* used, ESmCodec* codec);
BRIEFPOST_EXPORT bool IsLongMessage(const CSmMessage& message);
// The PDUs a Service Indication push of uri and text (null: empty) takes, and
// the octets of user data left in the last one; false (1 and 0) when it
// cannot be encoded.
BRIEFPOST_EXPORT bool CalcSiPushMsgEncodedSpace(const char* uri, const char* text, int* segments, int* free);

} // namespace Briefpost
