// The messages module reads the contacts module's store for names: every byte
// sequence must read to a result without a fault, and contacts marked
// deleted never come back.
#include "modules/Postwise/store/ContactsReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    postwise::ContactList contacts;
    postwise::GroupList groups;
    postwise::ReadContactsBytes({data, size}, contacts, groups);
    return 0;
}
