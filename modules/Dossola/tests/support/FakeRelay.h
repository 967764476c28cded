// The host's relay as the file manager meets it: the shared scripted
// phone's relay, with a log of the file-manager and cache-refresh requests.
// Holds (HoldAt) are keyed by op, kRefreshOp for cache-refresh records.
#pragma once

#include "sdk/tests/support/phone/PhoneRelay.h"

#include <vector>

namespace dossola::test {

using verdigo::test::ScriptedPhone;
using verdigo::test::StorageNode;
using ScriptedStorage = verdigo::test::PhoneStorage;

struct RelayedFmgr
{
    int op = 0;
    bool refresh = false; // a cache-refresh record
    std::u16string source; // the source object's handle
    std::u16string sourceName;
    std::u16string destination;
    int sessionType = 0;
    int operType = 0;
};

class FakeRelay : public verdigo::test::LoggingPhoneRelay<RelayedFmgr>
{
public:
    explicit FakeRelay(ScriptedPhone& phone);
    ~FakeRelay() override;

    std::vector<int> Ops() const;
    // The op that stands for cache-refresh records in holds and Ops().
    static constexpr int kRefreshOp = -1;
    // Runs f on the phone's storage under the relay's lock.
    template<class F>
    auto WithStorage(F f)
    {
        return WithPhone([&f](ScriptedPhone& phone) { return f(phone.storage); });
    }

private:
    void Logged(const void* record) override;
    int KeyOf(const void* record) const override;
};

} // namespace dossola::test
