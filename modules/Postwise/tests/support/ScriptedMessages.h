// A phone's messages served to the module's requests the way the engine
// serves the messages block: a list opened by BEGIN (a read session sends
// the time stamp: only messages from that second on are listed), walked by
// GETFIRST and GETNEXT, and SEND, SAVE, REMOVE and SET_READSTATE applied to
// it; plus scripted misbehaviour (errors for chosen requests, a phone that is
// away). Used by the fake relay's thread while it runs; tests read it after
// the relay stopped.
#pragma once

#include "datamodel/CEmsCmdBlk.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace postwise::test {

struct SentMessage
{
    std::u16string recipient;
    std::u16string text;
};

class ScriptedMessages
{
public:
    std::vector<CSmContext> messages;
    std::vector<SentMessage> sent;
    DWORD nextHandle = 0x100;
    // Every request answered with result 0 and last error 54.
    bool absent = false;
    // False: a read session lists every message, whatever its time stamp.
    bool honourStamp = true;

    // The n-th request (1-based) of command fails with error; n 0: all of them.
    void FailOn(int command, int nth, int error) { m_failures[{command, nth}] = error; }
    // From the n-th request of command on, the phone is away.
    void VanishAt(int command, int nth) { m_vanish = {command, nth}; }
    CSmContext& Add(const CSmContext& message);

    void Serve(CEmsCmdBlk& record);

private:
    std::optional<int> scriptedError(int command);

    std::map<std::pair<int, int>, int> m_failures;
    std::map<int, int> m_counts;
    std::pair<int, int> m_vanish{0, 0};
    std::vector<std::size_t> m_listed;
    std::size_t m_cursor = 0;
};

// A received (or other store type) message of one text from number.
CSmContext MakeMessage(
    const std::u16string& number, const std::u16string& text, LONG time, EMsgStoreType type = MSG_STORE_INBOX);

} // namespace postwise::test
