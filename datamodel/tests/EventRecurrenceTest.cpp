/*
 * Checks that a recurrence rule survives the trip from text to fields and back. Decode fills a
 * CEventRecurrence from rule text and Encode writes the fields in one fixed order, so most checks
 * compare the encoded text with a known form. Decode adds to what the structure already holds,
 * which is why nearly every decode here starts from a new object. The later tests look at the raw
 * fields, at copies that must own their arrays, and at rules filled by hand.
 */
#include "datamodel/CEventRecurrence.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Calendar::CEventRecurrence;

namespace {

std::u16string encoded(const CEventRecurrence& rule)
{
    return static_cast<const char16_t*>(rule.Encode());
}

// A null array gives an empty list whatever the count says, so an absent part never reads memory.
std::vector<int> listOf(const int* array, int count)
{
    return array ? std::vector<int>(array, array + count) : std::vector<int>();
}

// Accepted texts and what they encode back to.
TEST(EventRecurrence, AcceptedRulesEncodeBack)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* encoded;
    };
    // Several rows depend on what counts as already set. WKST=XX is ignored and leaves the part
    // open, so a following WKST=SU is taken. COUNT=0 stores the value that also means absent, so
    // COUNT=4 may follow it, and a lone sign reads as 0 too. UNTIL may be repeated and the last
    // one wins. Empty parts are accepted at the end of the text only.
    const Case cases[] = {
        {u"FREQ=DAILY", u"FREQ=DAILY;WKST=MO"},
        {u"WEEKLY", u"FREQ=WEEKLY;WKST=MO"},
        {u"FREQ=MONTHLY;BYDAY=-1FR;COUNT=3", u"FREQ=MONTHLY;COUNT=3;WKST=MO;BYDAY=-1FR"},
        {u"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE", u"FREQ=WEEKLY;INTERVAL=2;WKST=MO;BYDAY=MO,WE"},
        {u"FREQ=MONTHLY;BYDAY=+2TU,53SU,-53SA", u"FREQ=MONTHLY;WKST=MO;BYDAY=2TU,53SU,-53SA"},
        {u"FREQ=DAILY;", u"FREQ=DAILY;WKST=MO"},
        {u"FREQ=DAILY;;;", u"FREQ=DAILY;WKST=MO"},
        {u"FREQ=DAILY;WKST=XX", u"FREQ=DAILY;WKST=MO"},
        {u"FREQ=DAILY;WKST=XX;WKST=SU", u"FREQ=DAILY;WKST=SU"},
        {u"FREQ=FOO;FREQ=HOURLY", u"FREQ=HOURLY;WKST=MO"},
        {u"FREQ=DAILY;COUNT=0", u"FREQ=DAILY;WKST=MO"},
        {u"FREQ=DAILY;COUNT=0;COUNT=4", u"FREQ=DAILY;COUNT=4;WKST=MO"},
        {u"FREQ=DAILY;COUNT=+", u"FREQ=DAILY;WKST=MO"},
        {u"FREQ=DAILY;COUNT=-2147483648", u"FREQ=DAILY;COUNT=-2147483648;WKST=MO"},
        {u"FREQ=DAILY;INTERVAL=+7", u"FREQ=DAILY;INTERVAL=7;WKST=MO"},
        {u"FREQ=DAILY;UNTIL=20111231T000000Z;UNTIL=last", u"FREQ=DAILY;UNTIL=last;WKST=MO"},
        {u"UNTIL=20111231;SECONDLY", u"FREQ=SECONDLY;UNTIL=20111231;WKST=MO"},
        {u"FREQ=MINUTELY;BYSECOND=0,59;BYMINUTE=0,59;BYHOUR=0,23",
            u"FREQ=MINUTELY;WKST=MO;BYSECOND=0,59;BYMINUTE=0,59;BYHOUR=0,23"},
        {u"FREQ=MONTHLY;BYMONTHDAY=-31,31,1", u"FREQ=MONTHLY;WKST=MO;BYMONTHDAY=-31,31,1"},
        {u"FREQ=YEARLY;BYYEARDAY=-366,366;BYWEEKNO=-53,53;BYMONTH=1,12",
            u"FREQ=YEARLY;WKST=MO;BYYEARDAY=-366,366;BYWEEKNO=-53,53;BYMONTH=1,12"},
        {u"FREQ=MONTHLY;BYSETPOS=0,-1,2147483647,-2147483648",
            u"FREQ=MONTHLY;WKST=MO;BYSETPOS=0,-1,2147483647,-2147483648"},
        {u"BYSETPOS=1;BYMONTH=2;BYDAY=MO;BYHOUR=3;WKST=TH;INTERVAL=4;COUNT=5;FREQ=YEARLY",
            u"FREQ=YEARLY;COUNT=5;INTERVAL=4;WKST=TH;BYHOUR=3;BYDAY=MO;BYMONTH=2;BYSETPOS=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
        CEventRecurrence rule;
        ASSERT_EQ(rule.Decode(c.text), CEventRecurrence::kAccepted);
        EXPECT_EQ(encoded(rule), c.encoded);
        // What Encode writes decodes to the same rule.
        CEventRecurrence again;
        // The encoded form must be a fixed point: decoding it and encoding again yields the same
        // text, with the parts in the same order.
        ASSERT_EQ(again.Decode(encoded(rule).c_str()), CEventRecurrence::kAccepted);
        EXPECT_EQ(encoded(again), c.encoded);
    }
}

TEST(EventRecurrence, RefusedRules)
{
    // Some rows are the counterparts of accepted ones. FREQ=FOO is skipped as unknown, but alone
    // it leaves the rule without a frequency. INTERVAL=- reads as 0 just as COUNT=+ does, yet a
    // zero interval is refused. COUNT=2147483648 is one above the largest int, while -2147483648
    // still fits. BYDAY ordinals run from -53 to 53 without 0, so 54MO and 0MO both fail.
    const char16_t* const cases[] = {
        u"",
        u";",
        u";FREQ=DAILY",
        u"FREQ=DAILY;;COUNT=2",
        u"COUNT=5",
        u"FREQ=FOO",
        u"FREQ=daily",
        u"freq=DAILY",
        u"FREQ=DAILY;FOO=1",
        u"FREQ=DAILY;=5",
        u"FREQ=DAILY;COUNT=1=2",
        u"FREQ=DAILY;FREQ=WEEKLY",
        u"FREQ=DAILY;COUNT=2;COUNT=3",
        u"FREQ=DAILY;INTERVAL=2;INTERVAL=3",
        u"FREQ=DAILY;BYMONTH=1;BYMONTH=2",
        u"FREQ=DAILY;WKST=SU;WKST=MO",
        u"FREQ=DAILY;COUNT=",
        u"FREQ=DAILY;COUNT=1a",
        u"FREQ=DAILY;COUNT= 1",
        u"FREQ=DAILY;COUNT=2147483648",
        u"FREQ=DAILY;COUNT=99999999999999999999",
        u"FREQ=DAILY;INTERVAL=0",
        u"FREQ=DAILY;INTERVAL=-",
        u"FREQ=WEEKLY;BYDAY=mo",
        u"FREQ=WEEKLY;BYDAY=1mo",
        u"FREQ=WEEKLY;BYDAY=M",
        u"FREQ=WEEKLY;BYDAY=MON",
        u"FREQ=WEEKLY;BYDAY=0MO",
        u"FREQ=WEEKLY;BYDAY=+MO",
        u"FREQ=WEEKLY;BYDAY=54MO",
        u"FREQ=WEEKLY;BYDAY=-54MO",
        u"FREQ=WEEKLY;BYDAY=MO,,TU",
        u"FREQ=WEEKLY;BYDAY=MO,",
        u"FREQ=WEEKLY;BYDAY=",
        u"FREQ=DAILY;BYSECOND=60",
        u"FREQ=DAILY;BYMINUTE=60",
        u"FREQ=DAILY;BYHOUR=24",
        u"FREQ=DAILY;BYHOUR=-1",
        u"FREQ=DAILY;BYMONTHDAY=0",
        u"FREQ=DAILY;BYMONTHDAY=32",
        u"FREQ=DAILY;BYYEARDAY=367",
        u"FREQ=DAILY;BYYEARDAY=0",
        u"FREQ=DAILY;BYWEEKNO=54",
        u"FREQ=DAILY;BYWEEKNO=0",
        u"FREQ=YEARLY;BYMONTH=13",
        u"FREQ=YEARLY;BYMONTH=0",
        u"FREQ=YEARLY;BYMONTH=1,x",
        u"FREQ=MONTHLY;BYSETPOS=2147483648",
    };
    for (const char16_t* text : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(text)));
        // A new rule for each text makes sure a refusal comes from the text itself and not from
        // parts left set by the case before.
        CEventRecurrence rule;
        EXPECT_EQ(rule.Decode(text), CEventRecurrence::kInvalid);
    }
    CEventRecurrence rule;
    EXPECT_EQ(rule.Decode(nullptr), CEventRecurrence::kInvalid);
}

TEST(EventRecurrence, DecodedFieldsHoldCodesAndOrdinals)
{
    CEventRecurrence rule;
    ASSERT_EQ(rule.Decode(u"FREQ=MONTHLY;BYDAY=-1FR,SU,+3SA;COUNT=3;UNTIL=20121231T235959;BYMONTH=2,11"),
        CEventRecurrence::kAccepted);
    EXPECT_EQ(rule.m_nFrequency, CEventRecurrence::FREQ_MONTHLY);
    EXPECT_EQ(rule.m_nCount, 3);
    // An absent INTERVAL stays 0 and is not turned into 1; Encode then leaves the part out.
    EXPECT_EQ(rule.m_nInterval, 0);
    EXPECT_EQ(std::u16string(rule.m_sUntil), u"20121231T235959");
    EXPECT_EQ(rule.m_nWeekStart, CEventRecurrence::kMonday);
    // Weekdays are single bits counted from Sunday at 0x10000: Friday is five places up, 0x200000,
    // and Saturday six, 0x400000. The ordinals sit in a parallel array of the same length, where 0
    // means that the day had no number.
    EXPECT_EQ(listOf(rule.m_pByDay.get(), rule.m_nByDay), (std::vector<int>{0x200000, 0x10000, 0x400000}));
    EXPECT_EQ(listOf(rule.m_pByDayOrdinal.get(), rule.m_nByDay), (std::vector<int>{-1, 0, 3}));
    EXPECT_EQ(listOf(rule.m_pByMonth.get(), rule.m_nByMonth), (std::vector<int>{2, 11}));
    EXPECT_EQ(rule.m_pBySecond, nullptr);
    EXPECT_EQ(rule.m_nBySecond, 0);
    EXPECT_EQ(rule.m_pBySetPos, nullptr);
}

TEST(EventRecurrence, PartsAlreadySetCountAsRepeated)
{
    CEventRecurrence rule;
    ASSERT_EQ(rule.Decode(u"FREQ=DAILY"), CEventRecurrence::kAccepted);
    // A second decode into the same structure finds FREQ and WKST set.
    EXPECT_EQ(rule.Decode(u"FREQ=DAILY"), CEventRecurrence::kInvalid);
    // The first decode set the week start to Monday by default, and that default counts as set
    // even though the text never named WKST.
    EXPECT_EQ(rule.Decode(u"WKST=SU"), CEventRecurrence::kInvalid);
}

TEST(EventRecurrence, CopiesOwnTheirArrays)
{
    const char16_t* text = u"FREQ=YEARLY;BYDAY=1MO;BYMONTH=3;BYSETPOS=-1;UNTIL=2020";
    auto original = std::make_unique<CEventRecurrence>();
    ASSERT_EQ(original->Decode(text), CEventRecurrence::kAccepted);
    const std::u16string expected = encoded(*original);

    CEventRecurrence copy(*original);
    CEventRecurrence assigned;
    // The target is filled first, with a BYHOUR list the source lacks, so the assignment has to
    // clear old parts as well as copy new ones.
    ASSERT_EQ(assigned.Decode(u"FREQ=DAILY;BYHOUR=1,2;BYMONTH=4"), CEventRecurrence::kAccepted);
    assigned = *original;
    EXPECT_NE(copy.m_pByDay, original->m_pByDay);
    EXPECT_NE(assigned.m_pByMonth, original->m_pByMonth);
    // The source goes away before the copies are read, so a copy that shared its arrays would now
    // read freed memory.
    original.reset();

    EXPECT_EQ(encoded(copy), expected);
    EXPECT_EQ(encoded(assigned), expected);
    EXPECT_EQ(assigned.m_pByHour, nullptr);
    EXPECT_EQ(assigned.m_nByHour, 0);

    // Going through a reference makes this a true self-assignment, which must not free the arrays
    // before copying from them.
    CEventRecurrence& self = assigned;
    assigned = self;
    EXPECT_EQ(encoded(assigned), expected);
}

TEST(EventRecurrence, EncodesWhatACallerBuilt)
{
    CEventRecurrence empty;
    // The Monday default comes from Decode, so a rule that was never decoded writes no WKST.
    EXPECT_EQ(encoded(empty), u"FREQ=");

    // A count without an array, or codes the rule has no letters for, write
    // nothing that would read back as something else.
    CEventRecurrence built;
    built.m_nFrequency = CEventRecurrence::FREQ_WEEKLY;
    built.m_nByMonth = 3;
    built.m_nWeekStart = 0x123;
    EXPECT_EQ(encoded(built), u"FREQ=WEEKLY");
    built.m_nFrequency = 42;
    EXPECT_EQ(encoded(built), u"FREQ=");
}

} // namespace
