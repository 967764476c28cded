/*
 * Tests the engine that pairs PC address book entries with phone contacts and decides which way
 * each pair is copied. A test fills the fake store and the phone list, optionally leaves link
 * records in the mapping table, then calls Pair and inspects the resulting rows: their state,
 * include flag and phone contact. CountChanges, SwitchDirection and SetInclude work on the rows of
 * the latest pairing, so they are called after Pair. Two tests go on to ApplyAll and pair again,
 * which shows what the mapping table carries from one run to the next.
 */
#include "sync/Bookmesh/tests/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

namespace {

using namespace bookmesh;
using namespace bookmesh::test;

// GoogleTest builds a new object of this class for every test, so what one test puts into the
// fixture's members does not reach the next.
class BookmeshEngine : public ::testing::Test, public EngineFixture
{ };

// Finds the first row with this PC entry id, or null if there is none. The pointer points into the
// vector passed in, so it is good only as long as that vector keeps its elements in place;
// subtracting rows.data() from it gives the row index that the engine's methods take.
const PB_SYNC_ITEM* rowOf(const std::vector<PB_SYNC_ITEM>& rows, std::u16string_view id)
{
    for (const PB_SYNC_ITEM& row : rows)
        if (row.pcId == id)
            return &row;
    return nullptr;
}

const PB_SYNC_ITEM* rowOfHandle(const std::vector<PB_SYNC_ITEM>& rows, DWORD handle)
{
    // hasPhone is tested first because a row for an entry without a contact has no phone to ask
    // for a handle.
    for (const PB_SYNC_ITEM& row : rows)
        if (row.hasPhone && row.phone->GetHandle() == handle)
            return &row;
    return nullptr;
}

TEST_F(BookmeshEngine, ClassifyByFlagsThenChecksums)
{
    // Both sides hold the same name and number, so the differences between the cases come from the
    // flag and the stored checksums alone.
    store.add(u"pc", PcEntry(u"Ann", u"Lee", u"123"));
    const CPersonalInfo contact = PhoneContact(7, u"Ann", u"Lee", u"123");
    CPcFieldArray fields = store.entries[0].fields;
    SyncEngine& engine = Engine();
    const DWORD pcNow = *engine.Conversion().PcChecksum(fields);
    const DWORD phoneNow = contact.GetCheckSum();
    struct Case
    {
        DWORD flag;
        DWORD storedPc;
        DWORD storedPhone;
        int state;
    };
    // Flags are decided before checksums: 0x02 gives kPhoneToPc although both stored checksums
    // match, and 0x04 gives kIdentical with stored checksums of 0. With no flag, a stored value
    // that differs from the current one marks its side as changed. For instance pcNow + 1 with an
    // unchanged phoneNow means the PC side moved, hence kPcToPhone; both off by one is a conflict.
    // Adding 1 differs from the current value even when the DWORD wraps.
    const Case cases[] = {
        {0x10, 0, 0, kIdentical}, // written to the phone in this run
        {0x02, pcNow, phoneNow, kPhoneToPc},
        {0x04, 0, 0, kIdentical},
        {0x12, 0, 0, kIdentical}, // 0x10 first
        {0, pcNow, phoneNow, kIdentical},
        {0, pcNow + 1, phoneNow, kPcToPhone},
        {0, pcNow, phoneNow + 1, kPhoneToPc},
        {0, pcNow + 1, phoneNow + 1, kConflict},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flag << " " << c.storedPc << " " << c.storedPhone);
        // A new copy per case keeps the flag of one case from leaking into the next.
        CPersonalInfo flagged(contact);
        flagged.SetFlag(c.flag);
        // The flag word is part of no checksum.
        ASSERT_EQ(flagged.GetCheckSum(), phoneNow);
        EXPECT_EQ(engine.Classify(fields, c.storedPc, flagged, c.storedPhone), c.state);
    }
}

TEST_F(BookmeshEngine, PairsByRecordAndAppliesTheConflictRule)
{
    store.add(u"same", PcEntry(u"Ann", u"Same", u"1"));
    store.add(u"pc-changed", PcEntry(u"Bob", u"Pc", u"2"));
    store.add(u"phone-changed", PcEntry(u"Cat", u"Phone", u"3"));
    store.add(u"both", PcEntry(u"Dan", u"Both", u"4"));
    phone.push_back(PhoneContact(1, u"Ann", u"Same", u"1"));
    phone.push_back(PhoneContact(2, u"Bob", u"Pc", u"2"));
    phone.push_back(PhoneContact(3, u"Cat", u"Phone", u"3"));
    phone.push_back(PhoneContact(4, u"Dan", u"Both", u"4"));
    auto contact = phone.begin();
    // Entries and contacts are walked in step, so they must have been added in the same order for
    // each record to link the right two.
    for (const auto& entry : std::vector<FakePcStore::Entry>(store.entries))
        Remember(entry.id, *contact++);
    // The edits come after Remember, so the records still describe the old data. The PC side of
    // two entries and the phone side of two contacts now differ from it, and "both" is in each
    // group.
    store.find(u"pc-changed")->fields = PcEntry(u"Bob", u"Pc", u"22");
    store.find(u"both")->fields = PcEntry(u"Dan", u"Both", u"44");
    std::next(phone.begin(), 2)->AddPhone(0x0B02, u"333", nullptr, nullptr);
    std::next(phone.begin(), 3)->AddPhone(0x0B02, u"444", nullptr, nullptr);

    struct Case
    {
        int rule;
        int both;
    };
    // The rule touches only the row changed on both sides; the other three keep their state
    // throughout. The value 7 matches none of the named rules and leaves the conflict open, as
    // kConflictAsk does.
    for (const Case c : {Case{kConflictAsk, kConflict}, Case{kConflictPcWins, kPcToPhone},
             Case{kConflictPhoneWins, kPhoneToPc}, Case{7, kConflict}}) {
        SCOPED_TRACE(c.rule);
        settings.conflictRule = c.rule;
        const auto& rows = Pair();
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rowOf(rows, u"same")->state, kIdentical);
        EXPECT_EQ(rowOf(rows, u"pc-changed")->state, kPcToPhone);
        EXPECT_EQ(rowOf(rows, u"phone-changed")->state, kPhoneToPc);
        EXPECT_EQ(rowOf(rows, u"both")->state, c.both);
        for (const PB_SYNC_ITEM& row : rows)
            EXPECT_TRUE(row.include && row.hasPhone);
        EXPECT_EQ(rowOf(rows, u"same")->pcName, u"Ann Same");
    }
    // A conflict is counted nowhere and applied never, until switched.
    settings.conflictRule = kConflictAsk;
    auto& rows = Pair();
    // The first three counts are updates, additions and deletions on the PC, the last three the
    // same on the phone. Here "phone-changed" updates the PC and "pc-changed" updates the phone,
    // while "both" is missing from the sum.
    EXPECT_EQ(Engine().CountChanges(), (ChangeCounts{1, 0, 0, 1, 0, 0}));
    const std::size_t both = std::size_t(rowOf(rows, u"both") - rows.data());
    // The first switch takes a conflict to kPcToPhone and the next one reverses it. It then counts
    // as a second update on the PC, which turns the leading 1 into 2.
    Engine().SwitchDirection(both);
    EXPECT_EQ(rows[both].state, kPcToPhone);
    Engine().SwitchDirection(both);
    EXPECT_EQ(rows[both].state, kPhoneToPc);
    EXPECT_EQ(Engine().CountChanges(), (ChangeCounts{2, 0, 0, 1, 0, 0}));
}

TEST_F(BookmeshEngine, NewAndDeletedEntriesFollowAddNewAndDoDelete)
{
    store.add(u"pc-new", PcEntry(u"New", u"Pc", u"1"));
    store.add(u"phone-gone", PcEntry(u"Gone", u"Phone", u"2"));
    // This contact is remembered but not put into the phone list, so its record points to a handle
    // that the phone no longer has.
    const CPersonalInfo gone = PhoneContact(20, u"Gone", u"Phone", u"2");
    Remember(u"phone-gone", gone);
    phone.push_back(PhoneContact(30, u"New", u"Phone", u"3"));
    // The PC entry of this contact went; its record holds the handle.
    CPersonalInfo pcGone = PhoneContact(40, u"Pc", u"Gone", u"4");
    phone.push_back(pcGone);
    PB_LINK_RECORD record;
    record.include = 1;
    record.phoneHandle = 40;
    record.SetEntryId(u"deleted-on-pc");
    table.Add(record);
    // Came from a PC entry that no longer exists, without a record.
    CPersonalInfo stray = PhoneContact(50, u"Stray", u"Contact", u"5");
    stray.SetOutlookHandle(u"long-gone");
    phone.push_back(stray);

    struct Case
    {
        bool addNew;
        bool doDelete;
    };
    // The settings decide include, not the state or the number of rows. addNew governs the two new
    // entries and doDelete the two deletions, and the mixed cases show that neither setting
    // affects the other's rows.
    for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << c.addNew << c.doDelete);
        settings.addNew = c.addNew;
        settings.doDelete = c.doDelete;
        const auto& rows = Pair();
        ASSERT_EQ(rows.size(), 5u);
        const PB_SYNC_ITEM* pcNew = rowOf(rows, u"pc-new");
        // A deletion has the direction of the side where the entry went missing: gone from the
        // phone is kPhoneToPc, gone from the PC is kPcToPhone. A new entry goes from the side that
        // has it, so "pc-new" and the contact with handle 40 share a state and differ in which
        // half of the row is empty.
        EXPECT_EQ(pcNew->state, kPcToPhone);
        EXPECT_FALSE(pcNew->hasPhone);
        EXPECT_EQ(pcNew->include, c.addNew);
        const PB_SYNC_ITEM* phoneGone = rowOf(rows, u"phone-gone");
        EXPECT_EQ(phoneGone->state, kPhoneToPc);
        EXPECT_FALSE(phoneGone->hasPhone);
        EXPECT_EQ(phoneGone->include, c.doDelete);
        const PB_SYNC_ITEM* phoneNew = rowOfHandle(rows, 30);
        EXPECT_EQ(phoneNew->state, kPhoneToPc);
        EXPECT_TRUE(phoneNew->pcId.empty());
        EXPECT_EQ(phoneNew->include, c.addNew);
        const PB_SYNC_ITEM* pcGoneRow = rowOfHandle(rows, 40);
        EXPECT_EQ(pcGoneRow->state, kPcToPhone);
        EXPECT_TRUE(pcGoneRow->pcId.empty());
        EXPECT_EQ(pcGoneRow->include, c.doDelete);
        const PB_SYNC_ITEM* strayRow = rowOfHandle(rows, 50);
        EXPECT_EQ(strayRow->state, kPcToPhone);
        // Without a record the deletion is not preselected, even when doDelete is on.
        EXPECT_EQ(strayRow->include, 0);
    }

    settings.addNew = true;
    settings.doDelete = true;
    Pair();
    // One addition and one deletion on each side. The stray contact also has a row but is
    // excluded, so it adds nothing.
    EXPECT_EQ(Engine().CountChanges(), (ChangeCounts{0, 1, 1, 0, 1, 1}));
}

TEST_F(BookmeshEngine, ExchangeContactsStartExcludedButCanBeIncluded)
{
    Pim::CAccount exchange(u"work", u"com.android.exchange");
    exchange.SetHandle(u"acc-1");
    Pim::CAccount htc(u"htc", u"com.htc.android.mail.eas");
    htc.SetHandle(u"acc-2");
    Pim::CAccount google(u"me", u"com.google");
    google.SetHandle(u"acc-3");
    accounts = {exchange, htc, google};
    for (DWORD handle : {1u, 2u, 3u}) {
        // The handle doubles as the last name, "1" to "3", which keeps the three contacts
        // distinct.
        CPersonalInfo contact = PhoneContact(handle, u"A", std::u16string(1, char16_t(u'0' + handle)), u"1");
        contact.SetAccountHandle(CxString(handle == 1 ? u"acc-1" : handle == 2 ? u"acc-2" : u"acc-3"));
        phone.push_back(contact);
    }
    auto& rows = Pair();
    EXPECT_EQ(rowOfHandle(rows, 1)->include, 0);
    EXPECT_EQ(rowOfHandle(rows, 2)->include, 0);
    EXPECT_EQ(rowOfHandle(rows, 3)->include, 1);
    // Select All keeps the rule; a click does not.
    for (std::size_t row = 0; row < rows.size(); ++row)
        Engine().SetInclude(row, true, true);
    EXPECT_EQ(rowOfHandle(rows, 1)->include, 0);
    const std::size_t first = std::size_t(rowOfHandle(rows, 1) - rows.data());
    Engine().SetInclude(first, true, false);
    EXPECT_EQ(rows[first].include, 1);
    // Switching applies to included rows only.
    Engine().SetInclude(first, false, false);
    // The row was excluded again just before, so the switch must leave its direction as it was.
    Engine().SwitchDirection(first);
    EXPECT_EQ(rows[first].state, kPhoneToPc);
}

TEST_F(BookmeshEngine, AnEntryWithoutIdGetsNoRow)
{
    store.add(u"", PcEntry(u"No", u"Id", u"1"));
    store.add(u"kept", PcEntry(u"Has", u"Id", u"2"));
    const auto& rows = Pair();
    // The entry is dropped during pairing and leaves no placeholder row behind.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].pcId, u"kept");
}

// What a run's rows decide, independent of where the engine keeps them.
std::vector<std::tuple<std::u16string, DWORD, int, int>> decisions(const std::vector<PB_SYNC_ITEM>& rows)
{
    // Copies the values out of the rows, so a result can be kept and compared after a later
    // pairing. A missing contact becomes handle 0, and sorting makes the row order irrelevant.
    std::vector<std::tuple<std::u16string, DWORD, int, int>> out;
    for (const PB_SYNC_ITEM& row : rows)
        out.emplace_back(row.pcId, row.hasPhone ? row.phone->GetHandle() : 0u, row.state, row.include);
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(BookmeshEngine, AnEntryThatCannotBeReadIsNotTakenForDeleted)
{
    settings.addNew = true;
    settings.doDelete = true;
    // Each way an entry finds its phone contact: by the record's handle, by
    // the Outlook handle under a record without one, and without a record.
    store.add(u"by-record", PcEntry(u"Ann", u"Lee", u"1"));
    store.add(u"no-handle", PcEntry(u"Bob", u"Berg", u"2"));
    store.add(u"no-record", PcEntry(u"Cat", u"Cole", u"3"));
    phone.push_back(PhoneContact(1, u"Ann", u"Lee", u"1"));
    phone.push_back(PhoneContact(2, u"Bob", u"Berg", u"2"));
    phone.back().SetOutlookHandle(u"no-handle");
    phone.push_back(PhoneContact(3, u"Cat", u"Cole", u"3"));
    phone.back().SetOutlookHandle(u"no-record");
    Remember(u"by-record", phone.front());
    PB_LINK_RECORD noHandle;
    noHandle.include = 1;
    noHandle.SetEntryId(u"no-handle");
    table.Add(noHandle);
    const auto before = decisions(Pair());
    // Three rows for three entries and three contacts.
    ASSERT_EQ(before.size(), 3u);
    std::vector<DWORD> checksums;
    for (const CPersonalInfo& contact : phone)
        checksums.push_back(contact.GetCheckSum());

    // An entry that is really gone still deletes its phone contact.
    phone.push_back(PhoneContact(4, u"Dan", u"Gone", u"4"));
    PB_LINK_RECORD gone;
    gone.include = 1;
    gone.phoneHandle = 4;
    gone.SetEntryId(u"deleted-on-pc");
    table.Add(gone);

    // Each run starts from the mapping file, with no record seen yet.
    const std::filesystem::path file = SyncFolder() / "engine.pb";
    std::filesystem::create_directories(file.parent_path());
    // Save must succeed before Load, otherwise the && stops and the table in memory stays as it
    // is.
    const auto nextRun = [&] { return table.Save(file) && table.Load(file); };

    store.damaged = {u"by-record", u"no-handle", u"no-record"};
    ASSERT_TRUE(nextRun());
    const auto& rows = Pair();
    // The single row belongs to the contact whose entry is really gone. The three unreadable
    // entries get no row, and neither do their contacts, so nothing can be applied to them.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].phone->GetHandle(), 4u);
    EXPECT_TRUE(rows[0].pcId.empty());
    EXPECT_EQ(rows[0].include, 1);
    EXPECT_EQ(Engine().CountChanges(), (ChangeCounts{0, 0, 0, 0, 0, 1}));
    // The records outlived the purge at the end of the pairing, unchanged.
    ASSERT_NE(table.FindById(u"by-record"), nullptr);
    EXPECT_EQ(table.FindById(u"by-record")->phoneHandle, 1);
    ASSERT_NE(table.FindById(u"no-handle"), nullptr);
    // Pairing through the Outlook handle in the earlier run did not write a phone handle into this
    // record.
    EXPECT_EQ(table.FindById(u"no-handle")->phoneHandle, PB_LINK_RECORD::kNoHandle);
    ApplyAll();
    EXPECT_TRUE(Engine().FailedRows().empty());
    EXPECT_EQ(store.entries.size(), 3u);
    // Contact 4 was deleted, leaving the three from the start. The size must be asserted before
    // the loop, which advances through checksums once per contact.
    ASSERT_EQ(phone.size(), 3u);
    auto checksum = checksums.begin();
    for (const CPersonalInfo& contact : phone)
        EXPECT_EQ(contact.GetCheckSum(), *checksum++);

    // Readable again, the entries meet their contacts as before the damage.
    store.damaged.clear();
    ASSERT_TRUE(nextRun());
    EXPECT_EQ(decisions(Pair()), before);
    EXPECT_EQ(table.FindById(u"deleted-on-pc"), nullptr);
}

TEST_F(BookmeshEngine, FirstRunPairsEqualContactsAsIdentical)
{
    store.add(u"equal", PcEntry(u"Eve", u"Equal", u"100"));
    store.add(u"differs", PcEntry(u"Dee", u"Differs", u"200"));
    store.add(u"pc-only", PcEntry(u"Pam", u"Pc", u"300"));
    phone.push_back(PhoneContact(1, u"Eve", u"Equal", u"100"));
    phone.push_back(PhoneContact(2, u"Dee", u"Differs", u"201"));
    phone.push_back(PhoneContact(3, u"Phil", u"Phone", u"400"));

    auto& rows = Pair(true);
    // "equal" shares one row with its contact. Dee's numbers are 200 and 201, so the same name is
    // not enough and she gets two rows; with one row each for Pam and Phil that makes five.
    ASSERT_EQ(rows.size(), 5u);
    const PB_SYNC_ITEM* equal = rowOf(rows, u"equal");
    EXPECT_EQ(equal->state, kIdentical);
    ASSERT_TRUE(equal->hasPhone);
    EXPECT_EQ(equal->phone->GetHandle(), 1u);
    EXPECT_EQ(rowOf(rows, u"differs")->state, kPcToPhone);
    EXPECT_FALSE(rowOf(rows, u"differs")->hasPhone);
    EXPECT_EQ(rowOfHandle(rows, 2)->state, kPhoneToPc);
    // Dee and Phil are added to the PC, Dee and Pam to the phone.
    EXPECT_EQ(Engine().CountChanges(), (ChangeCounts{0, 2, 0, 0, 2, 0}));

    // The pair is remembered: the next run finds it identical by its record.
    ApplyAll();
    ASSERT_NE(table.FindById(u"equal"), nullptr);
    EXPECT_EQ(table.FindById(u"equal")->phoneHandle, 1);
    auto& next = Pair(false);
    EXPECT_EQ(rowOf(next, u"equal")->state, kIdentical);
    EXPECT_EQ(rowOf(next, u"equal")->phone->GetHandle(), 1u);

    // Not on a later run: without a record the same contacts are both new.
    table = CPbMappingTable();
    auto& later = Pair(false);
    EXPECT_EQ(rowOf(later, u"equal")->state, kPcToPhone);
    EXPECT_FALSE(rowOf(later, u"equal")->hasPhone);
}

} // namespace
