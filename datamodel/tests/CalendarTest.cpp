/*
 * Checks how calendars and lists of them are packed into named items, read back, compared, copied
 * and owned. The sample calendars come from work() and home(), and are handed to a list with
 * AddTail or held in a unique_ptr. A filled CPackageBlk is copied into a Reader and unpacked from
 * there, so the package has to be complete before the Reader is built. Ownership is mostly checked
 * by running under ASan and its leak checker, which notice a double delete or a leak.
 */
#include "datamodel/CCalendars.h"
#include "datamodel/tests/PackageItems.h"

#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Calendar::CCalendar;
using Calendar::CCalendars;
using namespace caltest;

namespace {

// Maps null to an empty text, because constructing a std::u16string from a null pointer is
// undefined.
std::u16string str(const char16_t* text)
{
    return text ? text : u"";
}

// Keeps an exact-size copy of a package and a reader over it, so reads past
// an item's end trip ASan.
struct Reader
{
    explicit Reader(const CPackageBlk& package)
        : bytes(new unsigned char[package.GetPackageSize()])
        , reader(bytes.get(), package.GetPackageSize())
    {
        std::copy(package.GetPackagePtr(), package.GetPackagePtr() + package.GetPackageSize(), bytes.get());
    }
    // Must stay declared above reader: members are initialised in declaration order, and reader is
    // built from bytes.get().
    std::unique_ptr<unsigned char[]> bytes;
    CUnpackageBlk reader;
};

// The caller owns the result. Its fields all differ from the defaults, so one that gets lost shows
// up; 700 is expected back as the same number.
CCalendar* work()
{
    auto* c = new CCalendar(u"Work", u"Office", u"Europe/Paris", static_cast<CCalendar::EAccess>(700), 0x8001);
    c->SetHandle(u"1a");
    c->SetAccountHandle(u"3");
    return c;
}

// The caller owns the result. The null location and the empty time zone are both expected to pack
// as an empty text.
CCalendar* home()
{
    auto* c = new CCalendar(u"Home", nullptr, u"", CCalendar::ACCESS_DEFAULT, 0);
    c->SetHandle(u"2b");
    c->SetAccountHandle(u"4");
    return c;
}

TEST(Calendar, PackedListItemsInOrder)
{
    CCalendars list;
    list.AddTail(work(), 0, true);
    list.AddTail(home(), 0, true);
    CPackageBlk package;
    list.PackData(u"CCalCmdBlk::m_Calendars", package);

    // A list element's key is the caller's prefix, then .CCalendars, then .items[i], then the
    // field, with the handle one level deeper under .super.
    const std::u16string p0 = u"CCalCmdBlk::m_Calendars.CCalendars.items[0]";
    const std::u16string p1 = u"CCalCmdBlk::m_Calendars.CCalendars.items[1]";
    struct Expected
    {
        std::u16string name;
        Bytes data;
    };
    // Row order matters, because rows are compared by position below: the size, then seven items
    // per calendar, 1 + 2 * 7 = 15 rows.
    const Expected expected[] = {
        {u"CCalCmdBlk::m_Calendars.CCalendars.size", dwordBytes(2)},
        {p0 + u".super.m_sHandle", textBytes(u"1a")},
        {p0 + u".m_hAccount", textBytes(u"3")},
        {p0 + u".m_sName", textBytes(u"Work")},
        {p0 + u".m_dwFlags", dwordBytes(0x8001)},
        {p0 + u".m_eAccessLevel", dwordBytes(700)},
        {p0 + u".m_sLocation", textBytes(u"Office")},
        {p0 + u".m_sTimeZone", textBytes(u"Europe/Paris")},
        {p1 + u".super.m_sHandle", textBytes(u"2b")},
        {p1 + u".m_hAccount", textBytes(u"4")},
        {p1 + u".m_sName", textBytes(u"Home")},
        {p1 + u".m_dwFlags", dwordBytes(0)},
        {p1 + u".m_eAccessLevel", dwordBytes(0)},
        {p1 + u".m_sLocation", textBytes(u"")},
        {p1 + u".m_sTimeZone", textBytes(u"")},
    };
    const std::vector<PackageItem> items = itemsOf(package);
    // One item is expected ahead of the list's own, so 15 rows mean 16 items, and row i is
    // compared with items[i + 1]. The ASSERT keeps the loop from indexing past a shorter vector.
    ASSERT_EQ(items.size(), std::size(expected) + 1);
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(testing::PrintToString(expected[i].name));
        EXPECT_EQ(items[i + 1].name, expected[i].name);
        EXPECT_EQ(items[i + 1].data, expected[i].data);
    }

    // Another process finds each item by its key name.
    Reader in(package);
    for (const Expected& e : expected) {
        SCOPED_TRACE(testing::PrintToString(e.name));
        void* data = nullptr;
        DWORD length = 0;
        ASSERT_TRUE(in.reader.GetData(e.name.c_str(), data, length));
        const auto* b = static_cast<const unsigned char*>(data);
        EXPECT_EQ(Bytes(b, b + length), e.data);
    }
}

TEST(Calendar, EmptyListPacksOnlyItsSize)
{
    CCalendars list;
    CPackageBlk package;
    list.PackData(nullptr, package);
    const std::vector<PackageItem> items = itemsOf(package);
    // A null prefix adds nothing, so the key starts with the dot. The size is written even when it
    // is 0.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].name, u".CCalendars.size");
    EXPECT_EQ(items[1].data, dwordBytes(0));
}

// Assigning over a list that owns calendars must not leak them (the leak
// checker sees it), nor delete one the new contents still share.
TEST(Calendar, ListAssignmentFreesTheOldOwnedCalendars)
{
    CCalendars owner;
    owner.AddTail(work(), 0, true);
    {
        CCalendars assigned;
        assigned.AddTail(home(), 0, true);
        // The list gives up the home() calendar it owned and takes owner's pointer without owning
        // it. At the closing brace it must leave that calendar alone, since owner is read again
        // after the block.
        assigned = owner;
        ASSERT_EQ(assigned.GetCount(), 1);
        EXPECT_EQ(assigned.GetItem(0), owner.GetItem(0));
    }
    EXPECT_EQ(str(owner.GetItem(0)->GetName()), u"Work");
    CCalendars copy(owner);
    // copy shares the very pointer that owner holds, so deleting the old contents blindly would
    // free the calendar being assigned back.
    owner = copy;
    EXPECT_EQ(str(owner.GetItem(0)->GetName()), u"Work");
}

TEST(Calendar, RoundTripIntoFreshObjects)
{
    CCalendars list;
    list.AddTail(work(), 0, true);
    list.AddTail(home(), 0, true);
    CPackageBlk package;
    list.PackData(u"X", package);
    Reader in(package);

    CCalendars fresh;
    fresh.UnpackData(u"X", in.reader);
    ASSERT_EQ(fresh.GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const CCalendar* a = list.GetItem(i);
        const CCalendar* b = fresh.GetItem(i);
        // Equality skips the handle and the letter case of location and time zone, so those three
        // are compared again as exact text.
        EXPECT_TRUE(*a == *b);
        EXPECT_EQ(str(b->GetHandle()), str(a->GetHandle()));
        EXPECT_EQ(str(b->GetLocation()), str(a->GetLocation()));
        EXPECT_EQ(str(b->GetTimeZone()), str(a->GetTimeZone()));
        EXPECT_EQ(b->GetAccessLevel(), a->GetAccessLevel());
        EXPECT_EQ(b->IsSelfHandle(), 0);
    }

    // Unpacking appends to what the list holds.
    fresh.UnpackData(u"X", in.reader);
    ASSERT_EQ(fresh.GetCount(), 4);
    EXPECT_EQ(str(fresh.GetItem(3)->GetName()), u"Home");

    // One calendar on its own, under a plain prefix.
    CPackageBlk single;
    // A calendar packed by itself puts its fields straight behind the prefix, as in C.m_sName,
    // without the part a list adds.
    list.GetHead()->PackData(u"C", single);
    Reader one(single);
    CCalendar c;
    c.UnpackData(u"C", one.reader);
    EXPECT_TRUE(c == *list.GetHead());
    EXPECT_EQ(str(c.GetHandle()), u"1a");
}

TEST(Calendar, AbsentItemsKeepWhatTheCalendarHeld)
{
    CPackageBlk package;
    package.Add(u"C.m_sName", u"Renamed");
    package.Add(u"C.m_dwFlags", static_cast<unsigned short>(7)); // shorter than a number
    Reader in(package);

    std::unique_ptr<CCalendar> c(work());
    c->UnpackData(u"C", in.reader);
    EXPECT_EQ(str(c->GetName()), u"Renamed");
    // The item has 2 bytes where a DWORD needs 4, so it counts as absent and the flags do not
    // become 7.
    EXPECT_EQ(c->GetFlags(), 0x8001u);
    EXPECT_EQ(c->GetAccessLevel(), 700);
    EXPECT_EQ(str(c->GetHandle()), u"1a");
    EXPECT_EQ(str(c->GetAccountHandle()), u"3");
    EXPECT_EQ(str(c->GetLocation()), u"Office");
    EXPECT_EQ(str(c->GetTimeZone()), u"Europe/Paris");

    // The self-handle flag is not packed: unpacking keeps it.
    CCalendar self;
    self.SetSelfHandle();
    CPackageBlk other;
    c->PackData(u"W", other);
    Reader withHandle(other);
    self.UnpackData(u"W", withHandle.reader);
    // Unpacking replaces the handle text but leaves the flag set. Assignment differs: there a
    // self-handled target keeps its text as well.
    EXPECT_EQ(self.IsSelfHandle(), 1);
    EXPECT_EQ(str(self.GetHandle()), u"1a");
}

// The size item decides how many calendars are made. Without it, or with a negative one, element
// items are ignored; a size above the elements present is filled up with default calendars, within
// the limit that HostileListSizeIsBounded checks.
TEST(Calendar, ListSizeRules)
{
    CPackageBlk partial;
    partial.Add(u"L.CCalendars.size", 3);
    partial.Add(u"L.CCalendars.items[0].m_sName", u"A");
    partial.Add(u"L.CCalendars.items[1].m_sName", u"B");
    CPackageBlk negative;
    negative.Add(u"L.CCalendars.size", -2);
    negative.Add(u"L.CCalendars.items[0].m_sName", u"A");
    CPackageBlk absent;
    absent.Add(u"L.CCalendars.items[0].m_sName", u"A");
    CPackageBlk zero;
    zero.Add(u"L.CCalendars.size", 0);

    struct Case
    {
        const char* what;
        const CPackageBlk* package;
        std::vector<std::u16string> names; // after the one already in the list
    };
    const Case cases[] = {
        {"size 3, two present", &partial, {u"A", u"B", u""}},
        {"negative size", &negative, {}},
        {"no size item", &absent, {}},
        {"size 0", &zero, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reader in(*c.package);
        CCalendars list;
        list.AddTail(home(), 0, true);
        list.UnpackData(u"L", in.reader);
        // Size 3 gives 3 + 1 = 4, the extra one being home(), which was there first and has to
        // stay at the head.
        ASSERT_EQ(list.GetCount(), static_cast<int>(c.names.size()) + 1);
        EXPECT_EQ(str(list.GetHead()->GetName()), u"Home");
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const CCalendar* made = list.GetItem(static_cast<int>(i) + 1);
            EXPECT_EQ(str(made->GetName()), c.names[i]);
            EXPECT_EQ(str(made->GetHandle()), u"");
            EXPECT_EQ(made->GetFlags(), 0u);
        }
    }
}

// A size no package of this length could carry builds no more calendars
// than the package could hold items, and keeps the real ones.
TEST(Calendar, HostileListSizeIsBounded)
{
    const int sizes[] = {0x7FFFFFFF, 1000000};
    for (int size : sizes) {
        SCOPED_TRACE(size);
        CPackageBlk package;
        package.Add(u"L.CCalendars.size", size);
        std::unique_ptr<CCalendar> real(work());
        real->PackData(u"L.CCalendars.items[0]", package);
        Reader in(package);
        CCalendars list;
        list.UnpackData(u"L", in.reader);
        // The ceiling follows from the package's length in bytes, not from its size item: 330
        // bytes would allow 330 / 11 = 30 calendars.
        EXPECT_LE(list.GetCount(), static_cast<int>(package.GetPackageSize() / 11));
        ASSERT_GE(list.GetCount(), 1);
        EXPECT_TRUE(*list.GetHead() == *real);
    }
}

TEST(Calendar, Equality)
{
    struct Case
    {
        const char* what;
        void (*change)(CCalendar&);
        bool equal;
    };
    // Each row changes one field of a fresh work() calendar. Letter case does not count in
    // location and time zone but does in the name, and the handle is not compared at all. The
    // flags row turns 0x8001 into 0x8003.
    const Case cases[] = {
        {"time zone case", [](CCalendar& c) { c.SetTimeZone(u"EUROPE/paris"); }, true},
        {"location case", [](CCalendar& c) { c.SetLocation(u"OFFICE"); }, true},
        {"handle", [](CCalendar& c) { c.SetHandle(u"other"); }, true},
        {"name case", [](CCalendar& c) { c.SetName(u"work"); }, false},
        {"account handle", [](CCalendar& c) { c.SetAccountHandle(u"5"); }, false},
        {"flags", [](CCalendar& c) { c.AddFlags(2); }, false},
        {"access", [](CCalendar& c) { c.SetAccessLevel(CCalendar::ACCESS_DEFAULT); }, false},
        {"time zone", [](CCalendar& c) { c.SetTimeZone(u"UTC"); }, false},
        {"location", [](CCalendar& c) { c.SetLocation(nullptr); }, false},
    };
    std::unique_ptr<CCalendar> base(work());
    EXPECT_TRUE(*base == *base);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CCalendar> other(work());
        c.change(*other);
        EXPECT_EQ(*base == *other, c.equal);
    }
}

TEST(Calendar, AssignmentKeepsASelfHandle)
{
    std::unique_ptr<CCalendar> source(work());
    CCalendar self;
    self.SetSelfHandle();
    const std::u16string own = str(self.GetHandle());
    // The expected address is that of the CHandleable base, which need not equal the calendar's
    // own address; hence the cast to the base before the one to void*.
    EXPECT_EQ(self.GetSelfHandle(), static_cast<void*>(static_cast<Pim::CHandleable*>(&self)));

    // Assignment leaves the handle of a self-handled target alone. The two still compare equal,
    // because equality ignores handles.
    self = *source;
    EXPECT_EQ(self.IsSelfHandle(), 1);
    EXPECT_EQ(str(self.GetHandle()), own);
    EXPECT_TRUE(self == *source);

    // A copy of a self-handled calendar carries the text but is no self handle.
    const CCalendar copy(self);
    EXPECT_EQ(str(copy.GetHandle()), own);
    EXPECT_EQ(copy.IsSelfHandle(), 0);
    EXPECT_EQ(copy.GetSelfHandle(), nullptr);

    CCalendar plain;
    plain = *source;
    EXPECT_EQ(str(plain.GetHandle()), u"1a");
    EXPECT_EQ(plain.IsSelfHandle(), 0);
}

TEST(Calendar, ConstructionAndFlags)
{
    const CCalendar empty;
    EXPECT_EQ(str(empty.GetName()), u"");
    EXPECT_EQ(empty.GetFlags(), 0u);
    EXPECT_EQ(empty.GetAccessLevel(), CCalendar::ACCESS_DEFAULT);

    CCalendar c(nullptr, nullptr, nullptr, CCalendar::ACCESS_DEFAULT, 0xFFFF);
    EXPECT_EQ(str(c.GetName()), u"");
    EXPECT_EQ(str(c.GetLocation()), u"");
    EXPECT_EQ(c.GetFlags(), 0xFFFFu);
    // HasFlags wants every given bit set, so asking for none succeeds. After bit 0 is cleared,
    // 0x8001 fails although 0x8000 is still there.
    EXPECT_EQ(c.HasFlags(0), 1);
    EXPECT_EQ(c.HasFlags(0x8001), 1);
    EXPECT_EQ(c.HasFlags(0x10000), 0);
    c.ClearFlags(0x0001);
    EXPECT_EQ(c.HasFlags(0x8001), 0);
    c.AddFlags(0x10000);
    // 0xFFFF without bit 0 is 0xFFFE, and adding 0x10000 gives 0x1FFFE: bits above the low 16 are
    // kept.
    EXPECT_EQ(c.GetFlags(), 0x1FFFEu);
}

// Copies of a list hold the pointers without owning them, so dropping a
// copy frees nothing (ASan reports a double delete otherwise).
TEST(Calendar, ListCopiesDoNotOwn)
{
    CCalendars list;
    list.AddTail(work(), 0, true);
    {
        CCalendars copy(list);
        CCalendars assigned;
        assigned = list;
        EXPECT_EQ(copy.GetHead(), list.GetHead());
        EXPECT_EQ(assigned.GetHead(), list.GetHead());
    }
    // Reads the calendar after both copies are destroyed, when a copy that owned it would have
    // deleted it.
    EXPECT_EQ(str(list.GetHead()->GetName()), u"Work");
}

} // namespace
