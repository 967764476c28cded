// Contacts and books for the module's tests.
#pragma once

#include "modules/Rolodeck/store/ContactLists.h"

#include <string>

namespace rolodeck::test {

CPersonalInfo MakeContact(
    const std::u16string& name, const std::u16string& mobile = {}, DWORD handle = kNoHandle, DWORD flag = kFlagChanged);
// count contacts with names, several phone numbers, e-mail, address and a
// note, the i-th holding text that needs quoting every few contacts.
ContactList MakeBook(int count, DWORD firstHandle = kNoHandle);

} // namespace rolodeck::test
