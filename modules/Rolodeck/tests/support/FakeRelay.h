// The host's relay as the contacts module meets it: the shared scripted
// phone's relay, with a log of the contact requests. Holds (HoldAt) are
// keyed by command.
#pragma once

#include "sdk/tests/support/phone/PhoneRelay.h"

#include <vector>

namespace rolodeck::test {

using verdigo::test::ScriptedPhone;

struct RelayedRequest
{
    int command = 0;
    DWORD handle = 0; // m_hHandle for reads, the contact's handle otherwise
    std::u16string name; // the contact's name for adds, modifies, deletes
    DWORD flag = 0; // the contact's flag word for adds, modifies, deletes
    bool answered = false; // false: no reply window, freed by the relay
};

class FakeRelay : public verdigo::test::LoggingPhoneRelay<RelayedRequest>
{
public:
    explicit FakeRelay(ScriptedPhone& phone);
    ~FakeRelay() override;

private:
    void Logged(const void* record) override;
};

} // namespace rolodeck::test
