/*
 * Carries contact requests from a client's package to the phone object and the results back.
 * ServePbCmdBlk unpacks the request into a CPbCmdBlk and gives the server the function that packs
 * the reply; Execute runs the record's command on the phone through ExecutePbCmdBlk. The record is
 * the only state the two sides share: inputs, outputs, result and last error all live in it.
 * ToPersonalInfo and FromPersonalInfo convert contacts on the way in and out.
 */
#include "engine/PbCmdBlk.h"

#include "compat/commonry/Commonry.h"
#include "engine/CMobileEquipment.h"
#include "engine/CmdBlockServer.h"
#include "engine/SharedRecords.h"

#include <cstring>

namespace engine {

namespace {

constexpr char16_t kPrefix[] = u"CPbCmdBlk";

// Builds the package key of a member, for example "CPbCmdBlk::m_nCmd". The keys are plain strings
// that the other side of the package must use too, so renaming a C++ member must not change them.
CxString key(const char16_t* member)
{
    CxString k(kPrefix);
    k += u"::";
    k += member;
    return k;
}

// Leaves value alone unless the entry exists and is exactly 4 bytes long. The memcpy avoids
// assuming that the package's data is aligned for an int.
bool readInt(CUnpackageBlk& package, const char16_t* member, std::int32_t& value)
{
    void* data = nullptr;
    DWORD length = 0;
    if (!package.GetData(key(member), data, length) || length != 4)
        return false;
    std::memcpy(&value, data, 4);
    return true;
}

// A missing or odd-sized number does not fail the request: the record keeps its initial value for
// it. The result and last error are not read, as they are outputs.
void unpackRequest(CUnpackageBlk& package, CPbCmdBlk& r)
{
    std::int32_t v = 0;
    if (readInt(package, u"m_nCmdType", v))
        r.m_nCmdType = static_cast<std::uint32_t>(v);
    if (readInt(package, u"m_nCmd", v))
        r.m_nCmd = v;
    if (readInt(package, u"m_nSessionType", v))
        r.m_nSessionType = v;
    void* data = nullptr;
    DWORD length = 0;
    // Copied only at the exact size of 32 bytes; with any other length the array stays zeroed.
    if (package.GetData(key(u"m_PInfoSt"), data, length) && length == r.m_PInfoSt.size())
        std::memcpy(r.m_PInfoSt.data(), data, length);
    if (readInt(package, u"m_hHandle", v))
        r.m_hHandle = static_cast<std::uint32_t>(v);
    r.m_PInfo.UnpackData(key(u"m_PInfo"), package);
    r.m_Accounts.UnpackData(key(u"m_Accounts"), package);
    r.m_Groups.UnpackData(key(u"m_Groups"), package);
}

// Uses the same keys as unpackRequest, plus the result and the last error. A field added to one
// function usually needs its line in the other.
void packReply(const CPbCmdBlk& r, CPackageBlk& reply)
{
    reply.Add(key(u"m_nCmdType"), static_cast<unsigned int>(r.m_nCmdType));
    reply.Add(key(u"m_nCmd"), r.m_nCmd);
    reply.Add(key(u"m_nSessionType"), r.m_nSessionType);
    reply.Add(key(u"m_PInfoSt"), r.m_PInfoSt.data(), DWORD(r.m_PInfoSt.size()));
    reply.Add(key(u"m_hHandle"), static_cast<unsigned int>(r.m_hHandle));
    reply.Add(key(u"m_nResult"), r.m_nResult);
    reply.Add(key(u"m_nLastError"), r.m_nLastError);
    r.m_PInfo.PackData(key(u"m_PInfo"), reply);
    r.m_Accounts.PackData(key(u"m_Accounts"), reply);
    r.m_Groups.PackData(key(u"m_Groups"), reply);
}

void toAccounts(const std::vector<PhoneAccount>& in, Pim::CAccounts& out)
{
    // Drops the accounts that came in with the request, so that the reply lists only the phone's.
    out.RemoveAll();
    for (const auto& a : in) {
        auto* account = new Pim::CAccount(a.name.c_str(), a.type.c_str());
        account->SetHandle(a.handle.c_str());
        out.AddTail(account, 0, true);
    }
}

void toGroups(const std::vector<PhoneGroup>& in, Pim::CGroups& out)
{
    out.RemoveAll();
    for (const auto& g : in) {
        auto* group = new Pim::CGroup(g.name.c_str(), g.flags);
        group->SetHandle(g.handle.c_str());
        group->SetAccountHandle(CxString(g.accountHandle.c_str()));
        out.AddTail(group, 0, true);
    }
}

} // namespace

void ToPersonalInfo(const PhoneContact& contact, CPersonalInfo& info)
{
    // Built in a local and moved over at the end, so nothing of the old record survives in info
    // and a half-built contact never shows there.
    CPersonalInfo read;
    read.SetHandle(contact.handle);
    read.SetMemory(1);
    for (const ContactField& f : contact.fields) {
        if (f.type == kTypeName) {
            read.SetName(f.value.c_str());
            continue;
        }
        const int preferred = f.preferred ? 1 : 0;
        // Phone numbers go through AddPhone and other kinds through Add. An empty value skips both
        // and counts as not added, which leads to the fallback below.
        const bool added = !f.value.empty()
            && (cinfo::kindOf(f.type) == cinfo::kKindPhone
                    ? read.AddPhone(f.type, f.value.c_str(), f.label.c_str(), nullptr, f.dataId, preferred)
                    : read.Add(f.type, f.value.c_str(), f.label.c_str(), f.dataId, preferred));
        if (!added) {
            // Empty values travel too, as the phone holds them.
            if (CContactInfo* field = read.Add(CINFO_TYPE(f.type))) {
                // Set takes no preferred argument, unlike the calls above, so the default flag has
                // to be added separately.
                field->Set(f.type, f.value.c_str(), f.label.c_str(), f.dataId);
                if (f.preferred)
                    field->AddFlags(CContactInfo::kDefaultFlag);
            }
        }
    }
    info = std::move(read);
}

PhoneContact FromPersonalInfo(const CPersonalInfo& info)
{
    PhoneContact c;
    c.handle = info.GetHandle();
    c.memory = info.GetMemory();
    c.flags = info.GetFlag();
    // The record keeps at most this much of a name, value or label.
    c.cutAt = CContactInfo::kMaxText;
    // The name lives outside the field list in this record, so it is put first as a field of its
    // own; an empty name yields no field.
    if (info.GetName()[0])
        c.fields.push_back({kTypeName, info.GetName(), u"", 0, false});
    for (int i = 0; i < info.GetContactInfoCount(); ++i) {
        const CContactInfo& f = info.GetContactInfo(i);
        c.fields.push_back({static_cast<std::uint16_t>(f.GetType()), f.GetInfoString(), f.GetLabelName(), f.GetDataId(),
            (f.GetFlags() & CContactInfo::kDefaultFlag) != 0});
    }
    return c;
}

void ServePbCmdBlk(CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command,
    CUnpackageBlk& package)
{
    // The first lambda holds package by reference, so it must run before the caller's package goes
    // away.
    server.ServeRecord<CPbCmdBlk>(
        client, block, command, kKindPbook,
        [&package](CPbCmdBlk& r, CPackageBlk& reply) -> int {
            unpackRequest(package, r);
            if (r.m_nCmdType == kKindPbook)
                return 0;
            // A record of another kind would reach another block's executor.
            r.m_nCmdType = kKindPbook;
            return RefuseUnsupported(r, reply, packReply);
        },
        [](CPbCmdBlk& r, CPackageBlk& reply) { packReply(r, reply); });
}

// Runs one command and stores its outcome in the record. Outputs such as m_PInfo are replaced only
// when the call succeeds; after a failure they still hold what the request brought.
void ExecutePbCmdBlk(CMobileEquipment* phone, CPbCmdBlk& r)
{
    if (!phone) {
        r.m_nResult = 0;
        r.m_nLastError = kErrNotConnected;
        return;
    }
    PhoneContact contact;
    int result = 0;
    switch (r.m_nCmd) {
    case 4: {
        ::ResetProgressRecord();
        ContactsStatus status;
        // Both copies use the size of status, which therefore must not exceed the 32 bytes of
        // m_PInfoSt. The copy back happens whatever the result, so a failed open returns its
        // status too.
        std::memcpy(status.data(), r.m_PInfoSt.data(), status.size());
        result = phone->OpenPbSession(r.m_nSessionType, status);
        std::memcpy(r.m_PInfoSt.data(), status.data(), status.size());
        break;
    }
    case 5:
        result = phone->ClosePbSession();
        break;
    case 6:
    case 7:
        // Command 6 starts the walk and ignores m_hHandle; command 7 continues from the handle
        // given there.
        result = r.m_nCmd == 6 ? phone->ReadFirstContact(contact) : phone->ReadNextContact(r.m_hHandle, contact);
        if (result)
            ToPersonalInfo(contact, r.m_PInfo);
        break;
    case 8:
    case 9:
        contact = FromPersonalInfo(r.m_PInfo);
        result = r.m_nCmd == 8 ? phone->AddContact(contact) : phone->ModifyContact(contact);
        // Converted again after success, so the reply shows the contact as it stands after the
        // call instead of the client's input.
        if (result)
            ToPersonalInfo(contact, r.m_PInfo);
        break;
    case 10:
        // Only the handle of m_PInfo matters for a delete.
        result = phone->DeleteContact(r.m_PInfo.GetHandle());
        break;
    case 11: {
        std::vector<PhoneAccount> accounts;
        result = phone->ReadAccounts(accounts);
        if (result)
            toAccounts(accounts, r.m_Accounts);
        break;
    }
    case 12: {
        std::vector<PhoneGroup> groups;
        result = phone->ReadGroups(groups);
        if (result)
            toGroups(groups, r.m_Groups);
        break;
    }
    default:
        // Returns at once, because the lines after the switch would overwrite the outcome set by
        // this call.
        CompleteUnsupported(r);
        return;
    }
    r.m_nResult = result;
    // Taken right after the command, before another call on the phone object can change it.
    r.m_nLastError = phone->GetLastError();
}

bool CPbCmdBlk::Execute(CMobileEquipment* phone)
{
    // The return value says nothing about the command's success; that is in m_nResult.
    ExecutePbCmdBlk(phone, *this);
    return true;
}

} // namespace engine
