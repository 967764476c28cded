/*
 * Checks the conversions between dates and times, their texts and their numbers. A date number
 * counts days from 01/01/1970, a time number counts seconds within a day, and a date-time number
 * counts seconds from the same start, held as an unsigned value in a LONG. The range ends with
 * 12/31/2038, and -1 marks a failure. Fixed cases cover the limits and malformed texts, while a
 * walk through the days compares the functions with a calendar that the test keeps by itself.
 */
#include "sdk/DateTimeHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Copies the buffer into a string so that comparisons look at the characters and not at the
// addresses. The buffer must be terminated.
std::u16string text(const char16_t* buffer)
{
    return buffer;
}

} // namespace

TEST(DateTime, DateTimeTextsAndNumbersConvertBothWays)
{
    struct Case
    {
        const char16_t* text;
        LONG number; // -1: invalid
    };
    // 11016 is the day number of 02/29/2000: 30 years of 365 days, 7 leap days, then 31 + 28 days.
    // Texts need exact widths and separators, so 1/01/2000 fails although the date exists.
    const Case cases[] = {
        {u"01/01/1970 00:00:00", 0},
        {u"01/02/1970 00:00:00", 86400},
        {u"01/01/1970 23:59:59", 86399},
        {u"02/29/2000 12:00:00", static_cast<LONG>(11016u * 86400u + 43200u)},
        {u"01/19/2038 03:14:08", static_cast<LONG>(2147483648u)}, // past 2^31, read unsigned
        {u"12/31/2038 23:59:59", static_cast<LONG>(25201u * 86400u + 86399u)},
        {u"01/01/2039 00:00:00", -1},
        {u"12/31/1969 23:59:59", -1},
        {u"02/29/2011 00:00:00", -1},
        {u"02/29/2012 00:00:00", static_cast<LONG>(15399u * 86400u)},
        {u"04/31/2012 00:00:00", -1},
        {u"13/01/2000 00:00:00", -1},
        {u"01/01/2000 24:00:00", -1},
        {u"01/01/2000 12:30:99", -1},
        {u"1/01/2000 00:00:00", -1},
        {u"01/01/2000 00:00:0", -1},
        {u"01/01/2000T00:00:00", -1},
        {u"01-01-2000 00:00:00", -1},
        {u"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        EXPECT_EQ(DateTimeToLong(c.text), c.number);
        // Compares with -1 and not with zero, because valid numbers from 01/19/2038 03:14:08 on
        // are negative as a LONG. The highest, 25201 * 86400 + 86399 = 2177452799, is below
        // 4294967295, the unsigned reading of -1, so the two cannot collide.
        EXPECT_EQ(IsDateTimeFormat(c.text), c.number != -1 ? 1 : 0);
        if (c.number != -1) {
            char16_t back[kDateTimeTextSize] = {};
            ASSERT_EQ(LongToDateTime(c.number, back), 1);
            EXPECT_EQ(text(back), c.text);
        }
    }
    EXPECT_EQ(DateTimeToLong(nullptr), -1);
}

TEST(DateTime, NumberFormsCheckTheirFields)
{
    // Day numbers start at 0, so January 2 gives 1.
    EXPECT_EQ(DateToLong(1, 2, 1970), 1);
    EXPECT_EQ(DateToLong(13, 1, 2000), -1);
    EXPECT_EQ(DateToLong(-1, 1, 2000), -1);
    EXPECT_EQ(DateToLong(2, 29, 2100), -1);
    EXPECT_EQ(TimeToLong(24, 0, 0), -1);
    EXPECT_EQ(TimeToLong(0, -1, 0), -1);
    EXPECT_EQ(TimeToLong(23, 59, 59), 86399);
    EXPECT_EQ(DateTimeToLong(12, 31, 2038, 23, 59, 59), static_cast<LONG>(25201u * 86400u + 86399u));
    EXPECT_EQ(DateTimeToLong(1, 1, 2039, 0, 0, 0), -1);

    // 1900 divides by 100 but not by 400, so it has no February 29, while 2000 has one. With the
    // last argument false, a real date past 2038 passes; with true it fails.
    EXPECT_EQ(IsValidateDate(2, 29, 1900, false), 0);
    EXPECT_EQ(IsValidateDate(2, 29, 2000, false), 1);
    EXPECT_EQ(IsValidateDate(1, 1, 2050, false), 1);
    EXPECT_EQ(IsValidateDate(1, 1, 2050, true), 0);
}

TEST(DateTime, NumbersToTexts)
{
    char16_t buffer[kDateTimeTextSize];
    struct Case
    {
        LONG number;
        int (*convert)(LONG, char16_t*);
        const char16_t* expected; // null: fails
    };
    // LongToTime uses what is left after whole days: 90000 - 86400 = 3600, which is 01:00:00. Day
    // 25202 and second 25202 * 86400 both mean the start of 01/01/2039, just past the end.
    const Case cases[] = {
        {0, LongToDate, u"01/01/1970"},
        {25201, LongToDate, u"12/31/2038"},
        {25202, LongToDate, nullptr},
        {-1, LongToDate, nullptr},
        {90000, LongToTime, u"01:00:00"},
        {3661, LongToTime, u"01:01:01"},
        {-5, LongToTime, nullptr},
        {-1, LongToDateTime, nullptr},
        {static_cast<LONG>(25202u * 86400u), LongToDateTime, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        int ok = c.convert(c.number, buffer);
        EXPECT_EQ(ok, c.expected ? 1 : 0);
        // The buffer is read only after a success, since a failed conversion need not have written
        // it.
        if (c.expected && ok) {
            EXPECT_EQ(text(buffer), c.expected);
        }
    }
}

TEST(DateTime, InfoFunctionsClearAndFill)
{
    // Starts from 9 so that an output that was neither filled nor cleared shows up.
    int month = 9, day = 9, year = 9, hour = 9, minute = 9, second = 9, weekday = 9, yday = 9, pm = 9;
    ASSERT_EQ(
        GetDateTimeInfo(u"02/29/2000 13:05:07", &month, &day, &year, &hour, &minute, &second, &weekday, &yday, &pm), 1);
    EXPECT_EQ(month, 2);
    EXPECT_EQ(day, 29);
    EXPECT_EQ(year, 2000);
    EXPECT_EQ(hour, 13);
    EXPECT_EQ(minute, 5);
    EXPECT_EQ(second, 7);
    EXPECT_EQ(weekday, 2); // a Tuesday
    // Counted from 1: the 31 days of January plus 29.
    EXPECT_EQ(yday, 60);
    EXPECT_EQ(pm, 1);

    // A bad text clears every given output; a null output is skipped.
    EXPECT_EQ(GetDateTimeInfo(u"bad", &month, nullptr, &year, nullptr, nullptr, nullptr, nullptr, nullptr, &pm), 0);
    EXPECT_EQ(month, 0);
    EXPECT_EQ(year, 0);
    EXPECT_EQ(pm, 0);

    // The number forms leave the outputs alone for an invalid number.
    month = 5;
    EXPECT_EQ(GetDateInfo(LONG(-1), &month, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(month, 5);
    EXPECT_EQ(GetDateInfo(LONG(0), &month, nullptr, nullptr, &weekday, &yday), 1);
    EXPECT_EQ(weekday, 4); // 01/01/1970 was a Thursday
    EXPECT_EQ(yday, 1);

    // Sized for the longest text plus its terminator: September and Wednesday take 9 characters, a
    // day of the year up to 3.
    char16_t mname[10], dname[3], yname[5], wname[10], ydname[4], hname[3], miname[3], sname[3], noon[3];
    ASSERT_EQ(
        GetDateTimeASCInfo(u"12/31/2038 00:00:01", mname, dname, yname, hname, miname, sname, wname, ydname, noon), 1);
    EXPECT_EQ(text(mname), u"December");
    EXPECT_EQ(text(dname), u"31");
    EXPECT_EQ(text(yname), u"2038");
    EXPECT_EQ(text(wname), u"Friday");
    EXPECT_EQ(text(ydname), u"365");
    EXPECT_EQ(text(hname), u"00");
    EXPECT_EQ(text(noon), u"AM");
    // Noon itself already counts as PM.
    ASSERT_EQ(GetTimeASCInfo(LONG(12 * 3600), hname, miname, sname, noon), 1);
    EXPECT_EQ(text(noon), u"PM");
}

TEST(DateTime, NowIsConsistent)
{
    char16_t date[kDateTextSize], time[kTimeTextSize], both[kDateTimeTextSize], digits[kDigitTextSize];
    char16_t user[kUserFormatTextSize];
    // The clock moves between these calls, so the results are checked for form and range and not
    // against each other.
    ASSERT_EQ(GetCurDate(date), 1);
    ASSERT_EQ(GetCurTime(time), 1);
    ASSERT_EQ(GetCurDateTime(both), 1);
    ASSERT_EQ(GetCurDateTimeDigitFmt(digits), 1);
    ASSERT_EQ(GetCurDateTimeUserFmt(user), 1);
    EXPECT_EQ(IsDateFormat(date), 1);
    EXPECT_EQ(IsTimeFormat(time), 1);
    EXPECT_EQ(IsDateTimeFormat(both), 1);
    EXPECT_EQ(text(digits).size(), 14u);
    EXPECT_GT(text(user).size(), 0u);
    EXPECT_NE(GetCurDate(), -1);
    EXPECT_NE(GetCurDateTime(), -1);
    LONG offset = GetTimeZoneOffset();
    // The offset is in seconds. Using the same limit both ways keeps the check independent of its
    // sign.
    EXPECT_GE(offset, -14 * 3600);
    EXPECT_LE(offset, 14 * 3600);
    EXPECT_EQ(LongToDateTimeUserFmt(-1, user), 0);
}

// Every day of the valid range, against a calendar walked one day at a time.
TEST(DateTime, EveryDayFrom1970To2038RoundTrips)
{
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = 1970, month = 1, day = 1;
    int weekday = 4; // 01/01/1970 was a Thursday
    int dayOfYear = 1;
    LONG number = 0;
    for (; year <= 2038; ++number) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%02d/%02d/%04d", month, day, year);
        const std::u16string expectedText(expected, expected + 10);
        char16_t written[kDateTextSize] = {};
        // ASSERT ends the walk at the first wrong day, where EXPECT could repeat one mistake for
        // thousands of days.
        ASSERT_EQ(LongToDate(number, written), 1) << expected;
        ASSERT_EQ(text(written), expectedText);
        ASSERT_EQ(DateToLong(written), number) << expected;
        ASSERT_EQ(DateToLong(month, day, year), number) << expected;
        // The weekday starts at -1 because 0 is a real one, Sunday.
        int m = 0, d = 0, y = 0, w = -1, j = 0;
        ASSERT_EQ(GetDateInfo(number, &m, &d, &y, &w, &j), 1) << expected;
        // Packs three fields into one comparison: 12/31/2038 gives 120000 + 3100 + 68 = 123168.
        // The day and the year offset stay below 100, so the fields cannot run into each other.
        ASSERT_EQ(m * 10000 + d * 100 + (y - 1970), month * 10000 + day * 100 + (year - 1970)) << expected;
        ASSERT_EQ(w, weekday) << expected;
        ASSERT_EQ(j, dayOfYear) << expected;
        // The first and last second of the day as date-time numbers.
        const auto first = static_cast<std::uint32_t>(number) * 86400u;
        // The seconds pass 2^31 during day 24855, so the product is formed unsigned and only then
        // cast; 32-bit signed arithmetic would overflow.
        ASSERT_EQ(DateTimeToLong(month, day, year, 0, 0, 0), static_cast<LONG>(first)) << expected;
        ASSERT_EQ(DateTimeToLong(month, day, year, 23, 59, 59), static_cast<LONG>(first + 86399u)) << expected;

        weekday = (weekday + 1) % 7;
        ++dayOfYear;
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        // In February 1972 the limit is 28 + 1, so day 29 stays in the month, and the next step,
        // 30 > 29, moves on to March 1.
        if (++day > kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
                dayOfYear = 1;
            }
        }
    }
    // 69 years of 365 days plus 17 leap days. The loop increments once more after 25201, the last
    // valid day number.
    EXPECT_EQ(number, 25202) << "days in 1970 to 2038";

    // Just outside the range, and numbers no date has.
    char16_t written[kDateTextSize] = {};
    EXPECT_EQ(LongToDate(25202, written), 0);
    EXPECT_EQ(LongToDate(-1, written), 0);
    // The lowest 32-bit value, written as a difference because 2147483648 does not fit a 32-bit
    // int before the minus sign applies.
    EXPECT_EQ(LongToDate(-2147483647 - 1, written), 0);
    EXPECT_EQ(DateToLong(u"12/31/1969"), -1);
    EXPECT_EQ(DateToLong(u"01/01/2039"), -1);
    EXPECT_EQ(DateToLong(12, 31, 1969), -1);
    EXPECT_EQ(DateToLong(1, 1, 2039), -1);
    EXPECT_EQ(DateToLong(0, 1, 2000), -1);
    EXPECT_EQ(DateToLong(1, 0, 2000), -1);
    EXPECT_EQ(DateToLong(1, 32, 2000), -1);
    EXPECT_EQ(DateToLong(101, 1, 2000), -1);
    EXPECT_EQ(DateToLong(1, 1, 10001), -1);
    EXPECT_EQ(GetDateInfo(LONG{-1}, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    char16_t timeText[kTimeTextSize] = {};
    EXPECT_EQ(LongToTime(-1, timeText), 0);
    // Seconds end at 59, so a leap second is refused.
    EXPECT_EQ(TimeToLong(u"23:59:60"), -1);
    EXPECT_EQ(TimeToLong(u"24:00:00"), -1);
    EXPECT_EQ(TimeToLong(u"2:00:00"), -1);
}
