/*
 * Converts between the phone's message record and a CSmContext, in both directions.
 * ParseMessageRecord reads the fixed fields into locals before it resets and fills the message,
 * then adds the two texts. BuildMessageRecord writes the same fields in the same order, taking its
 * texts from JoinedParties and FullText, so a change of layout has to be made in both. The two box
 * functions translate folder numbers for them.
 */
#include "engine/MessageWire.h"

namespace engine {

namespace {

// The fields before this tail take 20 bytes, so the fixed part is 28; the other 4 of the 32-byte
// minimum belong to the two empty texts.
constexpr std::size_t kReservedTail = 8;

} // namespace

EMsgStoreType StoreTypeOfBox(std::uint16_t box)
{
    switch (box) {
    case 1:
        return MSG_STORE_INBOX;
    case 2:
        return MSG_STORE_SENT;
    case 3:
        return MSG_STORE_DRAFTS;
    // Boxes 4 and 6 share one store type, so a message read from box 6 is written back as box 4.
    case 4:
    case 6:
        return MSG_STORE_OUTBOX;
    case 5:
        return MSG_STORE_FAILED;
    default:
        return MSG_STORE_NONE;
    }
}

std::uint16_t BoxOfStoreType(EMsgStoreType type)
{
    switch (type) {
    case MSG_STORE_INBOX:
        return 1;
    case MSG_STORE_OUTBOX:
        return 4;
    case MSG_STORE_SENT:
        return 2;
    case MSG_STORE_DRAFTS:
        return 3;
    case MSG_STORE_FAILED:
        return 5;
    default:
        return 0;
    }
}

bool ParseMessageRecord(std::span<const std::uint8_t> payload, CSmContext& message)
{
    if (payload.size() < kMessageRecordMin)
        return false;
    PayloadReader r(payload);
    std::uint32_t handle = 0, reserved = 0, time = 0, conversation = 0;
    std::uint16_t box = 0, flags = 0;
    std::span<const std::uint8_t> skipped;
    // The reads go unchecked because the size test above already covers all 28 fixed bytes.
    r.u32(handle);
    r.u16(box);
    r.u16(flags);
    r.u32(reserved);
    r.u32(time);
    r.u32(conversation);
    r.take(kReservedTail, skipped);
    message.Reset();
    message.SetHandle(handle);
    // This bit works inverted: set means memory 0, clear means memory 1. Flags 0x0801 thus give
    // memory 0 and a read message.
    message.SetMemory((flags & kMsgFlagMemory0) ? 0 : 1);
    message.SetStoreType(StoreTypeOfBox(box));
    message.SetConversationId(conversation);
    message.SetRead((flags & kMsgFlagRead) ? 1 : 0);
    message.SetLocked((flags & kMsgFlagLocked) ? 1 : 0);
    message.SetTime(ME_CAL_DATE(static_cast<LONG>(time)));
    std::u16string parties, text;
    // The result is still true here, since the fixed fields are already in the message.
    if (!ReadAdString(r, parties, false))
        return true;
    message.SetPartyPhones(CxString(parties.c_str()), u",");
    if (!ReadAdString(r, text, false))
        return true;
    message.ConstructContent(nullptr, text.c_str());
    return true;
}

std::u16string JoinedParties(const CSmContext& message)
{
    std::u16string joined;
    const auto& parties = message.GetPartyPhones();
    for (POSITION pos = parties.GetHeadPosition(); pos;) {
        const CGsmPhoneNo* number = parties.GetNext(pos);
        if (!number)
            continue;
        // Testing the joined text, not the position, keeps a skipped null entry from leaving a
        // stray comma: "12", null, "34" gives "12,34".
        if (!joined.empty())
            joined += u',';
        joined += static_cast<const char16_t*>(*number);
    }
    return joined;
}

std::u16string FullText(const CSmContext& message)
{
    CSmText text;
    message.GetContent().GetFullText(&text);
    const char16_t* units = text.GetText();
    // A std::u16string must not be built from a null pointer, so no text becomes an empty one.
    return units ? std::u16string(units) : std::u16string();
}

bool BuildMessageRecord(Bytes& out, const CSmContext& message)
{
    const EMsgStoreType type = message.GetStoreType();
    // Checked before the first Put call so that a refusal leaves out as it was. The test relies on
    // the store types running without a gap from inbox to failed.
    if (type < MSG_STORE_INBOX || type > MSG_STORE_FAILED)
        return false;
    std::uint16_t flags = 0;
    if (message.HasRead())
        flags |= kMsgFlagRead;
    if (message.IsLocked())
        flags |= kMsgFlagLocked;
    ME_CAL_DATE when;
    message.GetTime(&when);
    const LONG seconds = when.ToTimeT();
    const DWORD handle = message.GetHandle();
    PutBeU32(out, handle == 0xFFFFFFFF ? 0 : handle);
    PutBeU16(out, BoxOfStoreType(type));
    PutBeU16(out, flags);
    PutBeU32(out, 0);
    PutBeU32(out, seconds == -1 ? 0 : static_cast<std::uint32_t>(seconds));
    PutBeU32(out, message.GetConversationId());
    for (std::size_t i = 0; i < kReservedTail; ++i)
        out.push_back(0);
    WriteAdString(out, JoinedParties(message), false);
    WriteAdString(out, FullText(message), false);
    return true;
}

} // namespace engine
