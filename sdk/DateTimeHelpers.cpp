/*
 * Converts calendar values between fixed-form texts, 32-bit numbers and separate fields. Input
 * passes through a parse function (texts) or dateOf, timeOf and splitDateTime (numbers) into the
 * small Date and Time structs, and output is made from those structs alone, as a number, a text or
 * filled-in fields. The exported functions are thin wrappers that pick one way in and one way out.
 * IsValidateDate and IsValidateTime hold the range rules that the parsers rely on. Nothing is kept
 * between calls; the only shared data are constant tables.
 */
#include "sdk/DateTimeHelpers.h"

#include "compat/win/HostClock.h"
#include "compat/win/TextCodec.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Unsigned, so that dividing or multiplying a date-time number by it stays in unsigned 32-bit
// arithmetic.
constexpr std::uint32_t kSecondsPerDay = 86400;
constexpr int kFirstYear = 1970;
// 12/31/2038 is day 25201, and its last second is 25201 * 86400 + 86399 = 2177452799. That fits in
// 32 unsigned bits but not in a positive LONG, so a later last year needs the range checked again.
constexpr int kLastYear = 2038;

const char* const kMonthNames[] = {"January", "February", "March", "April", "May", "June", "July", "August",
    "September", "October", "November", "December"};
// Starts at Sunday because weekdayOf's result, 0 for Sunday, is used directly as the index.
const char* const kWeekdayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

struct Date
{
    int month = 0, day = 0, year = 0;
};

struct Time
{
    int hour = 0, minute = 0, second = 0;
};

namespace cal = std::chrono;

// The month must already be 1..12. Year 1900 maps to 2300, which is no leap year either, so its
// February has 28 days; year 2000 maps to itself and gives 29.
int monthLength(int month, int year)
{
    // Leap years repeat every 400 years; this keeps any int inside the
    // years std::chrono holds.
    const int sameLeap = ((year % 400) + 400) % 400 + 2000;
    const auto last = cal::year(sameLeap) / cal::month(static_cast<unsigned>(month)) / cal::last;
    return static_cast<int>(static_cast<unsigned>(last.day()));
}

// Days since 01/01/1970 of a date whose month is 1..12; the day may run past
// the month's end.
long long daysSinceEpoch(int year, int month, int day)
{
    // The calendar only sees the first of the month, and the remaining days are added as a plain
    // count: 03/01/1970 is 59 days after 01/01/1970.
    const cal::sys_days first = cal::year(year) / cal::month(static_cast<unsigned>(month)) / 1;
    return (first + cal::days(day - 1)).time_since_epoch().count();
}

// Does nothing for a null buffer, which is how optional text outputs are skipped. Otherwise the
// buffer must hold the text plus a terminator; its size is not known here.
void writeAscii(char16_t* out, std::string_view text)
{
    if (!out)
        return;
    for (char c : text)
        *out++ = static_cast<char16_t>(static_cast<unsigned char>(c));
    *out = 0;
}

template<typename... Args>
std::string format(const char* picture, Args... args)
{
    // The finished text must stay below 64 characters: snprintf returns the length the whole text
    // needs, and that length is used to build the string. A negative result, meaning an error,
    // gives an empty string.
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, picture, args...);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::size_t length(const char16_t* text)
{
    return compat::utf16Length(text);
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Both units must already be known to be digits: "07" gives 7, but other characters give a
// meaningless number.
int digits2(const char16_t* p)
{
    return (p[0] - u'0') * 10 + (p[1] - u'0');
}

// Accepts one exact form: two-digit month and day, four-digit year, slashes and no surrounding
// spaces. The calendar is checked last, so "02/29/2024" passes and "02/29/2023" does not. By then
// out is already filled, so callers must not use it after a false result.
bool parseDate(const char16_t* text, Date& out)
{
    if (!text || length(text) != 10)
        return false;
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (!isDigit(text[i]))
            return false;
    if (text[2] != u'/' || text[5] != u'/')
        return false;
    out.month = digits2(text);
    out.day = digits2(text + 3);
    // The year is read as two pairs: "2024" gives 20 * 100 + 24.
    out.year = digits2(text + 6) * 100 + digits2(text + 8);
    return IsValidateDate(out.month, out.day, out.year, true) != 0;
}

// Works like parseDate, with out likewise filled before the range check. "23:59:60" has the right
// form but is refused, as seconds end at 59.
bool parseTime(const char16_t* text, Time& out)
{
    if (!text || length(text) != 8)
        return false;
    for (int i : {0, 1, 3, 4, 6, 7})
        if (!isDigit(text[i]))
            return false;
    if (text[2] != u':' || text[5] != u':')
        return false;
    out.hour = digits2(text);
    out.minute = digits2(text + 3);
    out.second = digits2(text + 6);
    return IsValidateTime(out.hour, out.minute, out.second) != 0;
}

bool parseDateTime(const char16_t* text, Date& date, Time& time)
{
    // Every position of the form must be present, so only 19 units can pass.
    if (length(text) != 19 || text[10] != u' ')
        return false;
    // parseDate wants a text of exactly 10 units, so the date part needs a terminated copy. The
    // time part already ends at the text's own terminator and can be read in place from unit 11.
    std::u16string datePart(text, 10);
    return parseDate(datePart.c_str(), date) && parseTime(text + 11, time);
}

LONG dayNumber(const Date& d)
{
    return static_cast<LONG>(daysSinceEpoch(d.year, d.month, d.day));
}

// Turns a day number back into a date: 0 is 01/01/1970, 59 is 03/01/1970 and 25201 is 12/31/2038,
// the last one accepted.
bool dateOf(LONG number, Date& out)
{
    // Past the last valid year is refused before the calendar sees it, as
    // large numbers lie beyond the years std::chrono holds.
    if (number < 0 || number > daysSinceEpoch(kLastYear, 12, 31))
        return false;
    const cal::year_month_day date{cal::sys_days(cal::days(number))};
    out = {static_cast<int>(static_cast<unsigned>(date.month())), static_cast<int>(static_cast<unsigned>(date.day())),
        static_cast<int>(date.year())};
    return IsValidateDate(out.month, out.day, out.year, true) != 0;
}

bool timeOf(LONG number, Time& out)
{
    // A negative time number would print as a negative field.
    if (number < 0)
        return false;
    out.hour = number / 3600;
    // Numbers of a day or more wrap around instead of failing: 90061 is 25 hours, 1 minute and 1
    // second, and becomes 01:01:01.
    if (out.hour >= 24)
        out.hour %= 24;
    out.minute = (number % 3600) / 60;
    out.second = number % 60;
    return true;
}

bool splitDateTime(LONG number, Date& date, Time& time)
{
    // Read as unsigned, -1 would be day 49710, far past the last valid day, so no valid moment is
    // lost by reserving it.
    if (number == -1)
        return false;
    // Moments from 01/19/2038 03:14:08 on are negative as a LONG. Reading -2147483648 as
    // 2147483648 gives day 24855 and 11648 seconds, which is exactly that moment.
    std::uint32_t value = static_cast<std::uint32_t>(number);
    return dateOf(static_cast<LONG>(value / kSecondsPerDay), date)
        && timeOf(static_cast<LONG>(value % kSecondsPerDay), time);
}

// The date must be valid and within the year range. The sum is made in unsigned arithmetic, as it
// passes the largest LONG early in 2038; the result is then negative though valid. Callers must
// therefore compare with -1 and not test for a value below zero.
LONG joinDateTime(const Date& date, const Time& time)
{
    std::uint32_t value = static_cast<std::uint32_t>(dayNumber(date)) * kSecondsPerDay
        + static_cast<std::uint32_t>(time.hour * 3600 + time.minute * 60 + time.second);
    return static_cast<LONG>(value);
}

std::string dateText(const Date& d)
{
    return format("%02d/%02d/%04d", d.month, d.day, d.year);
}

std::string timeText(const Time& t)
{
    return format("%02d:%02d:%02d", t.hour, t.minute, t.second);
}

int weekdayOf(const Date& d)
{
    return static_cast<int>(
        cal::weekday(cal::sys_days(cal::days(daysSinceEpoch(d.year, d.month, d.day)))).c_encoding());
}

// Counted from January 1 of the same year, plus one so that this day is 1: 03/01/2024 gives 60 + 1
// = 61.
int dayOfYear(const Date& d)
{
    return static_cast<int>(daysSinceEpoch(d.year, d.month, d.day) - daysSinceEpoch(d.year, 1, 1)) + 1;
}

// Zero is the number 0 for an int output and the terminator, thus an empty text, for a char16_t
// output.
template<typename T>
void clear(T* p)
{
    if (p)
        *p = 0;
}

template<typename T>
void set(T* p, T value)
{
    if (p)
        *p = value;
}

void setText(char16_t* p, const std::string& text)
{
    writeAscii(p, text);
}

// Takes date and time from one clock reading, so the two cannot fall on different sides of
// midnight. The year is not range-checked here; callers that make a day number do that themselves.
bool now(Date& date, Time& time)
{
    compat::CalendarTime t;
    if (!compat::localNow(t))
        return false;
    date = {t.month, t.day, t.year};
    time = {t.hour, t.minute, t.second};
    return true;
}

// This overload and the char16_t one below share a parameter order, so the templates further down
// can call either and let the output type choose.
void fillDate(const Date& d, int* month, int* day, int* year, int* weekday, int* yday)
{
    set(month, d.month);
    set(day, d.day);
    set(year, d.year);
    set(weekday, weekdayOf(d));
    set(yday, dayOfYear(d));
}

void fillTime(const Time& t, int* hour, int* minute, int* second, int* afternoon)
{
    set(hour, t.hour);
    set(minute, t.minute);
    set(second, t.second);
    set(afternoon, t.hour > 11 ? 1 : 0);
}

// The month must be 1..12, as it indexes the name table. Each given buffer needs room for its
// longest text, such as "September" or "Wednesday" with the terminator.
void fillDate(const Date& d, char16_t* month, char16_t* day, char16_t* year, char16_t* weekday, char16_t* yday)
{
    setText(month, kMonthNames[d.month - 1]);
    setText(day, format("%02d", d.day));
    setText(year, format("%04d", d.year));
    setText(weekday, kWeekdayNames[weekdayOf(d)]);
    setText(yday, format("%03d", dayOfYear(d)));
}

void fillTime(const Time& t, char16_t* hour, char16_t* minute, char16_t* second, char16_t* noon)
{
    setText(hour, format("%02d", t.hour));
    setText(minute, format("%02d", t.minute));
    setText(second, format("%02d", t.second));
    // The marker does not change the hour text, which stays on the 24-hour clock: 13:00 gives "13"
    // and "PM", midnight gives "00" and "AM".
    setText(noon, t.hour > 11 ? "PM" : "AM");
}

int userFormat(const Date& d, const Time& t, char16_t* buffer)
{
    if (!buffer)
        return 0;
    compat::CalendarTime when;
    when.year = d.year;
    when.month = d.month;
    when.day = d.day;
    when.hour = t.hour;
    when.minute = t.minute;
    when.second = t.second;
    // Date has no weekday of its own, so it is worked out here to complete the value handed to the
    // formatter.
    when.weekday = weekdayOf(d);
    std::u16string text = compat::utf8ToUtf16(compat::formatUserDate(when) + " " + compat::formatUserTime(when));
    // The length depends on the formatter, so the text is cut to 257 units, leaving one for the
    // terminator. The caller's buffer must have kUserFormatTextSize units.
    text.resize(std::min<std::size_t>(text.size(), kUserFormatTextSize - 1));
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return 1;
}

// Now, written as the text that text(date, time) makes.
template<typename MakeText>
int writeNow(char16_t* buffer, MakeText text)
{
    Date d;
    Time t;
    // On failure the buffer keeps its old content.
    if (!buffer || !now(d, t))
        return 0;
    writeAscii(buffer, text(d, t));
    return 1;
}

// The Get*Info functions come as numbers (Out = int) and as texts
// (Out = char16_t). The forms that read a text clear every output first, so
// a rejected text leaves them empty; the forms that read a number leave them
// as they were.
template<typename Out>
int dateFromText(const char16_t* text, Out* month, Out* day, Out* year, Out* weekday, Out* yday)
{
    for (Out* p : {month, day, year, weekday, yday})
        clear(p);
    Date d;
    if (!parseDate(text, d))
        return 0;
    fillDate(d, month, day, year, weekday, yday);
    return 1;
}

template<typename Out>
int dateFromNumber(LONG number, Out* month, Out* day, Out* year, Out* weekday, Out* yday)
{
    Date d;
    if (!dateOf(number, d))
        return 0;
    fillDate(d, month, day, year, weekday, yday);
    return 1;
}

template<typename Out>
int timeFromText(const char16_t* text, Out* hour, Out* minute, Out* second, Out* noon)
{
    for (Out* p : {hour, minute, second, noon})
        clear(p);
    Time t;
    if (!parseTime(text, t))
        return 0;
    fillTime(t, hour, minute, second, noon);
    return 1;
}

template<typename Out>
int timeFromNumber(LONG number, Out* hour, Out* minute, Out* second, Out* noon)
{
    Time t;
    if (!timeOf(number, t))
        return 0;
    fillTime(t, hour, minute, second, noon);
    return 1;
}

template<typename Out>
int dateTimeFromText(const char16_t* text, Out* month, Out* day, Out* year, Out* hour, Out* minute, Out* second,
    Out* weekday, Out* yday, Out* noon)
{
    for (Out* p : {month, day, year, hour, minute, second, weekday, yday, noon})
        clear(p);
    Date d;
    Time t;
    // Both halves must pass before anything is filled, so a good date with a bad time leaves every
    // output cleared.
    if (!parseDateTime(text, d, t))
        return 0;
    // The outputs arrive with weekday and day of year after the time fields, but fillDate takes
    // them with the date. All share one type, so a mixed-up order would still compile.
    fillDate(d, month, day, year, weekday, yday);
    fillTime(t, hour, minute, second, noon);
    return 1;
}

template<typename Out>
int dateTimeFromNumber(LONG number, Out* month, Out* day, Out* year, Out* hour, Out* minute, Out* second, Out* weekday,
    Out* yday, Out* noon)
{
    Date d;
    Time t;
    // The number is split completely before the first output is written, so a refused one changes
    // none of them.
    if (!splitDateTime(number, d, t))
        return 0;
    fillDate(d, month, day, year, weekday, yday);
    fillTime(t, hour, minute, second, noon);
    return 1;
}

} // namespace

int GetCurDate(char16_t* buffer)
{
    return writeNow(buffer, [](const Date& d, const Time&) { return dateText(d); });
}

int GetCurTime(char16_t* buffer)
{
    return writeNow(buffer, [](const Date&, const Time& t) { return timeText(t); });
}

int GetCurDateTime(char16_t* buffer)
{
    return writeNow(buffer, [](const Date& d, const Time& t) { return dateText(d) + " " + timeText(t); });
}

// Year first and every field zero-padded: 03/05/2024 07:08:09 gives 20240305070809, so with
// four-digit years the texts sort in time order.
int GetCurDateTimeDigitFmt(char16_t* buffer)
{
    return writeNow(buffer, [](const Date& d, const Time& t) {
        return format("%04d%02d%02d%02d%02d%02d", d.year, d.month, d.day, t.hour, t.minute, t.second);
    });
}

int GetCurDateTimeUserFmt(char16_t* buffer)
{
    Date d;
    Time t;
    return now(d, t) ? userFormat(d, t, buffer) : 0;
}

// Returns 0 for an invalid number or a null buffer, and then writes nothing.
int LongToDateTimeUserFmt(LONG dateTime, char16_t* buffer)
{
    Date d;
    Time t;
    return splitDateTime(dateTime, d, t) ? userFormat(d, t, buffer) : 0;
}

// Also gives -1 when the clock's year lies outside 1970..2038, while the text form above still
// writes such a date.
LONG GetCurDate()
{
    Date d;
    Time t;
    return now(d, t) && IsValidateDate(d.month, d.day, d.year, true) ? dayNumber(d) : -1;
}

// Needs no year check, as only the time of day goes into the result.
LONG GetCurTime()
{
    Date d;
    Time t;
    return now(d, t) ? t.hour * 3600 + t.minute * 60 + t.second : -1;
}

LONG GetCurDateTime()
{
    Date d;
    Time t;
    return now(d, t) && IsValidateDate(d.month, d.day, d.year, true) ? joinDateTime(d, t) : -1;
}

// A result of 0 means either that local time equals UTC or that the clock could not be read.
LONG GetTimeZoneOffset()
{
    compat::CalendarTime local, utc;
    if (!compat::localAndUtcNow(local, utc))
        return 0;
    // Day numbers without the year range, so the offset is right in any year.
    auto seconds = [](const compat::CalendarTime& c) {
        // Whole days are included because the two dates can differ: local 01/01/2025 01:00 against
        // UTC 12/31/2024 23:00 gives 86400 + 3600 - 82800 = 7200. The day count is a long long, so
        // the product does not overflow.
        return daysSinceEpoch(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
    };
    return static_cast<LONG>(seconds(local) - seconds(utc));
}

// With yearRange false any year is accepted and only the calendar is checked: 02/29/1900 still
// fails, 02/29/2000 passes.
int IsValidateDate(int month, int day, int year, bool yearRange)
{
    if (yearRange && (year < kFirstYear || year > kLastYear))
        return 0;
    // Must come before monthLength, which needs a month in 1..12.
    if (month < 1 || month > 12 || day < 1)
        return 0;
    return day <= monthLength(month, year) ? 1 : 0;
}

int IsValidateTime(int hour, int minute, int second)
{
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 ? 1 : 0;
}

int IsValidateDateTime(int month, int day, int year, int hour, int minute, int second)
{
    return IsValidateDate(month, day, year, true) && IsValidateTime(hour, minute, second) ? 1 : 0;
}

// Tests more than the form: "02/30/2024" looks right but gives 0, because parseDate checks the
// calendar as well.
int IsDateFormat(const char16_t* text)
{
    Date d;
    return parseDate(text, d) ? 1 : 0;
}

int IsTimeFormat(const char16_t* text)
{
    Time t;
    return parseTime(text, t) ? 1 : 0;
}

int IsDateTimeFormat(const char16_t* text)
{
    Date d;
    Time t;
    return parseDateTime(text, d, t) ? 1 : 0;
}

// 0 is a valid result, for 01/01/1970; only -1 reports a refused text.
LONG DateToLong(const char16_t* text)
{
    Date d;
    return parseDate(text, d) ? dayNumber(d) : -1;
}

LONG DateToLong(int month, int day, int year)
{
    return IsValidateDate(month, day, year, true) ? dayNumber({month, day, year}) : -1;
}

LONG TimeToLong(const char16_t* text)
{
    Time t;
    return parseTime(text, t) ? t.hour * 3600 + t.minute * 60 + t.second : -1;
}

// The result is 0..86399 or -1; 24:00:00 is refused here, although LongToTime accepts 86400.
LONG TimeToLong(int hour, int minute, int second)
{
    return IsValidateTime(hour, minute, second) ? hour * 3600 + minute * 60 + second : -1;
}

LONG DateTimeToLong(const char16_t* text)
{
    Date d;
    Time t;
    return parseDateTime(text, d, t) ? joinDateTime(d, t) : -1;
}

// The fields are checked first because joinDateTime does no checking. A negative result other than
// -1 is a valid moment in 2038.
LONG DateTimeToLong(int month, int day, int year, int hour, int minute, int second)
{
    if (!IsValidateDateTime(month, day, year, hour, minute, second))
        return -1;
    return joinDateTime({month, day, year}, {hour, minute, second});
}

int LongToDate(LONG number, char16_t* buffer)
{
    Date d;
    if (!buffer || !dateOf(number, d))
        return 0;
    writeAscii(buffer, dateText(d));
    return 1;
}

// A number of a day or more gives the wrapped time, so 86400 is written as "00:00:00" and
// converting back yields 0, not the original number.
int LongToTime(LONG number, char16_t* buffer)
{
    Time t;
    if (!buffer || !timeOf(number, t))
        return 0;
    writeAscii(buffer, timeText(t));
    return 1;
}

// Negative numbers are not refused as such: all but -1 are read as unsigned and then judged by
// their date.
int LongToDateTime(LONG number, char16_t* buffer)
{
    Date d;
    Time t;
    if (!buffer || !splitDateTime(number, d, t))
        return 0;
    writeAscii(buffer, dateText(d) + " " + timeText(t));
    return 1;
}

// The typed pointers here fix Out for the shared template, so a caller may pass a plain nullptr
// for a field it does not want.
int GetDateInfo(const char16_t* text, int* month, int* day, int* year, int* weekday, int* yday)
{
    return dateFromText(text, month, day, year, weekday, yday);
}

int GetDateInfo(LONG number, int* month, int* day, int* year, int* weekday, int* yday)
{
    return dateFromNumber(number, month, day, year, weekday, yday);
}

int GetTimeInfo(const char16_t* text, int* hour, int* minute, int* second, int* afternoon)
{
    return timeFromText(text, hour, minute, second, afternoon);
}

int GetTimeInfo(LONG number, int* hour, int* minute, int* second, int* afternoon)
{
    return timeFromNumber(number, hour, minute, second, afternoon);
}

int GetDateTimeInfo(const char16_t* text, int* month, int* day, int* year, int* hour, int* minute, int* second,
    int* weekday, int* yday, int* afternoon)
{
    return dateTimeFromText(text, month, day, year, hour, minute, second, weekday, yday, afternoon);
}

int GetDateTimeInfo(LONG number, int* month, int* day, int* year, int* hour, int* minute, int* second, int* weekday,
    int* yday, int* afternoon)
{
    return dateTimeFromNumber(number, month, day, year, hour, minute, second, weekday, yday, afternoon);
}

// With char16_t outputs the same template fills texts, and a refused text leaves each given buffer
// an empty string.
int GetDateASCInfo(
    const char16_t* text, char16_t* month, char16_t* day, char16_t* year, char16_t* weekday, char16_t* yday)
{
    return dateFromText(text, month, day, year, weekday, yday);
}

int GetDateASCInfo(LONG number, char16_t* month, char16_t* day, char16_t* year, char16_t* weekday, char16_t* yday)
{
    return dateFromNumber(number, month, day, year, weekday, yday);
}

int GetTimeASCInfo(const char16_t* text, char16_t* hour, char16_t* minute, char16_t* second, char16_t* noon)
{
    return timeFromText(text, hour, minute, second, noon);
}

// Numbers past a day wrap here too: 90061 gives "01", "01", "01" and "AM".
int GetTimeASCInfo(LONG number, char16_t* hour, char16_t* minute, char16_t* second, char16_t* noon)
{
    return timeFromNumber(number, hour, minute, second, noon);
}

int GetDateTimeASCInfo(const char16_t* text, char16_t* month, char16_t* day, char16_t* year, char16_t* hour,
    char16_t* minute, char16_t* second, char16_t* weekday, char16_t* yday, char16_t* noon)
{
    return dateTimeFromText(text, month, day, year, hour, minute, second, weekday, yday, noon);
}

// An invalid number leaves the buffers unwritten, so check the result before reading them.
int GetDateTimeASCInfo(LONG number, char16_t* month, char16_t* day, char16_t* year, char16_t* hour, char16_t* minute,
    char16_t* second, char16_t* weekday, char16_t* yday, char16_t* noon)
{
    return dateTimeFromNumber(number, month, day, year, hour, minute, second, weekday, yday, noon);
}
