/*
 * Answers message requests from an in-memory list. Serve presets success, lets scriptedError
 * override it, and otherwise applies the command to messages or sent. Begin stores the positions
 * of the listed messages, and the get commands walk them through m_cursor. There is no locking
 * here.
 */
#include "modules/Postwise/tests/support/ScriptedMessages.h"

namespace postwise::test {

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

CSmContext& ScriptedMessages::Add(const CSmContext& message)
{
    // The returned reference points into the vector, so it holds only until messages next grows or
    // shrinks.
    messages.push_back(message);
    if (messages.back().GetHandle() == 0xFFFFFFFF)
        messages.back().SetHandle(nextHandle++);
    return messages.back();
}

std::optional<int> ScriptedMessages::scriptedError(int command)
{
    // Failed requests count too. After FailOn(c, 2, 7) the first c succeeds, the second fails with
    // 7 and the third succeeds again.
    const int nth = ++m_counts[command];
    // Setting absent makes the failure lasting and spreads it to every command, not just the one
    // that triggered it.
    if (m_vanish.first == command && nth >= m_vanish.second)
        absent = true;
    if (absent)
        return 54;
    // A rule for this exact request wins over the catch-all stored under 0.
    if (auto it = m_failures.find({command, nth}); it != m_failures.end())
        return it->second;
    if (auto it = m_failures.find({command, 0}); it != m_failures.end())
        return it->second;
    return std::nullopt;
}

void ScriptedMessages::Serve(CEmsCmdBlk& record)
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
            // The stamp is inclusive: with 1000, a message at 999 is left out and one at 1000 is
            // listed. Stamp 0 lists everything.
            if (!honourStamp || record.m_nSessionType != CEmsCmdBlk::kReadSession
                || static_cast<std::uint32_t>(time.ToTimeT()) >= static_cast<std::uint32_t>(record.m_tTimeStamp))
                m_listed.push_back(i);
        }
        break;
    case CEmsCmdBlk::kGetFirst:
    case CEmsCmdBlk::kGetNext:
        if (record.m_nCmd == CEmsCmdBlk::kGetFirst)
            m_cursor = 0;
        if (m_cursor >= m_listed.size()) {
            record.m_nResult = 0;
            record.m_nLastError = 51;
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
        // Dropping the handle makes Add assign a fresh one, so saving a stored message creates a
        // second entry. The new handle goes back in the record.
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
        // An unknown handle changes nothing and still reports success.
        if (CSmContext* m = find(record.m_ems.GetHandle()))
            m->SetRead(1);
        break;
    default:
        break;
    }
}

} // namespace postwise::test
