// The contacts store format ("Contacts.pbf", "Backup.pbf" and exported
// contacts files): an MFC archive stream of accounts, groups and contacts.
// Writes version 0x0603010B; reads 0x06030108, 0x06030109 and 0x0603010B.
// Every count and length is checked against the bytes left, and against the
// memory its records will take, before anything is allocated: a small file
// cannot make a read take gigabytes. Pure functions on bytes; any thread.
#pragma once

#include "rolodeck_export.h"

#include "modules/Rolodeck/store/ContactLists.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

namespace rolodeck {

class ROLODECK_EXPORT ContactStore
{
public:
    static constexpr std::uint32_t kVersion0108 = 0x06030108;
    static constexpr std::uint32_t kVersion0109 = 0x06030109;
    static constexpr std::uint32_t kVersion010B = 0x0603010B;
    // Field flag of the given name that the reader's name fix adds. It is
    // the PC's own help for its name editors, not a change to the phone:
    // dropped from every contact an update writes to the phone. The writer
    // keeps only the primary bit, so once saved the added field reads back
    // as a given name of the contact's own.
    static constexpr DWORD kNameFixFlag = 0x10000000;

    // Far above what any phone holds; a store with more is refused.
    static constexpr std::size_t kMaxContacts = 60000;
    // What one read may allocate for its records, all counted.
    static constexpr std::size_t kMemoryBudget = std::size_t(768) << 20;

    enum class Result {
        Ok,
        UnknownVersion, // nothing read, no list changed
        Damaged, // negative count, a length past the end, cut inside a record, or too big for memory
    };

    static std::vector<std::uint8_t> WriteStore(
        const AccountList& accounts, const GroupList& groups, const ContactList& contacts);
    // The same bytes handed to sink in runs of up to 32 KiB, so a save needs
    // no copy of the whole store in memory; false as soon as sink is.
    using Sink = std::function<bool(std::span<const std::uint8_t>)>;
    static bool WriteStore(
        const AccountList& accounts, const GroupList& groups, const ContactList& contacts, const Sink& sink);
    // Version 0x0603010B replaces accounts and groups too. On Damaged, the
    // records completed before the damage stay in their lists; why says where.
    static Result ReadStore(std::span<const std::uint8_t> bytes, ContactList& contacts, AccountList& accounts,
        GroupList& groups, std::string* why = nullptr);
    // The same from the next size bytes of a stream, read in runs of 64 KiB:
    // a load needs no copy of the whole file in memory. A stream that ends
    // early is a store cut short.
    static Result ReadStore(std::istream& in, std::uint64_t size, ContactList& contacts, AccountList& accounts,
        GroupList& groups, std::string* why = nullptr);

    // The contact as an update sends it: without the name fix's field, whose
    // value goes back as the contact's name when the contact has none.
    static CPersonalInfo WithoutNameFix(const CPersonalInfo& contact);

    // The field types of version 0x06030109 that were renumbered since.
    static CINFO_TYPE MapOldFieldType(CINFO_TYPE type);
};

} // namespace rolodeck
