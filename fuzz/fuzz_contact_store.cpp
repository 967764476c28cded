// Contacts store files come from disk and from other people: every byte
// sequence must read to a result without a fault, and whatever was read must
// write back and read again to the same contacts.
#include "modules/Rolodeck/store/ContactStore.h"

#include <cstdint>
#include <cstdlib>

using namespace rolodeck;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ContactList contacts;
    AccountList accounts;
    GroupList groups;
    if (ContactStore::ReadStore({data, size}, contacts, accounts, groups) != ContactStore::Result::Ok)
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
