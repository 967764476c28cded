// Both checksums bit for bit as byte tables, the pair classification, and
// the order of the phone's events.
#include "sync/Datemesh/CalCompare.h"
#include "sync/Datemesh/CalMapTable.h"

#include "datamodel/Checksums.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Pins down the phone checksum field by field. Stored pairs hold these values, so a changed term
// would make unchanged events look edited.
TEST(DatemeshChecksums, PhoneChecksumOfKnownRecords)
{
    CCalendarInfo empty;
    // This base includes the default recurrence code 0x7FFFFFFF, which is why the recurrence case
    // below subtracts it before adding its own code.
    EXPECT_EQ(CalendarEventChecksum(empty), 0x8000FFFFu);
    // One subject letter a to b: +3.
    CCalendarInfo a;
    a.m_szSubject[0] = u'a';
    CCalendarInfo b = a;
    b.m_szSubject[0] = u'b';
    EXPECT_EQ(CalendarEventChecksum(b) - CalendarEventChecksum(a), 3u);

    // Every term of a record built byte by byte.
    struct Case
    {
        const char* label;
        void (*set)(CCalendarInfo&);
        DWORD expected;
    };
    // Each case sets one field group and expects the base plus that term, in unsigned arithmetic
    // that wraps at 32 bits. For the start, 15, 40 and 4 are shifted up and 2011 is or-ed in
    // whole; 2011 is 0x7DB and overlaps the 4, giving 0x0F2807DB and a total of 0x8F2907DA. The
    // alarm keeps only the low byte of its year. Text adds each character times its weight, so one
    // character of value 2 in the categories gives 34.
    const Case cases[] = {
        {"start", [](CCalendarInfo& e) { e.m_Start = ME_CAL_DATE(2011, 3, 1, 10, 30, 15); },
            // ((((15 << 8) | (10 + 30)) << 8 | (3 + 1)) << 8) | 2011
            0x8000FFFFu + ((((15u << 8) | 40u) << 8 | 4u) << 8 | 2011u)},
        {"alarm", [](CCalendarInfo& e) { e.m_Alarm = ME_CAL_DATE(2011, 3, 1, 10, 30, 15); },
            0x8000FFFFu + ((((10u + 30u) << 8 | (3u + 1u)) << 8 | (2011u & 0xFF)) << 8 | 15u)},
        {"end", [](CCalendarInfo& e) { e.m_End = ME_CAL_DATE(2011, 3, 1, 23, 59, 59); },
            0x8000FFFFu + ((((59u + 59u) << 8 | (1u + 23u)) << 8 | 3u) << 8 | 2011u)},
        {"recurrence end", [](CCalendarInfo& e) { e.m_RepeatUntil = ME_CAL_DATE(2012, 1, 2, 3, 4, 5); },
            0x8000FFFFu + ((((4u + 5u) << 8 | 3u) << 8 | 2u) << 8 | (2012u + 1u))},
        {"recurrence code", [](CCalendarInfo& e) { e.m_dwRepeat = 0x100001; }, 0x8000FFFFu - 0x7FFFFFFFu + 0x100001u},
        {"location weight 13", [](CCalendarInfo& e) { e.m_szLocation[0] = 1; }, 0x8000FFFFu + 13},
        {"categories weight 17", [](CCalendarInfo& e) { e.m_szCategories[0] = 2; }, 0x8000FFFFu + 34},
        {"body weight 5", [](CCalendarInfo& e) { e.m_szDescription[0] = 1; }, 0x8000FFFFu + 5},
        {"rule weight 19", [](CCalendarInfo& e) { e.m_sRecurRule = u"\x01\x01"; }, 0x8000FFFFu + 38},
        {"all day and attribute",
            [](CCalendarInfo& e) {
                e.m_dwAllDay = 1;
                e.m_dwWord160 = 0x100;
            },
            0x8000FFFFu + 0x101},
        {"private and kind",
            [](CCalendarInfo& e) {
                e.m_dwState = 3;
                e.m_dwPrivate = 1;
            },
            0x8000FFFFu + 3 + 0x100},
    };
    for (const auto& c : cases) {
        CCalendarInfo e;
        c.set(e);
        EXPECT_EQ(CalendarEventChecksum(e), c.expected) << c.label;
    }
}

// The item checksum sums dates and text, then XORs in a word of flags shifted left by 8. Dates
// count as days times 10000, so 40000.25 becomes 400002500.
TEST(DatemeshChecksums, ItemChecksumTerms)
{
    OL_CAL_ITEM item;
    // Importance 1 in the mix word: 1 << 8.
    EXPECT_EQ(ComputeItemChecksum(item), 0x100u);
    OL_CAL_ITEM a = item;
    a.Subject = u"a";
    OL_CAL_ITEM b = item;
    b.Subject = u"b";
    // A subject letter has weight 1 here but 3 in the phone checksum, so the two sums cannot be
    // compared with each other.
    EXPECT_EQ(ComputeItemChecksum(b) - ComputeItemChecksum(a), 1u);
    struct Case
    {
        const char* label;
        void (*set)(OL_CAL_ITEM&);
        unsigned expected;
    };
    // Below the shift, importance takes bits 0 and 1, the phone attribute 2 and 3, the reminder 4,
    // exception and occurrence 5 and 6, and recurring 7. The flags case therefore gives 96 + 12 +
    // 2 = 110, or 0x6E00 once shifted. A negative date wraps as unsigned, while one too large to
    // convert adds nothing.
    const Case cases[] = {
        {"start and end",
            [](OL_CAL_ITEM& i) {
                i.Start = 40000.25;
                i.End = 40000.5;
            },
            (400002500u + 400005000u) ^ 0x100u},
        {"reminder counts only when set", [](OL_CAL_ITEM& i) { i.ReminderTime = 1.5; }, 0x100u},
        {"reminder",
            [](OL_CAL_ITEM& i) {
                i.ReminderSet = 1;
                i.ReminderTime = 1.5;
            },
            15000u ^ ((1u << 4 | 1u) << 8)},
        {"recurring",
            [](OL_CAL_ITEM& i) {
                i.IsRecurring = 1;
                i.RecurrenceType = 5;
            },
            5u ^ ((2u << 6 | 1u) << 8)},
        {"pattern end",
            [](OL_CAL_ITEM& i) {
                i.NoEndDate = 0;
                i.PatternEndDate = 2.0;
            },
            20000u ^ 0x100u},
        {"flags",
            [](OL_CAL_ITEM& i) {
                i.bException = 1;
                i.bOccurrence = 1;
                i.nPhoneAttr = 3;
                i.Importance = 2;
            },
            ((((1u << 1 ^ 1u) << 1) << 2 ^ 3u) << 2 ^ 2u) << 8},
        {"negative start wraps", [](OL_CAL_ITEM& i) { i.Start = -1.0; }, (0u - 10000u) ^ 0x100u},
        {"huge end ignored", [](OL_CAL_ITEM& i) { i.End = 1e300; }, 0x100u},
    };
    for (const auto& c : cases) {
        OL_CAL_ITEM i;
        c.set(i);
        EXPECT_EQ(ComputeItemChecksum(i), c.expected) << c.label;
    }
}

// The pair keeps both checksums from when the sides agreed, and each side is compared only with
// its own. A change on one side is sent to the other; changes on both make a conflict.
TEST(DatemeshChecksums, ClassifyPair)
{
    OL_CAL_ITEM item;
    item.Subject = u"x";
    CCalendarInfo event;
    CAL_SYNC_PAIR pair;
    pair.dwItemChecksum = ComputeItemChecksum(item);
    pair.dwEventChecksum = CalendarEventChecksum(event);
    EXPECT_EQ(datemesh::ClassifyPair(item, event, pair), datemesh::SYNC_IDENTICAL);
    OL_CAL_ITEM changed = item;
    changed.Subject = u"y";
    CCalendarInfo moved = event;
    moved.m_Start = ME_CAL_DATE(2026, 1, 1, 0, 0, 0);
    EXPECT_EQ(datemesh::ClassifyPair(changed, event, pair), datemesh::SYNC_TO_HANDSET);
    EXPECT_EQ(datemesh::ClassifyPair(item, moved, pair), datemesh::SYNC_TO_OUTLOOK);
    EXPECT_EQ(datemesh::ClassifyPair(changed, moved, pair), datemesh::SYNC_CONFLICT);
}

TEST(DatemeshChecksums, EventOrder)
{
    // Day 0 is no real date, but it sorts before day 1, which is all the order test needs.
    auto event = [](DWORD code, int day, char16_t tag) {
        CCalendarInfo e;
        e.m_dwRepeat = code;
        e.m_Start = ME_CAL_DATE(2026, 3, day, 9, 0, 0);
        e.m_szSubject[0] = tag;
        return e;
    };
    std::list<CCalendarInfo> list;
    datemesh::InsertEventByDate(list, event(0x7FFFFFFF, 1, u'a'));
    datemesh::InsertEventByDate(list, event(0x100001, 20, u'b')); // recurring first, even when later
    datemesh::InsertEventByDate(list, event(0x7FFFFFFF, 1, u'c')); // equal: after a
    datemesh::InsertEventByDate(list, event(0x7FFFFFFF, 0, u'd'));
    datemesh::InsertEventByDate(list, event(0x70000000, 25, u'e'));
    datemesh::InsertEventByDate(list, event(0x100001, 2, u'f'));
    std::u16string order;
    for (const auto& e : list)
        order += e.m_szSubject[0];
    // Events with a code other than 0x7FFFFFFF come first, by day: f on 2, b on 20, e on 25. The
    // single events follow with d on 0, then a and c on 1, where the equal pair keeps its order of
    // insertion.
    EXPECT_EQ(order, u"fbedac");
}

} // namespace
