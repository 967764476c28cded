/*
 * Takes a message request from its command name to a phone call and back. ServeEmsCmdBlk looks the
 * name up in kCommands, stores the code in m_nCmd and unpacks the keys; ExecuteEmsCmdBlk makes the
 * matching phone call and records the outcome; a successful record is then packed by packReply.
 * The code steers the switches in all three steps, so a new command needs a table entry, a case in
 * the executor, and cases for unpacking and packing if it carries data.
 */
#include "engine/EmsCmdBlk.h"

#include "engine/CmdBlockServer.h"
#include "engine/PimBlockItems.h"

namespace engine {

namespace {

constexpr BlockKeys emsKey(u"CEmsCmdBlk");

// Zero must stay unused here: ServeEmsCmdBlk takes it to mean that no name matched.
enum : int {
    kOpen = 2,
    kClose = 3,
    kReadFirst = 4,
    kReadNext = 5,
    kSend = 6,
    kSave = 7,
    kRemove = 8,
    kSignature = 9,
    kReadState = 10,
};

struct Command
{
    const char16_t* name;
    int code;
};

constexpr Command kCommands[] = {
    {u"CMD_EMS_BEGIN", kOpen},
    {u"CMD_EMS_END", kClose},
    {u"CMD_EMS_GETFIRST", kReadFirst},
    {u"CMD_EMS_GETNEXT", kReadNext},
    {u"CMD_EMS_SEND", kSend},
    {u"CMD_EMS_SAVE", kSave},
    {u"CMD_EMS_REMOVE", kRemove},
    {u"CMD_EMS_SETTING", kSignature},
    {u"CMD_EMS_SET_READSTATE", kReadState},
};

// A missing recipient does not refuse the request; the record then keeps its default one.
void readRecipient(CUnpackageBlk& package, CEmsCmdBlk& r)
{
    std::u16string text;
    if (ReadItemText(package, emsKey(u"m_Recipient"), text))
        r.m_Recipient = text.c_str();
}

// The keys of the command; false when a required one is missing.
bool unpackRequest(CUnpackageBlk& package, CEmsCmdBlk& r)
{
    std::uint32_t v = 0;
    switch (r.m_nCmd) {
    case kOpen:
        // Only the session type is required. The results of the two reads after it are ignored, so
        // a client may leave out the time stamp and the status.
        if (!ReadItemU32(package, emsKey(u"m_nSessionType"), v))
            return false;
        r.m_nSessionType = static_cast<int>(v);
        ReadItemU32(package, emsKey(u"m_tTimeStamp"), r.m_tTimeStamp);
        // A client's own status comes back unchanged when the phone gives none.
        ReadItemWords(package, emsKey(u"m_smSt"), r.m_smSt);
        return true;
    // Both work from a handle the client already has: reading on passes it to the phone as the
    // starting point, removing names the message with it.
    case kReadNext:
    case kRemove:
        return ReadItemU32(package, emsKey(u"m_hHandle"), r.m_hHandle);
    case kSend:
    case kSave:
        readRecipient(package, r);
        r.m_ems.UnpackData(emsKey(u"m_ems"), package);
        return true;
    case kSignature: {
        std::u16string text;
        if (!ReadItemText(package, emsKey(u"m_szSignature"), text))
            return false;
        // A longer text is cut, not refused, which keeps the record within its limit of 160 units.
        if (text.size() > kMaxSignature)
            text.resize(kMaxSignature);
        r.m_szSignature = std::move(text);
        return true;
    }
    case kReadState:
        r.m_ems.UnpackData(emsKey(u"m_ems"), package);
        return true;
    // Closing a session and reading the first message need no keys, so they pass with nothing
    // read.
    default:
        return true;
    }
}

void packReply(const CEmsCmdBlk& r, CPackageBlk& reply)
{
    // Opening returns the status, and reading returns the message with the handle the client sends
    // back to read on. Saving returns recipient and message as they stand after the phone call.
    // The remaining commands add no items here.
    switch (r.m_nCmd) {
    case kOpen:
        AddItemWords(reply, emsKey(u"m_smSt"), r.m_smSt);
        break;
    case kReadFirst:
    case kReadNext:
        reply.Add(emsKey(u"m_hHandle"), static_cast<unsigned int>(r.m_hHandle));
        r.m_ems.PackData(emsKey(u"m_ems"), reply);
        break;
    case kSave:
        reply.Add(emsKey(u"m_Recipient"), static_cast<const char16_t*>(r.m_Recipient));
        r.m_ems.PackData(emsKey(u"m_ems"), reply);
        break;
    default:
        break;
    }
}

} // namespace

void ServeEmsCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package)
{
    int code = 0;
    for (const Command& c : kCommands)
        if (code == 0 && command == c.name)
            code = c.code;
    server.ServeRecord<CEmsCmdBlk>(
        client, block, command, kKindEms,
        [&](CEmsCmdBlk& r, CPackageBlk&) -> int {
            // An unknown name is refused before any key is read, with a different error than a
            // known command whose keys are missing.
            if (code == 0)
                return kErrNotSupported;
            r.m_nCmd = code;
            // Nothing reaches the phone without the keys the command needs.
            return unpackRequest(package, r) ? 0 : kErrNotConnected;
        },
        [&](CEmsCmdBlk& r, CPackageBlk& reply) {
            if ((code == kReadFirst || code == kReadNext) && r.m_nResult)
                r.m_hHandle = r.m_ems.GetHandle();
            // A failed command adds none of its data items, so the client cannot mistake a partly
            // filled message for a real one.
            if (r.m_nResult)
                packReply(r, reply);
        });
}

bool ExecuteEmsCmdBlk(CMobileEquipment* phone, CEmsCmdBlk& r)
{
    if (!phone)
        return CompleteWithoutPhone(r);
    int result = 0;
    switch (r.m_nCmd) {
    case kOpen:
        ResetProgressRecord();
        result = phone->OpenMessageSession(r.m_nSessionType, r.m_tTimeStamp, r.m_smSt);
        break;
    case kClose:
        result = phone->CloseMessageSession();
        break;
    case kReadFirst:
        result = phone->ReadFirstMessage(r.m_ems);
        r.m_hHandle = r.m_ems.GetHandle();
        break;
    case kReadNext:
        // The handle is input and output here. It moves on only after a success, so after a
        // failure the record still holds the one the client sent.
        result = phone->ReadNextMessage(r.m_hHandle, r.m_ems);
        if (result)
            r.m_hHandle = r.m_ems.GetHandle();
        break;
    case kSend:
        result = phone->SendShortMessage(r.m_Recipient, r.m_ems);
        break;
    case kSave:
        result = phone->SaveMessage(r.m_Recipient, r.m_ems);
        break;
    case kRemove:
        result = phone->DeleteMessage(r.m_hHandle);
        break;
    case kSignature:
        result = phone->SetMessageSignature(r.m_szSignature.c_str());
        break;
    case kReadState:
        // Handle and read flag both come out of the message itself, which is why this request
        // unpacks m_ems and not m_hHandle.
        result = phone->SetMessageReadState(r.m_ems.GetHandle(), r.m_ems.HasRead());
        break;
    default:
        return CompleteUnsupported(r);
    }
    // Any nonzero phone result becomes 1, so a result of 5 is recorded as 1.
    r.m_nResult = result ? 1 : 0;
    // Copied after a success too, unlike in the device information block, so m_nResult alone tells
    // whether the command worked.
    r.m_nLastError = phone->GetLastError();
    return true;
}

bool CEmsCmdBlk::Execute(CMobileEquipment* phone)
{
    return ExecuteEmsCmdBlk(phone, *this);
}

} // namespace engine
