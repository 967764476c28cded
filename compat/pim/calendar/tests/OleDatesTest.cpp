// OLE dates: exact to the second both ways, weekdays, and the month and
// year steps of recurring series at month ends and leap years.
#include "compat/pim/calendar/OleDates.h"

#include <gtest/gtest.h>

#include <limits>

using compat::pim::CivilTime;

namespace {

TEST(PimOleDates, CivilTimesRoundTripToTheSecond)
{
    const CivilTime cases[] = {
        {1899, 12, 30, 0, 0, 0},
        {1899, 12, 29, 6, 0, 0},
        {1970, 1, 1, 0, 0, 1},
        {2000, 2, 29, 23, 59, 59},
        {2011, 12, 31, 23, 59, 59},
        {2026, 3, 29, 2, 30, 17},
        {2100, 2, 28, 12, 0, 0},
        {9999, 12, 31, 23, 59, 59},
        {100, 1, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        CivilTime back;
        // The assertion ends the test on a failed conversion, since a refused value leaves the
        // output as it was and the comparison below would then mean nothing.
        ASSERT_TRUE(compat::pim::civilFromOle(compat::pim::oleFromCivil(c), back)) << c.year;
        EXPECT_EQ(back, c) << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
                           << c.second;
    }
    EXPECT_DOUBLE_EQ(compat::pim::oleFromCivil({1899, 12, 30, 0, 0, 0}), 0.0);
    EXPECT_DOUBLE_EQ(compat::pim::oleFromCivil({1900, 1, 1, 12, 0, 0}), 2.5);
    // Below zero the whole part counts days backwards while the fraction still counts hours
    // forwards: 29 December is day -1 and 06:00 is a quarter day, which gives -1.25 and not -0.75.
    EXPECT_DOUBLE_EQ(compat::pim::oleFromCivil({1899, 12, 29, 6, 0, 0}), -1.25);
    CivilTime untouched{2001, 2, 3, 4, 5, 6};
    // NaN and a day number far past the year 9999 are both refused, and a refusal must leave the
    // caller's value alone.
    EXPECT_FALSE(compat::pim::civilFromOle(std::numeric_limits<double>::quiet_NaN(), untouched));
    EXPECT_FALSE(compat::pim::civilFromOle(1e12, untouched));
    EXPECT_EQ(untouched, (CivilTime{2001, 2, 3, 4, 5, 6}));
}

TEST(PimOleDates, Weekdays)
{
    EXPECT_EQ(compat::pim::oleWeekday(0.0), 7); // 1899-12-30, a Saturday
    EXPECT_EQ(compat::pim::oleWeekday(compat::pim::oleFromCivil({2026, 12, 13, 9, 0, 0})), 1); // a Sunday
    EXPECT_EQ(compat::pim::oleWeekday(compat::pim::oleFromCivil({2026, 12, 16, 0, 0, 0})), 4); // a Wednesday
    // The day is the part before the point, so -1.25 is day -1, a Friday. Rounding down to -2
    // would give Thursday, 5.
    EXPECT_EQ(compat::pim::oleWeekday(-1.25), 6);
}

TEST(PimOleDates, MonthAndYearSteps)
{
    struct Case
    {
        CivilTime from;
        int months; // 0: one year
        CivilTime to;
    };
    // A day the target month lacks becomes that month's last day, and later steps start from
    // there: 31 March gives 30 April, and 30 April gives 30 May, not the 31st. Likewise 28
    // February stays the 28th in a leap year.
    const Case cases[] = {
        {{2011, 3, 31, 9, 30, 0}, 1, {2011, 4, 30, 9, 30, 0}},
        {{2011, 4, 30, 9, 30, 0}, 1, {2011, 5, 30, 9, 30, 0}},
        {{2010, 12, 15, 0, 0, 0}, 13, {2012, 1, 15, 0, 0, 0}},
        {{2000, 1, 31, 0, 0, 0}, 1, {2000, 2, 29, 0, 0, 0}},
        {{2100, 1, 31, 0, 0, 0}, 1, {2100, 2, 28, 0, 0, 0}},
        {{2026, 1, 15, 0, 0, 0}, -1, {2025, 12, 15, 0, 0, 0}},
        {{2026, 12, 31, 8, 0, 0}, 2, {2027, 2, 28, 8, 0, 0}},
        {{2012, 2, 29, 10, 0, 0}, 0, {2013, 2, 28, 10, 0, 0}},
        {{2015, 2, 28, 10, 0, 0}, 0, {2016, 2, 28, 10, 0, 0}},
        {{2012, 3, 1, 0, 0, 0}, 0, {2013, 3, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const double from = compat::pim::oleFromCivil(c.from);
        // The zero in the table picks the year step, so a month step of zero is not tested here.
        const double to = c.months == 0 ? compat::pim::oleAddYear(from) : compat::pim::oleAddMonths(from, c.months);
        CivilTime got;
        ASSERT_TRUE(compat::pim::civilFromOle(to, got));
        EXPECT_EQ(got, c.to) << c.from.year << "-" << c.from.month << "-" << c.from.day << " + " << c.months;
    }
}

} // namespace
