// One synchronisation run between the phone's contacts and a PC store:
// pairs PC entries with phone contacts through the mapping table, decides
// per pair what changed where, applies the rules for new, deleted and
// conflicting entries, writes the PC side and leaves the new phone list for
// the phone update. Each call does one entry or one row, so the dialog that
// drives it posts the next call and stays responsive in between. GUI thread
// of the dialog only; it owns the lists, the store and the table.
#pragma once

#include "datamodel/CAccount.h"
#include "datamodel/CPersonalInfo.h"
#include "sync/Bookmesh/core/CPbMappingTable.h"
#include "sync/Bookmesh/core/PbSyncSettings.h"
#include "sync/Bookmesh/engine/ContactConversion.h"

#include <filesystem>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace bookmesh {

using ContactList = std::list<CPersonalInfo>;
using AccountList = std::list<Pim::CAccount>;

enum SyncState : int { kIdentical = 1, kPcToPhone = 2, kPhoneToPc = 3, kConflict = 4 };

// Flag words of a phone contact as the synchronisation uses them.
inline constexpr DWORD kFlagWrittenToPhone = 0x10;
inline constexpr DWORD kFlagFromPc = 0x55;
inline constexpr DWORD kFlagWrittenToPc = 0x08;

struct PB_SYNC_ITEM
{
    int storedInclude = 0;
    int include = 0;
    CPbMappingTable::Node link = nullptr;
    std::u16string pcId;
    int state = kPcToPhone;
    ContactList::iterator phone; // valid while hasPhone
    bool hasPhone = false;
    std::u16string pcName;
    // Set when applying the row failed; the row then stays as it was.
    std::u16string failure;
};

struct ChangeCounts
{
    int pcModified = 0;
    int pcAdded = 0;
    int pcDeleted = 0;
    int phoneModified = 0;
    int phoneAdded = 0;
    int phoneDeleted = 0;

    int Total() const { return pcModified + pcAdded + pcDeleted + phoneModified + phoneAdded + phoneDeleted; }
    bool operator==(const ChangeCounts&) const = default;
};

// What a failed row tells the user: the store's operation and the entry.
enum class RowFailure { None, ReadPc, ConvertPc, AddPc, UpdatePc, DeletePc, LinkPc };

class SyncEngine
{
public:
    SyncEngine(const PbSyncSettings& settings, const FieldMap& map, ConversionSettings conversion, PcStore& store,
        CPbMappingTable& table, ContactList& phone, const AccountList& accounts);

    // Clears the paired marks; firstRun: no mapping file was there, so equal
    // contacts on both sides pair as identical.
    void BeginPairing(bool firstRun);
    // Pairs the PC entry at position; false when position is past the last.
    bool PairPcEntry(int position);
    void PairPhoneContacts();
    ChangeCounts CountChanges() const;

    // Applies the row at index; false past the last row.
    bool ApplyItem(std::size_t index);
    RowFailure FailureOf(std::size_t index) const { return m_failures.at(index); }
    // Rows whose apply failed, in order.
    std::vector<std::size_t> FailedRows() const;

    int Classify(const CPcFieldArray& fields, DWORD storedPc, const CPersonalInfo& contact, DWORD storedPhone) const;
    bool IsExchangeContact(const CPersonalInfo& contact) const;

    // The user's choices on a row: its check mark and its direction.
    void SetInclude(std::size_t index, bool include, bool exchangeRule);
    void SwitchDirection(std::size_t index);

    std::vector<PB_SYNC_ITEM>& Items() { return m_items; }
    const std::vector<PB_SYNC_ITEM>& Items() const { return m_items; }
    const ContactConversion& Conversion() const { return m_conversion; }

private:
    void AddRow(PB_SYNC_ITEM item);
    int ApplyConflictRule(int state) const;
    bool UpdateLinkRecord(PB_SYNC_ITEM& item, bool withPc, bool withPhone);
    void RemoveLinkRecord(PB_SYNC_ITEM& item);
    bool ApplyToPhone(PB_SYNC_ITEM& item, std::size_t index);
    bool ApplyToPc(PB_SYNC_ITEM& item, std::size_t index);
    ContactList::iterator FindEqualUnpaired(const CPcFieldArray& fields);
    // The unpaired phone contact of entry id: by the record's phone handle,
    // or by its Outlook handle when there is no record or no handle in it.
    ContactList::iterator FindPartner(std::u16string_view id, CPbMappingTable::Node link);
    // Keeps the pair of a listed entry that GetPcEntry could not give.
    void HoldUnreadEntry(int position);

    const PbSyncSettings& m_settings;
    ContactConversion m_conversion;
    PcStore& m_store;
    CPbMappingTable& m_table;
    ContactList& m_phone;
    const AccountList& m_accounts;
    std::vector<PB_SYNC_ITEM> m_items;
    std::vector<RowFailure> m_failures;
    bool m_firstRun = false;
    // First run: unpaired phone contacts by display name.
    std::unordered_multimap<std::u16string, ContactList::iterator> m_byName;
};

} // namespace bookmesh
