// The host's relay as the handset information module meets it: the shared
// scripted phone's relay, with a log of the device information requests.
#pragma once

#include "modules/Devicard/info/StorageInfo.h"
#include "sdk/tests/support/phone/PhoneRelay.h"

#include <string>
#include <vector>

namespace devicard::test {

using verdigo::test::ScriptedPhone;

struct RelayedRequest
{
    int command = 0;
    bool answered = false; // false: no reply window, freed by the relay
};

class FakeRelay : public verdigo::test::LoggingPhoneRelay<RelayedRequest>
{
public:
    explicit FakeRelay(ScriptedPhone& phone);
    ~FakeRelay() override;

    // Sets the storages the phone reports (under the relay's lock).
    void SetStorages(const STORAGE_INFO& internal, const STORAGE_INFO& external);

private:
    void Logged(const void* record) override;
};

// A page's text as UTF-8, for messages and comparisons.
std::string Utf8(const std::u16string& text);

// A present storage of total bytes, with the given figures.
STORAGE_INFO Storage(std::uint64_t total, std::uint64_t available, std::uint64_t music = 0, std::uint64_t pictures = 0,
    std::uint64_t video = 0, std::uint64_t applications = 0);

} // namespace devicard::test
