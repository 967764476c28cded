// Contacts and books for the module's tests, and a modal run with a
// deadline for dialogs that end by themselves.
#pragma once

#include "modules/Rolodeck/store/ContactLists.h"

#include <chrono>
#include <functional>
#include <string>

class CDialog;

namespace rolodeck::test {

CPersonalInfo MakeContact(
    const std::u16string& name, const std::u16string& mobile = {}, DWORD handle = kNoHandle, DWORD flag = kFlagChanged);
// count contacts with names, several phone numbers, e-mail, address and a
// note, the i-th holding text that needs quoting every few contacts.
ContactList MakeBook(int count, DWORD firstHandle = kNoHandle);

// Runs the dialog modally; the driver (if any) runs once when it shows. A
// dialog still open at the deadline fails the test and is cancelled.
int RunModal(CDialog& dialog, const std::function<void(CDialog&)>& driver = {},
    std::chrono::milliseconds deadline = std::chrono::seconds(20));

} // namespace rolodeck::test
