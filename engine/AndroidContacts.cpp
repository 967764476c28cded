// The contact operations of the agent phone: commands 100, 101, 102, 111 to
// 116 and 199.
#include "engine/C_AndroidME.h"

#include "compat/win/Bytes.h"
#include "compat/win/TextCodec.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace engine {

namespace {

// Carries out the contact requests of the phone: opening and closing a session, listing, reading,
// writing and deleting contacts, and reading accounts and groups. ReadFirstContact and
// ReadNextContact both go through ReadContactList, and the phone keeps the position between them.
// Replies with a contact pass through ParseContact, which hands pictures to m_photos as files in
// the temp folder. A write ends by reading the contact back, so the caller ends up with the
// phone's version.
constexpr std::uint16_t kCmdOpen = 100;
constexpr std::uint16_t kCmdAccounts = 101;
constexpr std::uint16_t kCmdGroups = 102;
constexpr std::uint16_t kCmdReadFirst = 111;
constexpr std::uint16_t kCmdReadNext = 112;
constexpr std::uint16_t kCmdRead = 113;
constexpr std::uint16_t kCmdAdd = 114;
constexpr std::uint16_t kCmdModify = 115;
constexpr std::uint16_t kCmdDelete = 116;
constexpr std::uint16_t kCmdClose = 199;

constexpr std::uint8_t kStatusEndOfList = 6;
constexpr std::uint8_t kStatusListNotReady = 8;
// An agent that keeps answering "not ready" is given up on instead of
// being asked for ever.
constexpr int kListNotReadyRetries = 20;
// With 20 retries this makes at most 21 requests and 20 pauses, or 2 seconds of waiting besides
// the requests themselves.
constexpr int kListNotReadyPauseMs = 100;

constexpr int kErrListRead = 20;
constexpr int kErrContactRead = 21;
constexpr int kErrContactWrite = 22;

// The status is a block of bytes seen as 32-bit words with the low byte first: word 5 takes bytes
// 20 to 23.
void putU32Le(ContactsStatus& status, int word, std::uint32_t value)
{
    compat::putLe32(status, static_cast<std::size_t>(word) * 4, value);
}

} // namespace

// A session type other than 0 opens for writing. Only a reading session whose reply carries the
// count fills in status; in the other cases a status of 0 still gives 1 and the caller's block is
// not touched.
int C_AndroidME::OpenPbSession(int sessionType, ContactsStatus& status)
{
    m_pbStatus.fill(0);
    Bytes payload;
    payload.push_back(sessionType != 0 ? 1 : 0);
    PutBeU32(payload, 0);
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdOpen, payload);
    if (transact(t) != 0)
        return 0;
    const std::uint8_t agentStatus = t.reply.header().status;
    std::uint32_t count = 0;
    PayloadReader r(t.reply.memory());
    if (sessionType == 0 && agentStatus == 0 && r.u32(count)) {
        const std::uint32_t capacity = m_capability.nLimits[0];
        putU32Le(m_pbStatus, 1, capacity);
        // With room for 1000 contacts and 300 on the phone, words 1, 3 and 5 become 1000, 700 and
        // 300. A count above the capacity gives 0 free instead of wrapping round.
        putU32Le(m_pbStatus, 3, capacity >= count ? capacity - count : 0);
        putU32Le(m_pbStatus, 5, count);
        status = m_pbStatus;
        m_lastError = 0;
        return 1;
    }
    return agentStatus == 0 ? 1 : 0;
}

int C_AndroidME::ClosePbSession()
{
    // The session's pictures are on disk before its end is answered.
    m_photos.Flush();
    return closeSession(kCmdClose);
}

int C_AndroidME::ReadFirstContact(PhoneContact& contact)
{
    return ReadContactList(false, contact);
}

int C_AndroidME::ReadNextContact(std::uint32_t, PhoneContact& contact)
{
    return ReadContactList(true, contact);
}

// Asks again while the phone says its list is not ready, and leaves the loop on any other status.
// The end of the list also returns 0, so callers have to look for kErrEndOfList to tell it from a
// failed read.
int C_AndroidME::ReadContactList(bool next, PhoneContact& contact)
{
    CAdTransaction t;
    for (int attempt = 0;; ++attempt) {
        t.request.Set(next ? kCmdReadNext : kCmdReadFirst, nullptr, 0);
        t.SetTimeouts(50000, 40000, -1);
        const int result = transact(t);
        if (result != 0)
            return fail(TransactionError(result, kErrListRead));
        if (t.reply.header().status != kStatusListNotReady)
            break;
        if (attempt >= kListNotReadyRetries)
            return fail(kErrListRead);
        std::this_thread::sleep_for(std::chrono::milliseconds(kListNotReadyPauseMs));
    }
    const std::uint8_t status = t.reply.header().status;
    if (status == kStatusEndOfList)
        return fail(kErrEndOfList);
    if (status != 0)
        return fail(kErrListRead);
    return ParseContact(t.reply, contact) == -1 ? 0 : 1;
}

int C_AndroidME::ReadContact(std::uint32_t handle, PhoneContact& contact)
{
    // The contact is cleared before the request, so after a failure it holds only its handle and
    // memory number, not the old fields.
    contact = PhoneContact{};
    contact.memory = 1;
    contact.handle = handle;
    Bytes payload;
    PutBeU32(payload, handle);
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdRead, payload);
    t.SetTimeouts(120000, 60000, -1);
    const int result = transact(t);
    if (result != 0)
        return fail(TransactionError(result, kErrContactRead));
    if (t.reply.header().status != 0)
        return fail(kErrContactRead);
    return ParseContact(t.reply, contact) == -1 ? 0 : 1;
}

// Works on a contact of its own and replaces the caller's only when the payload could be parsed.
// The result is the number of elements, which may be 0, so callers compare with -1 and do not
// treat 0 as a failure.
int C_AndroidME::ParseContact(const CAdPacket& reply, PhoneContact& contact)
{
    std::uint32_t handle = 0;
    std::vector<CTlvElement> elements;
    const int count = ParseContactPayload(reply.memory(), handle, elements);
    if (count < 0)
        return -1;
    PhoneContact parsed;
    parsed.handle = handle;
    parsed.memory = 1;
    for (const auto& e : elements) {
        const auto type = static_cast<std::uint16_t>(e.type);
        ContactField field;
        field.type = type;
        field.dataId = e.dataId;
        if (type == kTypePhoto) {
            char name[32];
            // Handle 0x1A gives "PBK0000001A.jpg". The name depends on the handle alone, so
            // reading the same contact again uses the same file.
            std::snprintf(name, sizeof name, "PBK%08X.jpg", handle);
            const auto path = m_tempFolder / name;
            // A picture that cannot be written stays on the phone, without error.
            if (!m_photos.Write(path, std::vector<std::uint8_t>(e.data.begin(), e.data.end())))
                continue;
            // The field carries the path of the picture file, not the picture itself.
            field.value = compat::utf8ToUtf16(path.string());
            parsed.fields.push_back(std::move(field));
            continue;
        }
        SplitContactText(e.data, field.value, field.label);
        // The name is not kept among the fields: setName takes it together with its data id.
        if (type == kTypeName) {
            parsed.setName(field.value, e.dataId);
            continue;
        }
        field.preferred = (e.flags & kTlvPreferred) != 0;
        parsed.fields.push_back(std::move(field));
    }
    contact = std::move(parsed);
    return count;
}

int C_AndroidME::AddContact(PhoneContact& contact)
{
    return writeContact(contact, true);
}

int C_AndroidME::ModifyContact(PhoneContact& contact)
{
    return writeContact(contact, false);
}

// The texts of the contact as the phone holds them, taken over where the
// contact holds them cut short; its picture is not written.
void C_AndroidME::keepPhoneTexts(PhoneContact& contact)
{
    Bytes payload;
    PutBeU32(payload, contact.handle);
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdRead, payload);
    t.SetTimeouts(120000, 60000, -1);
    // Failing here does not stop the write: the contact stays as it is and writeContact sends the
    // texts it has.
    if (transact(t) != 0 || t.reply.header().status != 0)
        return;
    std::uint32_t handle = 0;
    std::vector<CTlvElement> elements;
    if (ParseContactPayload(t.reply.memory(), handle, elements) < 0)
        return;
    PhoneContact onPhone;
    for (const auto& e : elements) {
        if (e.type == kTypePhoto)
            continue;
        ContactField field;
        field.type = static_cast<std::uint16_t>(e.type);
        SplitContactText(e.data, field.value, field.label);
        onPhone.fields.push_back(std::move(field));
    }
    // Unlike in ParseContact, the name was put among the fields here, so it is part of what is
    // compared.
    contact.keepLongerTexts(onPhone);
}

int C_AndroidME::writeContact(PhoneContact& contact, bool adding)
{
    // A modify replaces the phone's texts: one the PC could hold only the
    // start of must go back whole.
    if (!adding && contact.mayBeCut())
        keepPhoneTexts(contact);
    Bytes payload;
    // What is built depends on the agent's version, so m_agentInfo has to be filled before a
    // contact is written.
    BuildContactData(payload, contact, adding, m_agentInfo.nVersionNumber);
    CAdTransaction t;
    t.request.SetFromBuffer(adding ? kCmdAdd : kCmdModify, payload);
    t.SetTimeouts(120000, 60000, -1);
    const int result = transact(t);
    std::uint32_t handle = 0;
    PayloadReader r(t.reply.memory());
    if (result != 0)
        return fail(TransactionError(result, kErrContactWrite));
    if (t.reply.header().status != 0 || !r.u32(handle))
        return fail(kErrContactWrite);
    // The handle from the reply is taken over for a modify as well, because the read-back below
    // asks for the contact by it.
    contact.handle = handle;
    if (adding)
        contact.memory = 1;
    // The result is that of the read-back: 1 means the contact now holds what the phone stored,
    // including anything the phone changed.
    return ReadContact(handle, contact);
}

int C_AndroidME::DeleteContact(std::uint32_t handle)
{
    Bytes payload;
    PutBeU32(payload, handle);
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdDelete, payload);
    t.SetTimeouts(15000, 15000, 3);
    const int result = transact(t);
    if (result != 0)
        return fail(TransactionError(result, kErrContactWrite));
    // A refused delete (say, no such contact) is a failure, not a success.
    if (t.reply.header().status != 0)
        return fail(kErrContactWrite);
    return 1;
}

int C_AndroidME::ReadAccounts(std::vector<PhoneAccount>& accounts)
{
    CAdTransaction t;
    t.request.Set(kCmdAccounts, nullptr, 0);
    t.SetTimeouts(30000, 15000, -1);
    const int result = transact(t);
    if (result != 0)
        return fail(TransactionError(result, kErrContactRead));
    if (t.reply.header().status != 0)
        return fail(kErrContactRead);
    // Only a negative result is a failure, so a phone without accounts is not reported as an
    // error.
    if (ParseAccountsReply(t.reply.memory(), accounts) < 0)
        return fail(kErrContactRead);
    return 1;
}

// Follows the same steps as ReadAccounts, but the request carries a 32-bit 0 instead of an empty
// payload. A failed link keeps its own error through TransactionError, while a refusal or an
// unreadable reply gives kErrContactRead.
int C_AndroidME::ReadGroups(std::vector<PhoneGroup>& groups)
{
    Bytes payload;
    PutBeU32(payload, 0);
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdGroups, payload);
    t.SetTimeouts(30000, 15000, -1);
    const int result = transact(t);
    if (result != 0)
        return fail(TransactionError(result, kErrContactRead));
    if (t.reply.header().status != 0)
        return fail(kErrContactRead);
    if (ParseGroupsReply(t.reply.memory(), groups) < 0)
        return fail(kErrContactRead);
    return 1;
}

} // namespace engine
