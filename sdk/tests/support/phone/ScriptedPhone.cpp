#include "sdk/tests/support/phone/ScriptedPhone.h"

#include <algorithm>
#include <cstring>

namespace verdigo::test {

void ScriptedBlock::FailOn(int command, int nth, int error)
{
    if (error == 0)
        m_failures.erase({command, nth});
    else
        m_failures[{command, nth}] = error;
}

std::optional<int> ScriptedBlock::scriptedError(int command)
{
    const int nth = ++m_counts[command];
    ++m_seen;
    if ((m_vanish.first == command && m_vanish.second > 0 && nth >= m_vanish.second)
        || (m_vanishAll > 0 && m_seen >= m_vanishAll))
        absent = true;
    if (absent)
        return cmdblk::kErrNotConnected;
    if (auto it = m_failures.find({command, nth}); it != m_failures.end())
        return it->second;
    if (auto it = m_failures.find({command, 0}); it != m_failures.end())
        return it->second;
    return std::nullopt;
}

// ---- contacts

CPersonalInfo& PhoneBook::Add(const CPersonalInfo& contact)
{
    contacts.push_back(contact);
    contacts.back().SetFlag(0);
    if (contacts.back().GetHandle() == 0xFFFFFFFF)
        contacts.back().SetHandle(nextHandle++);
    return contacts.back();
}

int PhoneBook::indexOf(DWORD handle) const
{
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        if (contacts[i].GetHandle() == handle)
            return static_cast<int>(i);
    }
    return -1;
}

void PhoneBook::Serve(CPbCmdBlk& record)
{
    auto fail = [&](int error) {
        record.m_nResult = 0;
        record.m_nLastError = error;
    };
    record.m_nResult = 1;
    record.m_nLastError = 0;
    if (const auto error = scriptedError(record.m_nCmd)) {
        fail(*error);
        return;
    }
    switch (record.m_nCmd) {
    case CPbCmdBlk::kOpenSession:
        record.SetStatusWord(1, static_cast<std::uint32_t>(capacity));
        record.SetStatusWord(3, static_cast<std::uint32_t>(capacity - std::min(capacity, contacts.size())));
        record.SetStatusWord(5, static_cast<std::uint32_t>(contacts.size()));
        break;
    case CPbCmdBlk::kCloseSession:
        break;
    case CPbCmdBlk::kReadFirst:
    case CPbCmdBlk::kReadNext: {
        std::size_t next = 0;
        if (record.m_nCmd == CPbCmdBlk::kReadNext) {
            const int at = indexOf(record.m_hHandle);
            next = at < 0 ? contacts.size() : std::size_t(at + 1);
        }
        if (next >= contacts.size()) {
            fail(CPbCmdBlk::kEndOfList);
            break;
        }
        record.m_PInfo = contacts[next];
        break;
    }
    case CPbCmdBlk::kAdd:
        if (contacts.size() >= capacity) {
            fail(CPbCmdBlk::kStoreFull);
            break;
        }
        record.m_PInfo.SetHandle(nextHandle++);
        record.m_PInfo.SetMemory(1);
        record.m_PInfo.SetFlag(0);
        contacts.push_back(record.m_PInfo);
        break;
    case CPbCmdBlk::kModify: {
        const int at = indexOf(record.m_PInfo.GetHandle());
        if (at < 0) {
            fail(CPbCmdBlk::kNotSupported);
            break;
        }
        record.m_PInfo.SetFlag(0);
        contacts[std::size_t(at)] = record.m_PInfo;
        break;
    }
    case CPbCmdBlk::kDelete: {
        const int at = indexOf(record.m_PInfo.GetHandle());
        if (at < 0) {
            fail(CPbCmdBlk::kNotSupported);
            break;
        }
        contacts.erase(contacts.begin() + at);
        break;
    }
    case CPbCmdBlk::kReadAccounts:
        for (const auto& account : accounts)
            record.m_Accounts.AddTail(new Pim::CAccount(account), 0, true);
        break;
    case CPbCmdBlk::kReadGroups:
        for (const auto& group : groups)
            record.m_Groups.AddTail(new Pim::CGroup(group), 0, true);
        break;
    default:
        fail(CPbCmdBlk::kNotSupported);
        break;
    }
}

// ---- messages

CSmContext MakeMessage(const std::u16string& number, const std::u16string& text, LONG time, EMsgStoreType type)
{
    CSmContext message;
    message.SetPartyNum(CGsmPhoneNo(number.c_str()));
    message.SetTime(ME_CAL_DATE(time));
    message.SetStoreType(type);
    CSmText body(text.c_str());
    message.GetContent().AddItem(&body, true, false);
    return message;
}

CSmContext& PhoneMessages::Add(const CSmContext& message)
{
    messages.push_back(message);
    if (messages.back().GetHandle() == 0xFFFFFFFF)
        messages.back().SetHandle(nextHandle++);
    return messages.back();
}

void PhoneMessages::Serve(CEmsCmdBlk& record)
{
    record.m_nResult = 1;
    record.m_nLastError = 0;
    if (const auto error = scriptedError(record.m_nCmd)) {
        record.m_nResult = 0;
        record.m_nLastError = *error;
        return;
    }
    auto find = [this](DWORD handle) -> CSmContext* {
        for (CSmContext& m : messages)
            if (m.GetHandle() == handle)
                return &m;
        return nullptr;
    };
    switch (record.m_nCmd) {
    case CEmsCmdBlk::kBegin:
        m_listed.clear();
        m_cursor = 0;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            ME_CAL_DATE time;
            messages[i].GetTime(&time);
            if (!honourStamp || record.m_nSessionType != CEmsCmdBlk::kReadSession
                || static_cast<std::uint32_t>(time.ToTimeT()) >= static_cast<std::uint32_t>(record.m_tTimeStamp))
                m_listed.push_back(i);
        }
        break;
    case CEmsCmdBlk::kGetFirst:
    case CEmsCmdBlk::kGetNext:
        if (record.m_nCmd == CEmsCmdBlk::kGetFirst)
            m_cursor = 0;
        if (m_cursor >= m_listed.size() || m_listed[m_cursor] >= messages.size()) {
            record.m_nResult = 0;
            record.m_nLastError = cmdblk::kErrEndOfList;
            break;
        }
        record.m_ems = messages[m_listed[m_cursor++]];
        record.m_hHandle = record.m_ems.GetHandle();
        break;
    case CEmsCmdBlk::kSend: {
        if (static_cast<const char16_t*>(record.m_Recipient)[0] == 0) {
            record.m_nResult = 0;
            record.m_nLastError = 23;
            break;
        }
        CSmText text;
        record.m_ems.GetContent().GetFullText(&text);
        sent.push_back({static_cast<const char16_t*>(record.m_Recipient), text.GetText()});
        break;
    }
    case CEmsCmdBlk::kSave: {
        CSmContext copy = record.m_ems;
        copy.SetHandle(0xFFFFFFFF);
        record.m_ems.SetHandle(Add(copy).GetHandle());
        break;
    }
    case CEmsCmdBlk::kRemove: {
        const DWORD handle = record.m_hHandle;
        std::erase_if(messages, [handle](const CSmContext& m) { return m.GetHandle() == handle; });
        break;
    }
    case CEmsCmdBlk::kSetReadState:
        if (CSmContext* m = find(record.m_ems.GetHandle()))
            m->SetRead(1);
        break;
    default:
        break;
    }
}

// ---- media cache

void PhoneRefresh::Serve(relay::CReflashCmdBlk& record)
{
    if (const auto error = scriptedError(record.m_nCmd)) {
        record.m_nResult = 0;
        record.m_nLastError = *error;
        return;
    }
    record.m_nResult = record.m_nCmd == kAllMedia ? 1 : 0;
    record.m_nLastError = record.m_nResult ? 0 : cmdblk::kErrNotSupported;
}

// ---- the whole phone

std::uint32_t RecordKind(const void* record)
{
    std::uint32_t kind = 0;
    std::memcpy(&kind, record, sizeof kind);
    return kind;
}

int RecordCommand(const void* record)
{
    switch (RecordKind(record)) {
    case cmdblk::kKindPbook:
        return static_cast<const CPbCmdBlk*>(record)->m_nCmd;
    case cmdblk::kKindEms:
        return static_cast<const CEmsCmdBlk*>(record)->m_nCmd;
    case cmdblk::kKindFmgr:
        return static_cast<const relay::CFmgrCmdBlk*>(record)->m_nCmd;
    case cmdblk::kKindCal:
        return static_cast<const relay::CCalCmdBlk*>(record)->m_nCmd;
    case cmdblk::kKindBookmark:
        return static_cast<const relay::CBookmarkCmdBlk*>(record)->m_nCmd;
    case cmdblk::kKindAppMgr:
        return static_cast<const relay::CAppMgrCmdBlk*>(record)->m_nCmd;
    case cmdblk::kKindDevInfo:
        return static_cast<const relay::CDevInfoCmdBlk*>(record)->m_nCmd;
    case cmdblk::kKindReflash:
        return static_cast<const relay::CReflashCmdBlk*>(record)->m_nCmd;
    case cmdblk::kKindLogo:
        return static_cast<const relay::CLogoCmdBlk*>(record)->m_nCmd;
    case cmdblk::kKindVideo:
        return static_cast<const relay::CVideoCmdBlk*>(record)->m_nCmd;
    case cmdblk::kKindMelody:
        return static_cast<const relay::CMelodyCmdBlk*>(record)->m_nCmd;
    case cmdblk::kKindAudio:
        return static_cast<const relay::CAudioCmdBlk*>(record)->m_nCmd;
    default:
        return 0;
    }
}

bool ScriptedPhone::Knows(std::uint32_t kind)
{
    switch (kind) {
    case cmdblk::kKindPbook:
    case cmdblk::kKindEms:
    case cmdblk::kKindFmgr:
    case cmdblk::kKindCal:
    case cmdblk::kKindBookmark:
    case cmdblk::kKindAppMgr:
    case cmdblk::kKindDevInfo:
    case cmdblk::kKindReflash:
    case cmdblk::kKindLogo:
    case cmdblk::kKindVideo:
    case cmdblk::kKindMelody:
    case cmdblk::kKindAudio:
        return true;
    default:
        return false;
    }
}

namespace {

// A phone that is away answers every record alike.
template<class Record>
void answerAway(Record& record)
{
    record.m_nResult = 0;
    record.m_nLastError = cmdblk::kErrNotConnected;
}

} // namespace

bool ScriptedPhone::Serve(void* record)
{
    const std::uint32_t kind = RecordKind(record);
    if (!Knows(kind))
        return false;
    auto serve = [this](auto& r, auto& block) {
        if (absent)
            answerAway(r);
        else
            block.Serve(r);
    };
    switch (kind) {
    case cmdblk::kKindPbook:
        serve(*static_cast<CPbCmdBlk*>(record), book);
        break;
    case cmdblk::kKindEms:
        serve(*static_cast<CEmsCmdBlk*>(record), sms);
        break;
    case cmdblk::kKindFmgr:
        serve(*static_cast<relay::CFmgrCmdBlk*>(record), storage);
        break;
    case cmdblk::kKindCal:
        serve(*static_cast<relay::CCalCmdBlk*>(record), calendar);
        break;
    case cmdblk::kKindBookmark:
        serve(*static_cast<relay::CBookmarkCmdBlk*>(record), bookmarks);
        break;
    case cmdblk::kKindAppMgr:
        serve(*static_cast<relay::CAppMgrCmdBlk*>(record), apps);
        break;
    case cmdblk::kKindDevInfo:
        serve(*static_cast<relay::CDevInfoCmdBlk*>(record), device);
        break;
    case cmdblk::kKindReflash:
        serve(*static_cast<relay::CReflashCmdBlk*>(record), refresh);
        break;
    case cmdblk::kKindLogo:
        serve(*static_cast<relay::CLogoCmdBlk*>(record), pictures);
        break;
    case cmdblk::kKindVideo:
        serve(*static_cast<relay::CVideoCmdBlk*>(record), videos);
        break;
    case cmdblk::kKindMelody:
        serve(*static_cast<relay::CMelodyCmdBlk*>(record), ringtones);
        break;
    case cmdblk::kKindAudio:
        serve(*static_cast<relay::CAudioCmdBlk*>(record), music);
        break;
    }
    return true;
}

} // namespace verdigo::test
