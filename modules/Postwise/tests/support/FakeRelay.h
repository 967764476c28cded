// The host's relay as the messages module meets it: the shared scripted
// phone's relay, with a log of the message requests. Tests hold an answer
// back until they release it, or drop one as a relay that never answers
// (SwallowAt), keyed by command.
#pragma once

#include "sdk/tests/support/phone/PhoneRelay.h"

#include <vector>

namespace postwise::test {

using verdigo::test::MakeMessage;
using verdigo::test::ScriptedPhone;
using verdigo::test::SentMessage;

struct RelayedEms
{
    int command = 0;
    int sessionType = 0;
    int timeStamp = 0;
    DWORD handle = 0;
    std::u16string recipient;
    std::u16string text;
};

class FakeRelay : public verdigo::test::LoggingPhoneRelay<RelayedEms>
{
public:
    explicit FakeRelay(ScriptedPhone& phone);
    ~FakeRelay() override;

private:
    void Logged(const void* record) override;
};

} // namespace postwise::test
