/*
 * Answers contact requests from an in-memory phone book. Serve first marks the record as
 * successful, then lets absence, a scripted error or the command itself turn that into a failure.
 * The commands share the contacts vector, whose order is the reading order, and nextHandle, which
 * numbers new contacts.
 */
#include "modules/Rolodeck/tests/support/ScriptedPhone.h"

namespace rolodeck::test {

CPersonalInfo& ScriptedPhone::AddContact(const CPersonalInfo& contact)
{
    contacts.push_back(contact);
    contacts.back().SetFlag(kFlagClean);
    // A contact that brings its own handle keeps it; the others are numbered from nextHandle,
    // 0x1001 first.
    if (contacts.back().GetHandle() == kNoHandle)
        contacts.back().SetHandle(nextHandle++);
    // The reference lasts until contacts next grows or loses an entry.
    return contacts.back();
}

std::optional<int> ScriptedPhone::scriptedError(int command)
{
    // Counts the request even when no failure is scripted, so n means the n-th request of this
    // command. After FailOn(c, 2, e) the first c succeeds, the second gives e and the third
    // succeeds. A failure set for an exact n wins over the one for n 0.
    const int nth = ++m_counts[command];
    if (auto it = m_failures.find({command, nth}); it != m_failures.end())
        return it->second;
    if (auto it = m_failures.find({command, 0}); it != m_failures.end())
        return it->second;
    return std::nullopt;
}

int ScriptedPhone::indexOf(DWORD handle) const
{
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        if (contacts[i].GetHandle() == handle)
            return static_cast<int>(i);
    }
    return -1;
}

void ScriptedPhone::Serve(CPbCmdBlk& record)
{
    auto fail = [&](int error) {
        record.m_nResult = 0;
        record.m_nLastError = error;
    };
    record.m_nResult = 1;
    record.m_nLastError = 0;
    if (absent) {
        fail(CPbCmdBlk::kNotConnected);
        return;
    }
    if (const auto error = scriptedError(record.m_nCmd)) {
        fail(*error);
        return;
    }
    switch (record.m_nCmd) {
    case CPbCmdBlk::kOpenSession:
        record.SetStatusWord(1, static_cast<std::uint32_t>(capacity));
        // The min keeps the unsigned subtraction from wrapping: capacity 2 with 3 contacts reports
        // 0 free.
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
            // An unknown handle, such as one deleted since the last read, ends the list instead of
            // restarting it.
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
        // The handle goes into the record before the copy is stored, so the reply and the phone
        // book agree on it.
        record.m_PInfo.SetHandle(nextHandle++);
        record.m_PInfo.SetMemory(1);
        record.m_PInfo.SetFlag(kFlagClean);
        contacts.push_back(record.m_PInfo);
        break;
    case CPbCmdBlk::kModify: {
        const int at = indexOf(record.m_PInfo.GetHandle());
        if (at < 0) {
            fail(CPbCmdBlk::kNotSupported);
            break;
        }
        record.m_PInfo.SetFlag(kFlagClean);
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
        // The record gets new copies, so its list does not share objects with the phone's own.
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

} // namespace rolodeck::test
