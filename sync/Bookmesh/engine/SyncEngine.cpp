/*
 * Turns two contact collections and a table of earlier links into rows, then carries the rows out
 * one by one. The order of calls is BeginPairing, PairPcEntry from position 0 until it returns
 * false, PairPhoneContacts, then ApplyItem per row; the user's choices go in between. A row's
 * meaning comes from its state together with which sides it has: a direction whose source side is
 * absent is a deletion. The pairing passes share the mark in each contact's user data, and
 * m_failures runs parallel to m_items.
 */
#include "sync/Bookmesh/engine/SyncEngine.h"

#include <algorithm>

namespace bookmesh {

namespace {

// Mark in a contact's user data that a PC entry has claimed it. BeginPairing resets it to 0, and
// ApplyToPhone later overwrites it with a checksum, so the mark means something only during
// pairing.
constexpr DWORD kPaired = 1;
constexpr DWORD kFlagPhoneChanged = 0x02;
constexpr DWORD kFlagUnchanged = 0x04;
constexpr char16_t kExchangeType[] = u"com.android.exchange";
constexpr char16_t kHtcExchangeType[] = u"com.htc.android.mail.eas";

// Link records hold the handle as a signed number, so 0xFFFFFFFF compares as -1.
std::int32_t handleOf(const CPersonalInfo& contact)
{
    return static_cast<std::int32_t>(contact.GetHandle());
}

} // namespace

// Apart from the conversion settings, which are moved in, the arguments are kept by reference, the
// map inside m_conversion; they must outlive the engine.
SyncEngine::SyncEngine(const PbSyncSettings& settings, const FieldMap& map, ConversionSettings conversion,
    PcStore& store, CPbMappingTable& table, ContactList& phone, const AccountList& accounts)
    : m_settings(settings)
    , m_conversion(map, std::move(conversion))
    , m_store(store)
    , m_table(table)
    , m_phone(phone)
    , m_accounts(accounts)
{ }

void SyncEngine::BeginPairing(bool firstRun)
{
    m_items.clear();
    m_failures.clear();
    m_firstRun = firstRun;
    m_byName.clear();
    for (auto it = m_phone.begin(); it != m_phone.end(); ++it) {
        it->SetUserData(0);
        if (firstRun)
            m_byName.emplace(it->GetDisplayName(), it);
    }
}

// With neither rule set, the conflict stays in the row. ApplyItem then writes to neither side
// until SwitchDirection gives the row a direction.
int SyncEngine::ApplyConflictRule(int state) const
{
    if (state != kConflict)
        return state;
    if (m_settings.conflictRule == kConflictPcWins)
        return kPcToPhone;
    if (m_settings.conflictRule == kConflictPhoneWins)
        return kPhoneToPc;
    return kConflict;
}

int SyncEngine::Classify(
    const CPcFieldArray& fields, DWORD storedPc, const CPersonalInfo& contact, DWORD storedPhone) const
{
    // The flags are tested before any checksum and in this order, so a contact already written
    // from the PC is identical whatever else is set. kFlagFromPc, 0x55, contains 0x10 and
    // therefore stops here too.
    const DWORD flags = contact.GetFlag();
    if (flags & kFlagWrittenToPhone)
        return kIdentical;
    if (flags & kFlagPhoneChanged)
        return kPhoneToPc;
    if (flags & kFlagUnchanged)
        return kIdentical;
    // An entry whose picture cannot be converted counts as changed; applying
    // it then fails and says so, and the phone contact stays as it is.
    const std::optional<DWORD> pcNow = m_conversion.PcChecksum(fields);
    const bool pcChanged = !pcNow || *pcNow != storedPc;
    const bool phoneChanged = contact.GetCheckSum() != storedPhone;
    if (!pcChanged && !phoneChanged)
        return kIdentical;
    if (pcChanged && phoneChanged)
        return kConflict;
    return pcChanged ? kPcToPhone : kPhoneToPc;
}

bool SyncEngine::IsExchangeContact(const CPersonalInfo& contact) const
{
    const CxString handle = contact.GetAccountHandle();
    for (const Pim::CAccount& account : m_accounts) {
        if (std::u16string_view(account.GetHandle()) != std::u16string_view(handle))
            continue;
        const std::u16string_view type = account.GetType();
        return type == kExchangeType || type == kHtcExchangeType;
    }
    return false;
}

// The one place that adds to m_items, so each row gets its failure slot at the same index. Only
// include is cleared for an Exchange contact; storedInclude keeps its value, and if that was 1,
// ApplyItem sees the difference and records the row as excluded.
void SyncEngine::AddRow(PB_SYNC_ITEM item)
{
    if (item.include && item.hasPhone && IsExchangeContact(*item.phone))
        item.include = 0;
    m_items.push_back(std::move(item));
    m_failures.push_back(RowFailure::None);
}

// The entry is converted into an empty contact just to learn its display name, the key of
// m_byName. Each unclaimed contact of that name is then copied and overwritten with the entry; if
// the checksum does not move, the entry would change nothing and the two are equal.
ContactList::iterator SyncEngine::FindEqualUnpaired(const CPcFieldArray& fields)
{
    CPersonalInfo converted;
    if (!m_conversion.PcToPhone(converted, fields, true))
        return m_phone.end();
    const auto [first, last] = m_byName.equal_range(converted.GetDisplayName());
    for (auto it = first; it != last; ++it) {
        const ContactList::iterator candidate = it->second;
        if (candidate->GetUserData() == kPaired)
            continue;
        CPersonalInfo trial(*candidate);
        if (m_conversion.PcToPhone(trial, fields, true) && trial.GetCheckSum() == candidate->GetCheckSum())
            return candidate;
    }
    return m_phone.end();
}

ContactList::iterator SyncEngine::FindPartner(std::u16string_view id, CPbMappingTable::Node link)
{
    if (!link || link->phoneHandle == PB_LINK_RECORD::kNoHandle)
        return std::find_if(m_phone.begin(), m_phone.end(), [&](const CPersonalInfo& contact) {
            return contact.GetUserData() != kPaired && std::u16string_view(contact.GetOutlookHandle()) == id;
        });
    const std::int32_t handle = link->phoneHandle;
    return std::find_if(m_phone.begin(), m_phone.end(),
        [&](const CPersonalInfo& contact) { return contact.GetUserData() != kPaired && handleOf(contact) == handle; });
}

void SyncEngine::HoldUnreadEntry(int position)
{
    // An entry the store still lists but could not give this run (a damaged
    // card, a picture it could not write, ...) has not gone: taking it for
    // gone deletes the phone contact now and, once the entry reads again,
    // the entry itself. So its pair gets no row and keeps its record as is.
    const std::u16string id = m_store.GetListedPcEntryId(position);
    if (id.empty())
        return;
    const CPbMappingTable::Node link = m_table.FindById(id);
    const ContactList::iterator partner = FindPartner(id, link);
    // The mark is enough: PairPhoneContacts skips marked contacts, so it makes no deletion row for
    // this one.
    if (partner != m_phone.end())
        partner->SetUserData(kPaired);
}

// An entry that gives no id still returns true, so the caller goes on to the next position; false
// means only that the end is reached.
bool SyncEngine::PairPcEntry(int position)
{
    if (position >= m_store.GetPcEntryCount())
        return false;
    CPcFieldArray fields;
    const std::u16string id = m_store.GetPcEntry(position, fields);
    if (id.empty()) {
        HoldUnreadEntry(position);
        return true;
    }

    PB_SYNC_ITEM item;
    item.storedInclude = item.include = m_settings.addNew ? 1 : 0;
    item.state = kPcToPhone;
    item.pcId = id;
    if (const std::u16string* name = FindPcField(fields, kPcFullName))
        item.pcName = *name;

    PB_LINK_RECORD record;
    item.link = m_table.FindById(id);
    if (item.link) {
        record = *item.link;
        item.storedInclude = item.include = record.include ? 1 : 0;
    }

    auto pairWith = [&](ContactList::iterator contact) {
        contact->SetUserData(kPaired);
        item.phone = contact;
        item.hasPhone = true;
        item.state = ApplyConflictRule(Classify(fields, record.pcChecksum, *contact, record.phoneChecksum));
    };

    const ContactList::iterator match = FindPartner(id, item.link);
    if (!item.link || record.phoneHandle == PB_LINK_RECORD::kNoHandle) {
        if (match != m_phone.end()) {
            pairWith(match);
            if (!item.link)
                item.include = 1;
        } else if (!item.link && m_firstRun) {
            // Without a mapping file, the same contact on both sides is one
            // pair, not two new entries copied across.
            const ContactList::iterator equal = FindEqualUnpaired(fields);
            if (equal != m_phone.end()) {
                equal->SetUserData(kPaired);
                item.phone = equal;
                item.hasPhone = true;
                item.state = kIdentical;
                // Both values are 1 because the record was just added with include 1; ApplyItem
                // then has nothing to write for this identical pair.
                item.storedInclude = item.include = 1;
                PB_LINK_RECORD pair;
                pair.include = 1;
                pair.pcChecksum = m_conversion.PcChecksum(fields).value_or(0);
                pair.phoneChecksum = equal->GetCheckSum();
                pair.phoneHandle = handleOf(*equal);
                pair.SetEntryId(id);
                item.link = m_table.Add(pair);
            }
        }
    } else if (match != m_phone.end()) {
        pairWith(match);
    } else {
        // The phone contact went (or another record took its handle).
        item.state = kPhoneToPc;
        // A row towards the PC without a phone contact deletes the PC entry. With deletion off,
        // both values become 0 so that ApplyItem neither deletes nor rewrites the record.
        if (!m_settings.doDelete)
            item.storedInclude = item.include = 0;
    }
    AddRow(std::move(item));
    return true;
}

void SyncEngine::PairPhoneContacts()
{
    for (auto it = m_phone.begin(); it != m_phone.end(); ++it) {
        if (it->GetUserData() == kPaired)
            continue;
        PB_SYNC_ITEM item;
        item.phone = it;
        item.hasPhone = true;
        item.state = kPcToPhone;
        if (CPbMappingTable::Node node = m_table.FindByHandle(handleOf(*it))) {
            // Its PC entry is gone.
            item.link = node;
            // This row has a phone contact but no pcId, so its direction means deleting that
            // contact. It is ticked only if deletion is on and the pair was included before.
            item.storedInclude = item.include = m_settings.doDelete && node->include ? 1 : 0;
        } else if (*it->GetOutlookHandle()) {
            item.storedInclude = item.include = 0;
        } else {
            item.state = kPhoneToPc;
            item.include = m_settings.addNew ? 1 : 0;
            item.storedInclude = 0;
        }
        AddRow(std::move(item));
    }
    // Must come after both passes, which look up the records still in use by id and by handle.
    m_table.PurgeUnseen();
}

ChangeCounts SyncEngine::CountChanges() const
{
    ChangeCounts counts;
    for (const PB_SYNC_ITEM& item : m_items) {
        if (!item.include)
            continue;
        if (item.state == kPhoneToPc) {
            if (!item.hasPhone)
                ++counts.pcDeleted;
            else if (item.pcId.empty())
                ++counts.pcAdded;
            else
                ++counts.pcModified;
        } else if (item.state == kPcToPhone) {
            if (item.pcId.empty())
                ++counts.phoneDeleted;
            else if (item.hasPhone)
                ++counts.phoneModified;
            else
                ++counts.phoneAdded;
        }
    }
    return counts;
}

void SyncEngine::SetInclude(std::size_t index, bool include, bool exchangeRule)
{
    PB_SYNC_ITEM& item = m_items.at(index);
    item.include = include ? 1 : 0;
    if (exchangeRule && item.include && item.hasPhone && IsExchangeContact(*item.phone))
        item.include = 0;
}

// Switching can turn an addition into a deletion: a new phone contact has no pcId, so its row
// changes from adding a PC entry to erasing the contact. A conflict first becomes PC to phone and
// never returns to being a conflict; identical rows stay as they are.
void SyncEngine::SwitchDirection(std::size_t index)
{
    PB_SYNC_ITEM& item = m_items.at(index);
    if (!item.include)
        return;
    if (item.state == kPcToPhone)
        item.state = kPhoneToPc;
    else if (item.state == kPhoneToPc || item.state == kConflict)
        item.state = kPcToPhone;
}

// A checksum that is not asked for keeps its recorded value. The entry is read even when withPc is
// false, so a row whose entry cannot be read fails before the table is changed.
bool SyncEngine::UpdateLinkRecord(PB_SYNC_ITEM& item, bool withPc, bool withPhone)
{
    CPcFieldArray fields;
    if (!item.pcId.empty() && !m_store.ReadPcEntry(item.pcId, fields))
        return false;
    PB_LINK_RECORD record = item.link ? m_table.Touch(item.link) : PB_LINK_RECORD();
    record.include = item.include;
    if (withPc) {
        const std::optional<DWORD> checksum = m_conversion.PcChecksum(fields);
        if (!checksum)
            return false;
        record.pcChecksum = *checksum;
    }
    if (item.hasPhone) {
        if (withPhone)
            record.phoneChecksum = item.phone->GetCheckSum();
        record.phoneHandle = handleOf(*item.phone);
    }
    record.SetEntryId(item.pcId);
    if (item.link)
        m_table.Replace(item.link, record);
    else
        item.link = m_table.Add(record);
    return true;
}

void SyncEngine::RemoveLinkRecord(PB_SYNC_ITEM& item)
{
    if (!item.link)
        return;
    // Another row may still point at the record (a phone contact whose
    // handle it held); it must not keep a dangling node.
    for (PB_SYNC_ITEM& other : m_items)
        if (&other != &item && other.link == item.link)
            other.link = nullptr;
    m_table.Remove(item.link);
    item.link = nullptr;
}

bool SyncEngine::ApplyToPhone(PB_SYNC_ITEM& item, std::size_t index)
{
    if (item.pcId.empty()) {
        if (item.include != item.storedInclude) {
            // Has to precede the erase, since it takes the handle from item.phone.
            if (!UpdateLinkRecord(item, false, false)) {
                m_failures[index] = RowFailure::LinkPc;
                return false;
            }
            item.storedInclude = item.include;
        }
        if (item.hasPhone) {
            m_phone.erase(item.phone);
            item.hasPhone = false;
        }
        return true;
    }
    CPcFieldArray fields;
    if (!m_store.ReadPcEntry(item.pcId, fields)) {
        m_failures[index] = RowFailure::ReadPc;
        return false;
    }
    // The phone contact changes only once the whole entry converted.
    CPersonalInfo converted;
    if (item.hasPhone)
        converted = *item.phone;
    const std::optional<DWORD> checksum = m_conversion.PcChecksum(fields);
    if (!checksum || !m_conversion.PcToPhone(converted, fields, true)) {
        m_failures[index] = RowFailure::ConvertPc;
        return false;
    }
    converted.SetOutlookHandle(item.pcId.c_str());
    converted.SetFlag(kFlagFromPc);
    converted.SetUserData(*checksum);
    if (item.hasPhone) {
        *item.phone = std::move(converted);
    } else {
        item.phone = m_phone.insert(m_phone.end(), std::move(converted));
        item.hasPhone = true;
    }
    // Made to differ from include on purpose: with include 1 this becomes 0, so the end of
    // ApplyItem sees 1 against 0 and calls UpdateLinkRecord. That stores the id and handle but
    // leaves both checksums as they were.
    item.storedInclude = item.include ? 0 : 1;
    return true;
}

bool SyncEngine::ApplyToPc(PB_SYNC_ITEM& item, std::size_t index)
{
    if (!item.hasPhone) {
        if (!m_store.DeletePcEntry(item.pcId)) {
            m_failures[index] = RowFailure::DeletePc;
            return false;
        }
        // Only after the store has deleted the entry, so a failed deletion keeps its link. Setting
        // storedInclude equal to include then stops ApplyItem from adding a record for the
        // vanished pair.
        RemoveLinkRecord(item);
        item.pcId.clear();
        item.storedInclude = item.include;
        return true;
    }
    CPersonalInfo& contact = *item.phone;
    CPcFieldArray fields;
    if (!item.pcId.empty()) {
        if (!m_store.ReadPcEntry(item.pcId, fields)) {
            m_failures[index] = RowFailure::ReadPc;
            return false;
        }
        // Written over the fields just read, so the update starts from the entry's present
        // contents and not from an empty list.
        m_conversion.PhoneToPc(fields, contact);
        if (!m_store.UpdatePcEntry(item.pcId, fields, int(contact.GetMemory()))) {
            m_failures[index] = RowFailure::UpdatePc;
            return false;
        }
    } else {
        m_conversion.PhoneToPc(fields, contact);
        std::u16string id = m_store.AddPcEntry(fields, int(contact.GetMemory()));
        if (id.empty()) {
            m_failures[index] = RowFailure::AddPc;
            return false;
        }
        // Set before the link is written, because UpdateLinkRecord reads the new entry back by
        // this id and takes the checksum from what the store kept. If linking fails, applying the
        // row again updates this entry and adds no second one.
        item.pcId = std::move(id);
    }
    if (!UpdateLinkRecord(item, true, true)) {
        m_failures[index] = RowFailure::LinkPc;
        return false;
    }
    contact.SetFlag(contact.GetFlag() | kFlagWrittenToPc);
    // Such a contact carries the entry's id instead, which FindPartner compares when there is no
    // record or no handle in it.
    if (contact.GetHandle() == 0xFFFFFFFF)
        contact.SetOutlookHandle(item.pcId.c_str());
    item.storedInclude = item.include;
    return true;
}

bool SyncEngine::ApplyItem(std::size_t index)
{
    if (index >= m_items.size())
        return false;
    PB_SYNC_ITEM& item = m_items[index];
    if (item.include) {
        bool applied = true;
        if (item.state == kPcToPhone)
            applied = ApplyToPhone(item, index);
        else if (item.state == kPhoneToPc)
            applied = ApplyToPc(item, index);
        // A failed row stays as it was: no record may claim it was done.
        if (!applied)
            return true;
    }
    // Reached by unticked rows, whose changed choice is remembered without touching either
    // contact, and by applied rows that left the two values different.
    if (item.include != item.storedInclude) {
        if (!UpdateLinkRecord(item, false, false))
            m_failures[index] = RowFailure::LinkPc;
        else
            item.storedInclude = item.include;
    }
    return true;
}

std::vector<std::size_t> SyncEngine::FailedRows() const
{
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < m_failures.size(); ++i)
        if (m_failures[i] != RowFailure::None)
            rows.push_back(i);
    return rows;
}

} // namespace bookmesh
