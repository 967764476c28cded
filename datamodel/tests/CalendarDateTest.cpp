/*
 * Tests a calendar date made of six plain numbers: its validity check, its ordering and its
 * conversion to and from 32-bit time numbers. Conversion uses the process's time zone, so those
 * tests run in a fixture that sets TZ and restores it afterwards. The number with all bits set
 * means "no time" in both directions, which makes 0xFFFFFFFE the last usable second.
 */
#include "datamodel/ME_CAL_DATE.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Dirties all six fields first, so Reset has to clear each one and match what the default
// constructor gives.
TEST(CalendarDate, DefaultAndResetAreAllZero)
{
    ME_CAL_DATE date(2011, 2, 3, 4, 5, 6);
    date.Reset();
    const ME_CAL_DATE zero;
    for (const ME_CAL_DATE* d : {static_cast<const ME_CAL_DATE*>(&date), &zero}) {
        EXPECT_EQ(d->m_nYear, 0);
        EXPECT_EQ(d->m_nMonth, 0);
        EXPECT_EQ(d->m_nDay, 0);
        EXPECT_EQ(d->m_nHour, 0);
        EXPECT_EQ(d->m_nMinute, 0);
        EXPECT_EQ(d->m_nSecond, 0);
    }
}

// Years 1 to 2999 pass, and February has 29 days in any year. An all-zero date, as left by Reset,
// is not valid. The INT_MIN row makes sure that wild values are turned down without being used in
// any calculation that breaks on them.
TEST(CalendarDate, ValidityFollowsTheFieldRanges)
{
    struct Case
    {
        ME_CAL_DATE date;
        int valid;
    };
    const Case cases[] = {
        {{2011, 2, 29, 0, 0, 0}, 1}, // leap years are not considered
        {{2011, 2, 30, 0, 0, 0}, 0},
        {{2011, 4, 31, 0, 0, 0}, 0},
        {{2011, 12, 31, 23, 59, 59}, 1},
        {{1, 1, 1, 0, 0, 0}, 1},
        {{2999, 1, 1, 0, 0, 0}, 1},
        {{3000, 1, 1, 0, 0, 0}, 0},
        {{0, 1, 1, 0, 0, 0}, 0},
        {{2011, 0, 1, 0, 0, 0}, 0},
        {{2011, 13, 1, 0, 0, 0}, 0},
        {{2011, 1, 0, 0, 0, 0}, 0},
        {{2011, 1, 1, 24, 0, 0}, 0},
        {{2011, 1, 1, 0, 60, 0}, 0},
        {{2011, 1, 1, 0, 0, 60}, 0},
        {{2011, 1, 1, -1, 0, 0}, 0},
        {{INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN}, 0},
        {{}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.date.m_nYear << "-" << c.date.m_nMonth << "-" << c.date.m_nDay << " "
                                        << c.date.m_nHour << ":" << c.date.m_nMinute << ":" << c.date.m_nSecond);
        EXPECT_EQ(c.date.IsValid(), c.valid);
    }
}

// The first field that differs decides, whatever follows it: 2010-12-31 23:59:59 sorts before
// 2011-01-01 although its later fields are larger. The result is exactly 1, 0 or -1, not merely a
// sign.
TEST(CalendarDate, CompareGoesFromYearToSecond)
{
    struct Case
    {
        ME_CAL_DATE a;
        ME_CAL_DATE b;
        int result;
    };
    const Case cases[] = {
        {{2011, 3, 1, 0, 0, 0}, {2011, 2, 28, 23, 59, 59}, 1},
        {{2011, 2, 28, 23, 59, 59}, {2011, 3, 1, 0, 0, 0}, -1},
        {{2011, 3, 1, 0, 0, 0}, {2011, 3, 1, 0, 0, 0}, 0},
        {{2010, 12, 31, 23, 59, 59}, {2011, 1, 1, 0, 0, 0}, -1},
        {{2011, 3, 1, 0, 0, 1}, {2011, 3, 1, 0, 0, 0}, 1},
        {{2011, 3, 1, 1, 0, 0}, {2011, 3, 1, 0, 59, 59}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case with result " << c.result);
        EXPECT_EQ(c.a.Compare(c.b), c.result);
    }
}

// Runs a test in a fixed time zone and puts the process's zone back after.
class CalendarDateZone : public testing::Test
{
protected:
    // The C library takes up a changed TZ when tzset is called, so both steps belong together.
    void useZone(const char* zone)
    {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Copies the text, because the pointer from getenv may go stale when the variable is set
    // again.
    void SetUp() override
    {
        if (const char* zone = std::getenv("TZ"))
            m_saved = zone;
    }
    // Runs even if an assertion ended the test early. A TZ that was not set before is removed
    // again, which differs from setting it to an empty text.
    void TearDown() override
    {
        if (m_saved)
            ::setenv("TZ", m_saved->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_saved;
};

// The number is returned as a signed LONG but holds an unsigned count of seconds, so 2038-01-19
// 03:14:08 gives 0x80000000, negative as a LONG, and still converts back to the same date.
TEST_F(CalendarDateZone, TimeNumbersAre32BitsReadUnsigned)
{
    useZone("UTC0");
    struct Case
    {
        ME_CAL_DATE date;
        std::uint32_t number; // 0xFFFFFFFF: no number
    };
    const Case cases[] = {
        {{1970, 1, 1, 0, 0, 0}, 0},
        {{2011, 3, 1, 0, 0, 0}, 1298937600},
        {{2011, 13, 1, 0, 0, 0}, 1325376000}, // carried over to 2012-01-01
        {{2038, 1, 19, 3, 14, 8}, 0x80000000}, // past the signed range, still a time
        {{2100, 1, 1, 0, 0, 0}, 4102444800u},
        {{2106, 2, 7, 6, 28, 14}, 0xFFFFFFFE},
        {{2106, 2, 7, 6, 28, 15}, 0xFFFFFFFF}, // would read as "none"
        {{2200, 1, 1, 0, 0, 0}, 0xFFFFFFFF},
        {{1969, 12, 31, 23, 59, 59}, 0xFFFFFFFF},
        {{INT_MIN, INT_MIN, 1, 0, 0, 0}, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.date.m_nYear << "-" << c.date.m_nMonth << "-" << c.date.m_nDay);
        const LONG number = c.date.ToTimeT();
        EXPECT_EQ(static_cast<std::uint32_t>(number), c.number);
        // There is no date to convert back to; the next test covers that input.
        if (c.number == 0xFFFFFFFF)
            continue;
        // Starts from an unrelated date to show that all its fields are overwritten.
        ME_CAL_DATE back(2000, 1, 1, 0, 0, 0);
        ASSERT_EQ(back.FromTimeT(number), 1);
        // Month 13 of 2011 comes back as January 2012, so the fields differ from the input and are
        // not compared.
        if (c.date.m_nMonth <= 12) {
            EXPECT_EQ(back.Compare(c.date), 0);
        }
        EXPECT_EQ(ME_CAL_DATE(number).Compare(back), 0);
    }
}

// FromTimeT reports 0 and leaves the old date in place, while the constructor has no old date to
// keep and gives the all-zero one. A caller that reuses an object must therefore look at the
// return value.
TEST_F(CalendarDateZone, MinusOneConvertsToNothing)
{
    useZone("UTC0");
    ME_CAL_DATE date(2011, 2, 3, 4, 5, 6);
    EXPECT_EQ(date.FromTimeT(-1), 0);
    EXPECT_EQ(date.Compare(ME_CAL_DATE(2011, 2, 3, 4, 5, 6)), 0);
    EXPECT_EQ(ME_CAL_DATE(-1).Compare(ME_CAL_DATE()), 0);
}

TEST_F(CalendarDateZone, LocalTimeFollowsTheZoneAndDaylightSaving)
{
    // In this notation the offset is counted west of UTC, so -1 means one hour ahead. The text
    // carries its own rules for summer time, from the last Sunday in March to the last Sunday in
    // October.
    useZone("CET-1CEST,M3.5.0,M10.5.0/3");
    // 12:00 in summer is 10:00 UTC, in winter 11:00 UTC.
    EXPECT_EQ(ME_CAL_DATE(2011, 7, 1, 12, 0, 0).ToTimeT(), 1309514400);
    EXPECT_EQ(ME_CAL_DATE(2011, 1, 1, 12, 0, 0).ToTimeT(), 1293879600);
    ME_CAL_DATE back;
    ASSERT_EQ(back.FromTimeT(1309514400), 1);
    EXPECT_EQ(back.Compare(ME_CAL_DATE(2011, 7, 1, 12, 0, 0)), 0);
}

} // namespace
