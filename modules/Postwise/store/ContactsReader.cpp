/*
 * Decodes a contacts store into a list of groups and a list of contacts. The path overload loads
 * the whole file and hands its bytes to the span overload, which walks them once from front to
 * back: version, a counted run of string triples, counted groups, then counted contacts with their
 * fields. No offsets are read, so each part must be consumed in full before the next can be found.
 */
#include "modules/Postwise/store/ContactsReader.h"

#include "compat/mfc/CArchive.h"
#include "compat/mfc/CMemFile.h"

#include <fstream>
#include <iterator>
#include <new>
#include <vector>

namespace postwise {

namespace {

constexpr DWORD kContactsVersion = 0x0603010B;
constexpr DWORD kContactDeleted = 32;
constexpr DWORD kDefaultField = 0x100;

} // namespace

bool ReadContactsBytes(std::span<const std::uint8_t> bytes, ContactList& contacts, GroupList& groups)
{
    contacts.clear();
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    DWORD version = 0;
    int count = 0;
    ar >> version;
    if (ar.Failed() || version != kContactsVersion)
        return false;
    ar >> count;
    if (ar.Failed() || count < 0)
        return false;
    std::u16string a, b, c;
    // These strings are dropped; reading them brings the archive to the group count.
    for (int i = 0; i < count; ++i)
        if (!ar.ReadString16(a) || !ar.ReadString16(b) || !ar.ReadString16(c))
            return false;
    ar >> count;
    if (ar.Failed() || count < 0)
        return false;
    groups.clear();
    for (int i = 0; i < count; ++i) {
        // Handle, account handle, name: the order the contacts module writes.
        if (!ar.ReadString16(a) || !ar.ReadString16(b) || !ar.ReadString16(c))
            return false;
        Pim::CGroup group(c.c_str(), 0);
        group.SetHandle(a.c_str());
        group.SetAccountHandle(CxString(b.c_str()));
        groups.push_back(group);
    }
    ar >> count;
    if (ar.Failed() || count < 0)
        return false;
    contacts.clear();
    for (int i = 0; i < count; ++i) {
        std::u16string name;
        DWORD group = 0, memory = 0, handle = 0, flag = 0, fields = 0;
        if (!ar.ReadString16(name))
            return false;
        ar >> group >> memory >> handle >> flag >> fields;
        if (ar.Failed())
            return false;
        CPersonalInfo contact;
        contact.SetName(name.c_str());
        contact.SetGroup(LONG(group));
        contact.SetMemory(LONG(memory));
        contact.SetHandle(handle);
        contact.SetFlag(flag);
        // The field count has no upper check: one larger than the data ends at the first failed
        // read, and the contact being built is not added.
        for (DWORD f = 0; f < fields; ++f) {
            DWORD type = 0, dataId = 0, fieldFlags = 0;
            std::u16string label, value;
            ar >> type;
            if (ar.Failed() || !ar.ReadString16(label) || !ar.ReadString16(value))
                return false;
            ar >> dataId >> fieldFlags;
            if (ar.Failed())
                return false;
            const int isDefault = (fieldFlags & kDefaultField) ? 1 : 0;
            // Bits 8 to 15 of the type pick the call: 0x0B02 gives 0x0B and goes to AddPhone,
            // 0x0C02 gives 0x0C and goes to Add.
            if (((type >> 8) & 0xFF) == 0x0B)
                contact.AddPhone(CINFO_TYPE(type), value.c_str(), label.c_str(), nullptr, dataId, isDefault);
            else
                contact.Add(CINFO_TYPE(type), value.c_str(), label.c_str(), dataId, isDefault);
        }
        // Tested only after the fields are read, since a deleted contact's fields still lie before
        // the next contact. The whole word is compared, so 33 is kept.
        if (flag != kContactDeleted)
            contacts.push_back(contact);
    }
    return true;
}

bool ReadContactsStore(const std::filesystem::path& path, ContactList& contacts, GroupList& groups)
{
    // Cleared before opening, so a missing file leaves contacts empty but groups as they were.
    contacts.clear();
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        return ReadContactsBytes(bytes, contacts, groups);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace postwise
