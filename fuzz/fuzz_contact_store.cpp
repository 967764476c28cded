// Contacts store files come from disk and from other people: every byte
// sequence must read to a result without a fault, and whatever was read must
// write back and read again to the same contacts. Read as a file is (through
// a window over a stream) it must give what the read of the whole bytes gives.
#include "modules/Rolodeck/store/ContactStore.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

using namespace rolodeck;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ContactList contacts;
    AccountList accounts;
    GroupList groups;
    const auto result = ContactStore::ReadStore({data, size}, contacts, accounts, groups);
    {
        ContactList streamed;
        AccountList streamedAccounts;
        GroupList streamedGroups;
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
        if (ContactStore::ReadStore(in, size, streamed, streamedAccounts, streamedGroups) != result
            || ContactStore::WriteStore(streamedAccounts, streamedGroups, streamed)
                != ContactStore::WriteStore(accounts, groups, contacts))
            std::abort();
    }
    if (result != ContactStore::Result::Ok)
        return 0;
    const auto bytes = ContactStore::WriteStore(accounts, groups, contacts);
    ContactList again;
    AccountList accountsAgain;
    GroupList groupsAgain;
    if (ContactStore::ReadStore(bytes, again, accountsAgain, groupsAgain) != ContactStore::Result::Ok
        || again.size() != contacts.size())
        std::abort();
    return 0;
}
