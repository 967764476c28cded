// The message operations of the agent phone: commands 300 to 307 and 399.
#include "engine/C_AndroidME.h"

#include "engine/MessageWire.h"

#include <algorithm>

namespace engine {

namespace {

constexpr std::uint16_t kSmsCmdOpen = 300;
constexpr std::uint16_t kSmsCmdSend = 303;
constexpr std::uint16_t kSmsCmdSave = 304;
constexpr std::uint16_t kSmsCmdDelete = 305;
constexpr std::uint16_t kSmsCmdRead = 306;
constexpr std::uint16_t kSmsCmdReadState = 307;
constexpr std::uint16_t kSmsCmdClose = 399;

constexpr int kErrMessageSend = 12;
constexpr int kErrSave = 15;
constexpr int kErrNoRecipient = 23;
constexpr int kErrRead = 45;
constexpr int kErrDelete = 46;

// Milliseconds to wait for one message part. A save waits this long in all, a send this long for
// each of its parts.
constexpr int kPerPartMs = 60000;
// Two 32-bit numbers, the handle and the conversation id.
constexpr std::size_t kSaveReplySize = 8;
// The capability limit that bounds the phone's messages.
constexpr std::size_t kLimitMessages = 7;

} // namespace

// Returns 1 when the agent accepts the session, else 0. Session type 0 reads and sends five bytes,
// a zero and the time stamp; other types write and send a single 1. The caller's status is filled
// only for a read whose reply carries the counts.
int C_AndroidME::OpenMessageSession(int sessionType, std::uint32_t timeStamp, MessageStatus& status)
{
    m_smStatus.fill(0);
    const bool writing = sessionType != 0;
    Bytes payload;
    payload.push_back(writing ? 1 : 0);
    if (!writing)
        PutBeU32(payload, timeStamp);
    CAdTransaction t;
    t.request.SetFromBuffer(kSmsCmdOpen, payload);
    const int result = transact(t);
    if (result != 0) {
        // Only a cancel is recorded; for other transaction errors this method leaves m_lastError
        // as it is.
        if (result == kErrCancelled)
            m_lastError = kErrCancelledByUser;
        return 0;
    }
    const std::uint8_t agentStatus = t.reply.header().status;
    std::uint32_t used = 0;
    PayloadReader r(t.reply.memory());
    // A successful reply shorter than eight bytes skips this block: the session still counts as
    // open below, but without figures.
    if (!writing && agentStatus == 0 && r.remaining() >= 8 && r.u32(used)) {
        const std::uint32_t total = m_capability.nLimits[kLimitMessages];
        m_smStatus[1] = total;
        // Only the used count is taken from the reply, the total comes from the capability. With
        // 500 in all and 120 used, 380 are free; with 520 used the result is 0, where a plain
        // unsigned subtraction would wrap.
        m_smStatus[3] = total >= used ? total - used : 0;
        m_smStatus[5] = used;
        status = m_smStatus;
        m_lastError = 0;
        return 1;
    }
    return agentStatus == 0 ? 1 : 0;
}

int C_AndroidME::CloseMessageSession()
{
    return closeSession(kSmsCmdClose);
}

// Sends the same request as ReadNextMessage and does no rewinding of its own.
int C_AndroidME::ReadFirstMessage(CSmContext& message)
{
    return ReadNextMessage(0, message);
}

// The position argument is ignored and the request is empty, so the choice of message lies with
// the agent. Status 6 becomes kErrEndOfList, which lets a caller tell a finished list from a
// failed read.
int C_AndroidME::ReadNextMessage(std::uint32_t, CSmContext& message)
{
    CAdTransaction t;
    t.request.Set(kSmsCmdRead, nullptr, 0);
    const int result = transact(t);
    // A link that failed mid-list is not the end of the list.
    if (result != 0)
        return fail(TransactionError(result, kErrRead));
    const std::uint8_t status = t.reply.header().status;
    if (status != 0)
        return fail(status == 6 ? kErrEndOfList : kErrRead);
    // A record too short to hold a message is a failed read, not an empty
    // message passed off as one of the phone's.
    if (!ParseMessageRecord(t.reply.memory(), message))
        return fail(kErrRead);
    m_lastError = 0;
    return 1;
}

int C_AndroidME::SendShortMessage(const CGsmPhoneNo& recipient, CSmContext& message)
{
    if (recipient.IsEmpty())
        return fail(kErrNoRecipient);
    // The parts are counted on a copy, not on the caller's message. The count only sets the
    // waiting time: the request holds the number and then the text as one string, however many
    // parts it makes.
    CSmContext copy(message);
    bool header = false;
    int segments = 0, perSegment = 0, usedInLast = 0;
    ME_SMS_ENCODE encoding = SMS_ENCODE_AUTO;
    copy.CalcSmUsedCount(&header, &segments, &perSegment, &usedInLast, &encoding);
    Bytes payload;
    WriteAdString(payload, static_cast<const char16_t*>(recipient), false);
    WriteAdString(payload, FullText(copy), false);
    CAdTransaction t;
    t.request.SetFromBuffer(kSmsCmdSend, payload);
    // Three parts wait 180000 ms; a count of zero or less waits one second. The cap of 255 keeps
    // the product at 15300000, well inside an int.
    const int wait = segments > 0 ? static_cast<int>(std::min(segments, 255)) * kPerPartMs : 1000;
    t.SetTimeouts(wait, wait, -1);
    const int result = transact(t);
    if (result != 0)
        return fail(TransactionError(result, kErrMessageSend));
    if (t.reply.header().status != 0)
        return fail(kErrMessageSend);
    return 1;
}

// The recipient argument is unused; the record is built from message alone. On success message
// receives the handle that DeleteMessage and SetMessageReadState take.
int C_AndroidME::SaveMessage(const CGsmPhoneNo&, CSmContext& message)
{
    Bytes payload;
    if (!BuildMessageRecord(payload, message))
        return fail(kErrSave);
    CAdTransaction t;
    t.request.SetFromBuffer(kSmsCmdSave, payload);
    t.SetTimeouts(kPerPartMs, kPerPartMs, -1);
    const int result = transact(t);
    if (result != 0)
        return fail(TransactionError(result, kErrSave));
    PayloadReader r(t.reply.memory());
    std::uint32_t handle = 0, conversation = 0;
    // The size is checked before the two reads, and both must succeed before message is touched,
    // so a bad reply leaves its old handle in place.
    if (t.reply.header().status != 0 || t.reply.memory().size() != kSaveReplySize || !r.u32(handle)
        || !r.u32(conversation))
        return fail(kErrSave);
    message.SetHandle(handle);
    message.SetConversationId(conversation);
    return 1;
}

int C_AndroidME::DeleteMessage(std::uint32_t handle)
{
    Bytes payload;
    PutBeU32(payload, handle);
    CAdTransaction t;
    t.request.SetFromBuffer(kSmsCmdDelete, payload);
    const int result = transact(t);
    if (result != 0)
        return fail(TransactionError(result, kErrDelete));
    if (t.reply.header().status != 0)
        return fail(kErrDelete);
    return 1;
}

int C_AndroidME::SetMessageReadState(std::uint32_t handle, int read)
{
    Bytes payload;
    PutBeU32(payload, handle);
    // Two bytes after the four of the handle; any nonzero read goes out as 1.
    PutBeU16(payload, read ? 1 : 0);
    CAdTransaction t;
    t.request.SetFromBuffer(kSmsCmdReadState, payload);
    const int result = transact(t);
    if (result != 0)
        return fail(TransactionError(result, kErrSave));
    if (t.reply.header().status != 0)
        return fail(kErrSave);
    return 1;
}

// Exchanges nothing with the phone: the text is only stored in this object. Null or empty text
// clears the signature, and longer text is cut to kMaxSignature UTF-16 units.
int C_AndroidME::SetMessageSignature(const char16_t* text)
{
    std::u16string signature = text ? std::u16string(text) : std::u16string();
    if (signature.size() > kMaxSignature)
        signature.resize(kMaxSignature);
    m_signature = std::move(signature);
    m_lastError = 0;
    return 1;
}

} // namespace engine
