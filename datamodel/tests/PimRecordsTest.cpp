/*
 * Pins down how account and group records, and lists of them, are written to a package, read back,
 * compared and copied. The writing tests compare the package item by item with expected keys and
 * bytes, while the reading tests unpack either what the same records just wrote or a hand-built
 * package with items left out, cut short or oversized. An Unpacker owns the bytes its reader works
 * on, so it has to stay in scope as long as records are unpacked from it. The last tests leave
 * packages aside and fix the rules for self handles, equality and the ownership of list elements.
 */
#include "datamodel/CAccounts.h"
#include "datamodel/CGroups.h"
#include "datamodel/tests/RecordPackages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

using namespace verdigo::test;
using Pim::CAccount;
using Pim::CAccounts;
using Pim::CGroup;
using Pim::CGroups;

namespace {

// Turns the text into a std::u16string so that EXPECT_EQ compares characters; two const char16_t
// pointers would be compared by address.
std::u16string pimText(const CxString& s)
{
    return std::u16string(static_cast<const char16_t*>(s));
}

TEST(PimRecords, AccountWritesItsKeysUnderThePrefix)
{
    CAccount account(u"alice@example.org", u"com.google");
    account.SetHandle(u"17");
    CPackageBlk package;
    account.PackData(u"CPbCmdBlk::m_Accounts", package);

    // The prefix and a dot go before each member key. The handle belongs to the base part, so its
    // key has the extra "super" step, and it is written before the record's own members.
    const std::vector<PackedItem> expected = {
        {u"CPbCmdBlk::m_Accounts.super.m_sHandle", textBytes(u"17")},
        {u"CPbCmdBlk::m_Accounts.m_sName", textBytes(u"alice@example.org")},
        {u"CPbCmdBlk::m_Accounts.m_sType", textBytes(u"com.google")},
    };
    expectPackedItems(package, expected);
}

TEST(PimRecords, GroupWritesItsKeysAndAnEmptyNameAsOneNul)
{
    // A null name is stored as empty text. The flags value sets bits in two different bytes, so a
    // wrong byte order would show: 0x8001 is written as 01 80 00 00.
    CGroup group(nullptr, 0x8001);
    group.SetHandle(u"g5");
    group.SetAccountHandle(u"a1");
    CPackageBlk package;
    // With a null prefix the dot is still written, so the keys start with it, as in ".m_sName".
    group.PackData(nullptr, package);

    const std::vector<PackedItem> expected = {
        {u".super.m_sHandle", textBytes(u"g5")},
        {u".m_hAccount", textBytes(u"a1")},
        {u".m_sName", Bytes{0, 0}},
        {u".m_dwFlags", Bytes{0x01, 0x80, 0x00, 0x00}},
    };
    expectPackedItems(package, expected);

    Unpacker in(package);
    // Starts with another name and other flags, so the values checked below can only have come
    // from the package. The empty name is a present item and replaces "old"; an absent one would
    // have left it.
    CGroup back(u"old", 3);
    back.UnpackData(nullptr, in.reader);
    EXPECT_EQ(pimText(back.GetName()), u"");
    EXPECT_EQ(back.GetFlags(), 0x8001u);
    EXPECT_EQ(pimText(back.GetHandle()), u"g5");
    EXPECT_TRUE(back == group);
}

TEST(PimRecords, ListsRoundTripIntoFreshLists)
{
    CAccounts accounts;
    accounts.AddTail(new CAccount(u"Phone", u"local"), 0, true);
    accounts.AddTail(new CAccount(u"bob@example.org", u"com.google"), 0, true);
    // Only the second account gets a handle, so the round trip covers an empty handle as well as a
    // set one.
    accounts.GetItem(1)->SetHandle(u"42");
    CGroups groups;
    groups.AddTail(new CGroup(u"Friends", 1), 0, true);
    groups.AddTail(new CGroup(u"", 0), 0, true);
    groups.GetItem(0)->SetAccountHandle(u"42");

    // Both lists share one package. Their keys stay apart because of the prefix and the list's
    // class name that follows it, as in "CAccounts.items[0]" and "CGroups.items[0]".
    CPackageBlk package;
    accounts.PackData(u"CPbCmdBlk::m_Accounts", package);
    groups.PackData(u"CPbCmdBlk::m_Groups", package);

    Unpacker in(package);
    CAccounts accountsBack;
    CGroups groupsBack;
    accountsBack.UnpackData(u"CPbCmdBlk::m_Accounts", in.reader);
    groupsBack.UnpackData(u"CPbCmdBlk::m_Groups", in.reader);

    ASSERT_EQ(accountsBack.GetCount(), 2);
    ASSERT_EQ(groupsBack.GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(*accountsBack.GetItem(i) == *accounts.GetItem(i));
        // Equality of accounts leaves the handle out, so it needs a check of its own.
        EXPECT_EQ(pimText(accountsBack.GetItem(i)->GetHandle()), pimText(accounts.GetItem(i)->GetHandle()));
        EXPECT_TRUE(*groupsBack.GetItem(i) == *groups.GetItem(i));
    }
    // The name of the first account travels under the documented key.
    CxString name;
    void* data = nullptr;
    DWORD length = 0;
    ASSERT_TRUE(in.reader.GetData(u"CPbCmdBlk::m_Accounts.CAccounts.items[0].m_sName", data, length));
    EXPECT_EQ(
        Bytes(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + length), textBytes(u"Phone"));
    ASSERT_TRUE(in.reader.GetData(u"CPbCmdBlk::m_Groups.CGroups.size", data, length));
    EXPECT_EQ(Bytes(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + length), u32Bytes(2));
}

TEST(PimRecords, EmptyListWritesOnlyItsSize)
{
    CAccounts accounts;
    CPackageBlk package;
    accounts.PackData(u"P", package);
    expectPackedItems(package, {{u"P.CAccounts.size", u32Bytes(0)}});
}

TEST(PimRecords, AbsentItemsLeaveMembersAsTheyWere)
{
    Unpacker in(handPackage({{u"A.m_sName", textBytes(u"new name")}}));
    CAccount account(u"old name", u"old type");
    account.SetHandle(u"h1");
    account.UnpackData(u"A", in.reader);
    EXPECT_EQ(pimText(account.GetName()), u"new name");
    EXPECT_EQ(pimText(account.GetType()), u"old type");
    EXPECT_EQ(pimText(account.GetHandle()), u"h1");

    // Member keys carry no record class, so the group finds its name under the same "A.m_sName"
    // the account has just read.
    CGroup group(u"g", 7);
    group.UnpackData(u"A", in.reader);
    EXPECT_EQ(pimText(group.GetName()), u"new name");
    EXPECT_EQ(group.GetFlags(), 7u);

    // A flags item shorter than the 4 bytes writers put there reads as absent.
    Unpacker shortFlags(handPackage({{u"G.m_dwFlags", Bytes{9, 0}}}));
    // Reading the two bytes as a number would give 9; the flags have to stay 7.
    group.UnpackData(u"G", shortFlags.reader);
    EXPECT_EQ(group.GetFlags(), 7u);
}

TEST(PimRecords, UnpackingAListAppendsAndFillsMissingElementsWithDefaults)
{
    // Size 3, but only elements 0 and 1 carry items.
    Unpacker in(handPackage({
        {u"L.CAccounts.size", u32Bytes(3)},
        {u"L.CAccounts.items[0].m_sName", textBytes(u"one")},
        {u"L.CAccounts.items[1].super.m_sHandle", textBytes(u"h2")},
        {u"L.CAccounts.items[1].m_sName", textBytes(u"two")},
    }));
    // Two elements are already there and the package announces three, so the count must become 5,
    // with package elements 0 to 2 landing at indexes 2 to 4.
    CAccounts accounts;
    accounts.AddTail(new CAccount(u"kept0", u""), 0, true);
    accounts.AddTail(new CAccount(u"kept1", u""), 0, true);
    accounts.UnpackData(u"L", in.reader);

    ASSERT_EQ(accounts.GetCount(), 5);
    const char16_t* names[] = {u"kept0", u"kept1", u"one", u"two", u""};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::u16string(accounts.GetItem(i)->GetName()), names[i]);
    }
    EXPECT_EQ(pimText(accounts.GetItem(3)->GetHandle()), u"h2");
    // Package element 2 has no items at all. It is still appended, because the size item sets the
    // number, and it keeps the empty values of a new account.
    EXPECT_EQ(pimText(accounts.GetItem(4)->GetHandle()), u"");
    EXPECT_EQ(pimText(accounts.GetItem(4)->GetType()), u"");

    // Without a size item under the prefix nothing is appended and the existing element stays.
    CAccounts untouched;
    untouched.AddTail(new CAccount(u"only", u""), 0, true);
    Unpacker none(handPackage({{u"other", u32Bytes(1)}}));
    untouched.UnpackData(u"L", none.reader);
    EXPECT_EQ(untouched.GetCount(), 1);
}

TEST(PimRecords, ListSizesThePackageCannotHoldAreCut)
{
    struct Case
    {
        const char* what;
        Bytes size;
        int most; // elements a package this small may yield
    };
    // The limit of 3 for the huge size matches the items in the package: the mode item, the size
    // item and one name. Sizes with the top bit set must yield no elements, just like zero or a
    // size item of only two bytes.
    const Case cases[] = {
        {"huge", u32Bytes(0x7FFFFFFF), 3},
        {"all bits", u32Bytes(0xFFFFFFFF), 0},
        {"most negative", u32Bytes(0x80000000), 0},
        {"zero", u32Bytes(0), 0},
        {"short size item", Bytes{5, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unpacker in(handPackage({{u"CPbCmdBlk::m_Groups.CGroups.size", c.size},
            {u"CPbCmdBlk::m_Groups.CGroups.items[0].m_sName", textBytes(u"x")}}));
        CGroups groups;
        groups.UnpackData(u"CPbCmdBlk::m_Groups", in.reader);
        // Only an upper limit is checked, so the name is looked at only if an element was made.
        EXPECT_LE(groups.GetCount(), c.most);
        if (groups.GetCount() > 0) {
            EXPECT_EQ(std::u16string(groups.GetItem(0)->GetName()), u"x");
        }
    }
}

TEST(PimRecords, SelfHandleIsTheObjectsAddressAndStaysWithTheObject)
{
    CAccount self(u"a", u"t");
    self.SetSelfHandle();
    CxString expected;
    // The handle text is the address in upper-case hex after "0x", without leading zeros.
    expected.Format(u"0x%llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&self)));
    EXPECT_EQ(pimText(self.GetHandle()), pimText(expected));
    EXPECT_EQ(self.IsSelfHandle(), 1);
    EXPECT_EQ(self.GetSelfHandle(), static_cast<void*>(&self));

    CAccount other(u"b", u"u");
    other.SetHandle(u"99");
    // Assignment takes the name but neither the handle "99" nor the flag of the other account, so
    // the handle still names this object.
    self = other;
    EXPECT_EQ(pimText(self.GetHandle()), pimText(expected));
    EXPECT_EQ(self.IsSelfHandle(), 1);
    EXPECT_EQ(std::u16string(self.GetName()), u"b");

    // The copy takes over the handle text, which is the address of self and not its own. Its flag
    // is therefore cleared, and GetSelfHandle gives null instead of a pointer to another object.
    CAccount copy(self);
    EXPECT_EQ(pimText(copy.GetHandle()), pimText(expected));
    EXPECT_EQ(copy.IsSelfHandle(), 0);
    EXPECT_EQ(copy.GetSelfHandle(), nullptr);

    // The base assignment copies the flag as it is.
    Pim::CHandleable base;
    base = self;
    EXPECT_EQ(base.IsSelfHandle(), 1);
    // Unpacking the base keeps the flag.
    Unpacker in(handPackage({{u"X.super.m_sHandle", textBytes(u"77")}}));
    self.UnpackData(u"X", in.reader);
    EXPECT_EQ(pimText(self.GetHandle()), u"77");
    EXPECT_EQ(self.IsSelfHandle(), 1);
}

TEST(PimRecords, ComparisonIgnoresHandlesAndIsCaseSensitive)
{
    CAccount a(u"Name", u"type");
    CAccount b(u"Name", u"type");
    b.SetHandle(u"different");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == CAccount(u"name", u"type"));

    CGroup g(u"G", 1);
    CGroup h(u"G", 1);
    // The account handle does count when groups are compared, unlike a record's own handle.
    h.SetAccountHandle(u"acct");
    EXPECT_FALSE(g == h);
    // Setting the account handle back to empty makes it match g again, so the next difference
    // comes from the flags alone: 3 against 1.
    h.SetAccountHandle(u"");
    h.AddFlags(2);
    EXPECT_FALSE(g == h);
    h.ClearFlags(2);
    EXPECT_TRUE(g == h);
    // HasFlags wants every bit asked for. Asking for none succeeds, while 3 fails because g has
    // only bit 1.
    EXPECT_EQ(g.HasFlags(0), 1);
    EXPECT_EQ(g.HasFlags(3), 0);
}

TEST(PimRecords, ListCopiesShareElementsWithoutOwningThem)
{
    // Held by pointer so that the test can destroy the owner while a copy still exists.
    auto owner = std::make_unique<CAccounts>();
    owner->AddTail(new CAccount(u"x", u""), 0, true);
    {
        CAccounts copy(*owner);
        CAccounts assigned;
        // This element must be gone after the assignment, which replaces the contents and does not
        // append: the count is 1, not 2.
        assigned.AddTail(new CAccount(u"old", u""), 0, true);
        assigned = *owner;
        ASSERT_EQ(copy.GetCount(), 1);
        ASSERT_EQ(assigned.GetCount(), 1);
        // Compares addresses, since an equal clone would not show that the element is shared.
        EXPECT_EQ(copy.GetItem(0), owner->GetItem(0));
        EXPECT_EQ(assigned.GetItem(0), owner->GetItem(0));
    }
    // The copies are gone and the element is still whole.
    EXPECT_EQ(std::u16string(owner->GetItem(0)->GetName()), u"x");

    // Assigning a copy back over the owner keeps the shared element alive.
    CAccounts copy(*owner);
    *owner = copy;
    EXPECT_EQ(std::u16string(owner->GetItem(0)->GetName()), u"x");
    // The owner goes first and the copy is destroyed at the end of the test, when it must not
    // delete the element.
    owner.reset();
}

} // namespace
