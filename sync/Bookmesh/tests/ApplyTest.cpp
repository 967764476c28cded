#include "sync/Bookmesh/tests/support/EngineFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace bookmesh;
using namespace bookmesh::test;

class BookmeshApply : public ::testing::Test, public EngineFixture
{
protected:
    // One pair of each kind: changed on the PC, changed on the phone, new on
    // each side, deleted on each side.
    void SetUp() override
    {
        settings.addNew = true;
        settings.doDelete = true;
        store.add(u"pc-changed", PcEntry(u"Bob", u"Pc", u"2"));
        store.add(u"phone-changed", PcEntry(u"Cat", u"Phone", u"3"));
        store.add(u"pc-new", PcEntry(u"New", u"Pc", u"5"));
        store.add(u"phone-deleted", PcEntry(u"Del", u"Phone", u"6"));
        phone.push_back(PhoneContact(2, u"Bob", u"Pc", u"2"));
        phone.push_back(PhoneContact(3, u"Cat", u"Phone", u"3"));
        phone.push_back(PhoneContact(7, u"New", u"Phone", u"7"));
        phone.push_back(PhoneContact(8, u"Del", u"Pc", u"8"));
        Remember(u"pc-changed", phone.front());
        Remember(u"phone-changed", *std::next(phone.begin()));
        Remember(u"phone-deleted", PhoneContact(6, u"Del", u"Phone", u"6"));
        PB_LINK_RECORD gone;
        gone.include = 1;
        gone.phoneHandle = 8;
        gone.SetEntryId(u"pc-deleted");
        table.Add(gone);
        store.find(u"pc-changed")->fields = PcEntry(u"Bob", u"Pc", u"22");
        std::next(phone.begin())->AddPhone(0x0B02, u"33", nullptr, nullptr);
    }

    const CPersonalInfo* phoneOf(DWORD handle) const
    {
        for (const CPersonalInfo& contact : phone)
            if (contact.GetHandle() == handle)
                return &contact;
        return nullptr;
    }
};

TEST_F(BookmeshApply, EachKindOfRowChangesItsSide)
{
    Pair();
    EXPECT_EQ(Engine().CountChanges(), (ChangeCounts{1, 1, 1, 1, 1, 1}));
    ApplyAll();
    EXPECT_TRUE(Engine().FailedRows().empty());

    // The PC's change reached the phone contact, marked as rewritten.
    const CPersonalInfo* bob = phoneOf(2);
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(std::u16string_view(bob->GetMobilePhone()), u"22");
    EXPECT_EQ(bob->GetFlag(), kFlagFromPc);
    EXPECT_EQ(std::u16string_view(bob->GetOutlookHandle()), u"pc-changed");

    // The phone's change reached the PC entry.
    const std::u16string* work = FindPcField(store.find(u"phone-changed")->fields, 30);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(*work, u"3");
    EXPECT_TRUE(phoneOf(3)->GetFlag() & kFlagWrittenToPc);
    const PB_LINK_RECORD* record = table.FindById(u"phone-changed");
    EXPECT_EQ(record->phoneChecksum, phoneOf(3)->GetCheckSum());

    // The new PC entry is a new phone contact without a handle yet, carrying
    // its entry id and PC checksum for the phone update.
    const auto added = std::find_if(phone.begin(), phone.end(),
        [](const CPersonalInfo& c) { return std::u16string_view(c.GetOutlookHandle()) == u"pc-new"; });
    ASSERT_NE(added, phone.end());
    EXPECT_EQ(added->GetHandle(), 0xFFFFFFFFu);
    EXPECT_EQ(added->GetUserData(), *Engine().Conversion().PcChecksum(store.find(u"pc-new")->fields));
    EXPECT_EQ(added->GetMemory(), 1);
    ASSERT_NE(table.FindById(u"pc-new"), nullptr);

    // The new phone contact is a new PC entry, paired in the table.
    ASSERT_EQ(store.entries.size(), 4u);
    const FakePcStore::Entry& fromPhone = store.entries.back();
    EXPECT_EQ(*FindPcField(fromPhone.fields, 3), u"New Phone");
    EXPECT_EQ(table.FindById(fromPhone.id)->phoneHandle, 7);

    // Deleted on the phone: gone from the PC and the table; deleted on the
    // PC: gone from the phone list.
    EXPECT_EQ(store.find(u"phone-deleted"), nullptr);
    EXPECT_EQ(table.FindById(u"phone-deleted"), nullptr);
    EXPECT_EQ(phoneOf(8), nullptr);
}

TEST_F(BookmeshApply, AFailedStoreOperationKeepsItsRowUnsynced)
{
    enum class Break { Add, Update, Delete, ReadPc };
    struct Case
    {
        Break what;
        RowFailure failure;
    };
    const Case cases[] = {
        {Break::Add, RowFailure::AddPc},
        {Break::Update, RowFailure::UpdatePc},
        {Break::Delete, RowFailure::DeletePc},
        {Break::ReadPc, RowFailure::ReadPc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.what));
        TearDown();
        phone.clear();
        store = FakePcStore();
        table = CPbMappingTable();
        SetUp();
        store.failAdd = c.what == Break::Add;
        store.failUpdate = c.what == Break::Update;
        store.failDelete = c.what == Break::Delete;
        if (c.what == Break::ReadPc)
            store.unreadable.insert(u"pc-changed");
        const DWORD bobBefore = phoneOf(2)->GetCheckSum();
        Pair();
        ApplyAll();
        const auto failed = Engine().FailedRows();
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(Engine().FailureOf(failed[0]), c.failure);
        const PB_SYNC_ITEM& row = Engine().Items()[failed[0]];
        switch (c.what) {
        case Break::Add:
            // No record claims the pair that was never made.
            EXPECT_TRUE(row.pcId.empty());
            EXPECT_EQ(table.FindByHandle(7), nullptr);
            EXPECT_EQ(std::u16string_view(phoneOf(7)->GetOutlookHandle()), u"");
            break;
        case Break::Update:
            EXPECT_EQ(*FindPcField(store.find(u"phone-changed")->fields, 30), u"3");
            EXPECT_FALSE(phoneOf(3)->GetFlag() & kFlagWrittenToPc);
            break;
        case Break::Delete:
            EXPECT_NE(store.find(u"phone-deleted"), nullptr);
            EXPECT_NE(table.FindById(u"phone-deleted"), nullptr);
            break;
        case Break::ReadPc:
            // The phone contact is never emptied for an entry that cannot be read.
            EXPECT_EQ(phoneOf(2)->GetCheckSum(), bobBefore);
            EXPECT_EQ(std::u16string_view(phoneOf(2)->GetMobilePhone()), u"2");
            break;
        }
    }
}

TEST_F(BookmeshApply, ExcludedRowsOnlyKeepTheirCheckMark)
{
    Pair();
    for (std::size_t row = 0; row < Engine().Items().size(); ++row)
        Engine().SetInclude(row, false, false);
    EXPECT_EQ(Engine().CountChanges(), ChangeCounts{});
    const auto entriesBefore = store.entries.size();
    const auto phoneBefore = phone.size();
    ApplyAll();
    EXPECT_EQ(store.entries.size(), entriesBefore);
    EXPECT_EQ(phone.size(), phoneBefore);
    EXPECT_EQ(table.FindById(u"pc-changed")->include, 0);
    // The new ones are remembered as excluded, so the next run starts so.
    settings.addNew = true;
    const CPbMappingTable::Node newPc = table.FindById(u"pc-new");
    ASSERT_NE(newPc, nullptr);
    EXPECT_EQ(newPc->include, 0);
    auto& rows = Pair();
    for (const PB_SYNC_ITEM& row : rows)
        if (row.pcId == u"pc-new")
            EXPECT_EQ(row.include, 0);
}

} // namespace
