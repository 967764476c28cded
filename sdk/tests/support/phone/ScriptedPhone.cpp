/*
 * Answers command-block records from in-memory state, writing the reply into the record it was
 * given. ScriptedPhone::Serve rules out an absent phone, then picks a block by the record's type;
 * the contact, message and refresh blocks ask scriptedError for a planned failure before they look
 * at the command. Listing messages spans several records: kBegin builds a list of positions, which
 * kGetFirst and kGetNext walk with a cursor kept in the block. Reading contacts keeps no cursor
 * and finds its place from the handle in the record.
 */
#include "sdk/tests/support/phone/ScriptedPhone.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <type_traits>

namespace verdigo::test {

// The entry for nth 0 and those for single requests are separate keys, so taking back {command, 0}
// leaves a failure set for {command, 2} in force.
void ScriptedBlock::FailOn(int command, int nth, int error)
{
    if (error == 0)
        m_failures.erase({command, nth});
    else
        m_failures[{command, nth}] = error;
}

std::optional<int> ScriptedBlock::scriptedError(int command)
{
    // A new map entry starts at 0, so the first request counts as 1. Requests that end up failing
    // are counted too, which keeps the numbering that of requests sent.
    const int nth = ++m_counts[command];
    ++m_seen;
    // A threshold of 0 means not scripted. With VanishAt(command, 2) the first such request passes
    // and the second sets absent, which then stays set and fails other commands as well.
    if ((m_vanish.first == command && m_vanish.second > 0 && nth >= m_vanish.second)
        || (m_vanishAll > 0 && m_seen >= m_vanishAll))
        absent = true;
    if (absent)
        return cmdblk::kErrNotConnected;
    // The entry for this very request wins over the one for every request: with 60 at nth 2 and 61
    // at nth 0, three requests get 61, 60, 61.
    if (auto it = m_failures.find({command, nth}); it != m_failures.end())
        return it->second;
    if (auto it = m_failures.find({command, 0}); it != m_failures.end())
        return it->second;
    return std::nullopt;
}

// ---- contacts

CPersonalInfo& PhoneBook::Add(const CPersonalInfo& contact)
{
    // The returned reference points into the vector, so a later Add may leave it dangling.
    contacts.push_back(contact);
    contacts.back().SetFlag(0);
    // 0xFFFFFFFF marks a contact without a handle; another value is kept as given.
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
    // Done ahead of the error check, so a picture promised by the last read appears even when this
    // request is scripted to fail.
    for (const std::u16string& path : m_picturesDue)
        std::ofstream(std::filesystem::path(path), std::ios::binary) << picturesAfterTheReply[path];
    m_picturesDue.clear();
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
        // The std::min keeps the unsigned subtraction from wrapping: capacity 2 with 3 contacts
        // reports 0 free.
        record.SetStatusWord(3, static_cast<std::uint32_t>(capacity - std::min(capacity, contacts.size())));
        record.SetStatusWord(5, static_cast<std::uint32_t>(contacts.size()));
        break;
    case CPbCmdBlk::kCloseSession:
        break;
    case CPbCmdBlk::kReadFirst:
    case CPbCmdBlk::kReadNext: {
        std::size_t next = 0;
        // The next contact is found from the handle of the previous one: 0x1001 at position 0
        // gives position 1. An unknown handle gives the size of the list and so ends the walk.
        if (record.m_nCmd == CPbCmdBlk::kReadNext) {
            const int at = indexOf(record.m_hHandle);
            next = at < 0 ? contacts.size() : std::size_t(at + 1);
        }
        if (next >= contacts.size()) {
            fail(CPbCmdBlk::kEndOfList);
            break;
        }
        record.m_PInfo = contacts[next];
        for (int i = 0; i < record.m_PInfo.GetContactInfoCount(); ++i) {
            const CContactInfo& field = record.m_PInfo.GetContactInfo(i);
            // Paths the test did not register are passed over, so no empty file is created for
            // them.
            if (field.GetType() == 0xFE50 && picturesAfterTheReply.contains(field.GetInfoString()))
                m_picturesDue.push_back(field.GetInfoString());
        }
        break;
    }
    case CPbCmdBlk::kAdd:
        if (contacts.size() >= capacity) {
            fail(CPbCmdBlk::kStoreFull);
            break;
        }
        // The handle goes into the record before the copy is stored, so the reply and the stored
        // contact carry the same one.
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
        // Positions are stored, not messages, so a later step returns the message as it is then.
        for (std::size_t i = 0; i < messages.size(); ++i) {
            ME_CAL_DATE time;
            messages[i].GetTime(&time);
            // The stamp is inclusive and compared as unsigned: stamp 2000 against times 1000, 2000
            // and 3000 lists positions 1 and 2. Sessions of another type list everything.
            if (!honourStamp || record.m_nSessionType != CEmsCmdBlk::kReadSession
                || static_cast<std::uint32_t>(time.ToTimeT()) >= static_cast<std::uint32_t>(record.m_tTimeStamp))
                m_listed.push_back(i);
        }
        break;
    case CEmsCmdBlk::kGetFirst:
    case CEmsCmdBlk::kGetNext:
        if (record.m_nCmd == CEmsCmdBlk::kGetFirst)
            m_cursor = 0;
        // The second test keeps a stored position from reading beyond a list that kRemove has
        // shortened since kBegin.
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
        // Clearing the handle makes Add give a new one, so saving a message that already has a
        // handle cannot produce two with the same handle.
        copy.SetHandle(0xFFFFFFFF);
        record.m_ems.SetHandle(Add(copy).GetHandle());
        break;
    }
    case CEmsCmdBlk::kRemove: {
        const DWORD handle = record.m_hHandle;
        // An unknown handle erases nothing and still counts as success.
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
    int command = 0;
    // The cast only serves VisitRecord's signature, as the lambda just reads. For an unknown kind
    // the lambda is not called and the 0 stands.
    VisitRecord(const_cast<void*>(record), [&command](const auto& r) { command = r.m_nCmd; });
    return command;
}

bool ScriptedPhone::Serve(void* record)
{
    return VisitRecord(record, [this](auto& r) {
        using Record = std::remove_reference_t<decltype(r)>;
        // Tested before the dispatch, so requests sent while the whole phone is away do not
        // advance a block's counters.
        if (absent) {
            r.m_nResult = 0;
            r.m_nLastError = cmdblk::kErrNotConnected;
        } else if constexpr (std::is_same_v<Record, CPbCmdBlk>) {
            book.Serve(r);
        } else if constexpr (std::is_same_v<Record, CEmsCmdBlk>) {
            sms.Serve(r);
        } else if constexpr (std::is_same_v<Record, relay::CFmgrCmdBlk>) {
            storage.Serve(r);
        } else if constexpr (std::is_same_v<Record, relay::CCalCmdBlk>) {
            calendar.Serve(r);
        } else if constexpr (std::is_same_v<Record, relay::CBookmarkCmdBlk>) {
            bookmarks.Serve(r);
        } else if constexpr (std::is_same_v<Record, relay::CAppMgrCmdBlk>) {
            apps.Serve(r);
        } else if constexpr (std::is_same_v<Record, relay::CDevInfoCmdBlk>) {
            device.Serve(r);
        } else if constexpr (std::is_same_v<Record, relay::CLogoCmdBlk>) {
            pictures.Serve(r);
        } else if constexpr (std::is_same_v<Record, relay::CVideoCmdBlk>) {
            videos.Serve(r);
        } else if constexpr (std::is_same_v<Record, relay::CMelodyCmdBlk>) {
            ringtones.Serve(r);
        } else if constexpr (std::is_same_v<Record, relay::CAudioCmdBlk>) {
            music.Serve(r);
        } else {
            // A record type added to VisitRecord without a branch here stops the build instead of
            // landing in the refresh block.
            static_assert(std::is_same_v<Record, relay::CReflashCmdBlk>);
            refresh.Serve(r);
        }
    });
}

} // namespace verdigo::test
