// A phone book served to the module's requests the way the engine serves the
// contacts block: contacts with handles, accounts and groups, plus scripted
// misbehaviour (errors for chosen requests, a capacity, answers held back
// until the test releases them). Used only by the fake relay's thread while
// it runs; tests read it after the relay stopped or under its lock.
#pragma once

#include "modules/Rolodeck/store/ContactLists.h"
#include "modules/Rolodeck/store/PbRequests.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace rolodeck::test {

class ScriptedPhone
{
public:
    std::vector<CPersonalInfo> contacts;
    AccountList accounts;
    GroupList groups;
    std::size_t capacity = 1000000;
    DWORD nextHandle = 0x1001;
    // Every request answered with result 0 and last error 54.
    bool absent = false;

    // The n-th request (1-based) of command fails with error; n 0: all of them.
    void FailOn(int command, int nth, int error) { m_failures[{command, nth}] = error; }
    // A contact added with this handle; returns it.
    CPersonalInfo& AddContact(const CPersonalInfo& contact);

    // Fills the reply into the record as the engine would.
    void Serve(CPbCmdBlk& record);

private:
    std::optional<int> scriptedError(int command);
    int indexOf(DWORD handle) const;

    std::map<std::pair<int, int>, int> m_failures;
    std::map<int, int> m_counts;
};

} // namespace rolodeck::test
