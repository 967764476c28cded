/*
 * Builds contact records in memory, either one contact with a chosen handle and flag or a numbered
 * book whose texts follow from the index, so equal arguments give equal contents.
 */
#include "modules/Rolodeck/tests/RolodeckTestData.h"

namespace rolodeck::test {

CPersonalInfo MakeContact(const std::u16string& name, const std::u16string& mobile, DWORD handle, DWORD flag)
{
    CPersonalInfo contact;
    contact.SetName(name.c_str());
    contact.SetMemory(1);
    contact.SetHandle(handle);
    contact.SetFlag(flag);
    contact.Add(0x0701, name.c_str());
    // An empty number adds no field at all, so the contact then has no 0x0B03 entry.
    if (!mobile.empty())
        contact.Add(0x0B03, mobile.c_str());
    return contact;
}

ContactList MakeBook(int count, DWORD firstHandle)
{
    ContactList book;
    for (int i = 0; i < count; ++i) {
        const std::u16string n = QString::number(i).toStdU16String();
        CPersonalInfo contact;
        contact.SetName((u"Person " + n).c_str());
        contact.SetMemory(1);
        // With firstHandle 100 the third contact gets 102; kNoHandle is not counted up but given
        // to each contact.
        contact.SetHandle(firstHandle == kNoHandle ? kNoHandle : firstHandle + DWORD(i));
        contact.SetFlag(kFlagClean);
        contact.Add(0x0701, (u"Given" + n).c_str());
        // Indexes 0, 7, 14 carry a comma and quotes here, and 0, 5, 10 a CR LF below.
        contact.Add(0x0702, (i % 7 == 0 ? u"O'Brien, \"Jr\" " + n : u"Family" + n).c_str());
        contact.Add(0x0B03, (u"+4479" + n).c_str(), nullptr, 0, 1);
        contact.Add(0x0B02, (u"020" + n).c_str());
        contact.Add(0x0800, (u"p" + n + u"@example.org").c_str());
        contact.Add(0x0913, (i % 5 == 0 ? u"1 Long Road\r\nFlat " + n : u"Street " + n).c_str(), nullptr, 7);
        contact.Add(0x0914, u"Leeds", nullptr, 7);
        contact.Add(0x0A00, (u"Note é " + n).c_str());
        book.push_back(contact);
    }
    return book;
}

} // namespace rolodeck::test
