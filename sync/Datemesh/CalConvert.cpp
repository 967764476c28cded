/*
 * Turns a phone event into a PC calendar item and an item back into an event. ItemFromEvent writes
 * over an existing item and keeps what the phone has no room for, such as the tail of a long text;
 * EventFromItem cuts texts to the phone's limits. A repeat that has a plain phone code is mapped
 * directly, and other patterns travel as a rule text that writeRule encodes and
 * itemRecurrenceFromRule decodes. Times cross as OLE dates, days with the time as a fraction.
 * ItemFromEvent must set the start and the pattern end before the recurrence step, which reads
 * both from the item.
 */
#include "sync/Datemesh/CalConvert.h"

#include "compat/pim/calendar/OleDates.h"
#include "datamodel/CCalendarInfo.h"
#include "datamodel/CEventRecurrence.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace datemesh {

namespace {

using compat::pim::CivilTime;
using compat::pim::oleDayNumber;
using compat::pim::oleWeekday;

// A fraction of a day, as OLE dates count: 15 / 1440 = 0.0104166...
constexpr double kFifteenMinutes = 0.0104166666667;

// Stops at the first zero or at the field's size, so a full field without a terminator is not read
// past its end.
std::u16string textOf(const char16_t* field, int units)
{
    int n = 0;
    while (n < units && field[n] != 0)
        ++n;
    return std::u16string(field, n);
}

// The first n units, without half a surrogate pair at the cut.
std::size_t cutLength(const std::u16string& text, std::size_t n)
{
    if (n >= text.size())
        return text.size();
    // A high surrogate as the last kept unit would lose its low half, so the cut moves one unit
    // back.
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
        --n;
    return n;
}

// The field is zeroed in full before the copy, so no rest of an older text stays behind, and at
// most units - 1 units are copied, which leaves a terminating zero.
void copyText(char16_t* field, int units, const std::u16string& text, int limit)
{
    const std::size_t n = cutLength(text, static_cast<std::size_t>(std::min(limit, units - 1)));
    std::fill_n(field, units, u'\0');
    std::copy_n(text.begin(), n, field);
}

// The phone's text for an item's field: the phone holding the item's own
// text, cut to the phone's field, leaves the item its whole text, so a
// change made on the phone to something else does not cut it.
std::u16string textFromPhone(const std::u16string& phone, const std::u16string& item, std::size_t phoneUnits)
{
    // An item body of 7000 units reaches the phone as its first 6000; when those come back
    // unchanged, the comparison holds and the 7000 stay. A text shortened on the phone fails it,
    // because an item within the limit is compared at its full length, and the phone's text is
    // taken.
    if (item.size() > phone.size() && item.compare(0, cutLength(item, phoneUnits), phone) == 0)
        return item;
    return phone;
}

// The phone limits of EventFromItem's writes.
constexpr std::size_t kPhoneSubjectUnits = 6000;
// These limits must equal the ones EventFromItem passes to copyText. With a different cut the
// comparison in textFromPhone fails, and the shortened text replaces the item's whole one.
constexpr std::size_t kPhoneBodyUnits = 6000;
constexpr std::size_t kPhoneLocationUnits = 512;
constexpr std::size_t kPhoneCategoryUnits = 64;
// The priority the engine gives every event it reads: the phone keeps none.
constexpr DWORD kPhoneNoPriority = 1;

// The rule's weekday codes, Sunday first: bit i of a weekday mask.
constexpr int kWeekdayCodes[] = {Calendar::CEventRecurrence::kSunday, Calendar::CEventRecurrence::kMonday,
    Calendar::CEventRecurrence::kTuesday, Calendar::CEventRecurrence::kWednesday, Calendar::CEventRecurrence::kThursday,
    Calendar::CEventRecurrence::kFriday, Calendar::CEventRecurrence::kSaturday};

// Monday and Wednesday give 2 + 8 = 10. A code outside the table adds no bit. The ordinal is that
// of the last day in the list, and it stays as the caller set it when the rule has no ordinals.
int weekdayMaskOfRule(const Calendar::CEventRecurrence& rule, int* ordinal)
{
    int mask = 0;
    for (int i = 0; i < rule.m_nByDay; ++i) {
        for (int d = 0; d < 7; ++d) {
            if (rule.m_pByDay[i] == kWeekdayCodes[d])
                mask |= 1 << d;
        }
        if (ordinal != nullptr && rule.m_pByDayOrdinal)
            *ordinal = rule.m_pByDayOrdinal[i];
    }
    return mask;
}

// The bits are counted first because the arrays are made to the exact size; an empty mask leaves a
// count of 0 and null arrays. Every day gets the same ordinal, with 0 for a plain weekly rule.
void setWeekdays(Calendar::CEventRecurrence& rule, int mask, int ordinal)
{
    int n = 0;
    for (int d = 0; d < 7; ++d)
        n += (mask >> d) & 1;
    rule.m_nByDay = n;
    rule.m_pByDay.reset(n > 0 ? new int[n] : nullptr);
    rule.m_pByDayOrdinal.reset(n > 0 ? new int[n] : nullptr);
    int at = 0;
    for (int d = 0; d < 7; ++d) {
        if ((mask >> d) & 1) {
            rule.m_pByDay[at] = kWeekdayCodes[d];
            rule.m_pByDayOrdinal[at] = ordinal;
            ++at;
        }
    }
}

// Array and count change together, so the count matches what the array holds.
void setOne(std::unique_ptr<int[]>& array, int& count, int value)
{
    array.reset(new int[1]);
    array[0] = value;
    count = 1;
}

// The code and the text belong together: ItemFromEvent looks at the rule text for kRepeatCustom
// alone.
void writeRule(CCalendarInfo& event, const Calendar::CEventRecurrence& rule)
{
    event.m_dwRepeat = CCalendarInfoRaw::kRepeatCustom;
    event.m_sRecurRule = rule.Encode();
}

int dayOf(double date)
{
    CivilTime t;
    compat::pim::civilFromOle(date, t);
    return t.day;
}

int monthOf(double date)
{
    CivilTime t;
    compat::pim::civilFromOle(date, t);
    return t.month;
}

// The pattern from the event's rule text.
void itemRecurrenceFromRule(OL_CAL_ITEM& item, const CCalendarInfo& event, const compat::pim::CalZone& zone)
{
    Calendar::CEventRecurrence rule;
    // A recurrence end the phone holds beside its rule (the rules written
    // here carry no UNTIL) is kept rather than dropped.
    const bool rawEnd = event.m_RepeatUntil.IsValid() != 0;
    // ItemFromEvent has already put the phone's end day here when rawEnd is true. Otherwise this
    // is the item's earlier value, and setEnd does not use it.
    const double rawEndDay = item.PatternEndDate;
    // Set before the decoding, so a rule that is not accepted leaves a single appointment without
    // an end.
    item.IsRecurring = 0;
    item.NoEndDate = 1;
    if (rule.Decode(event.m_sRecurRule) != Calendar::CEventRecurrence::kAccepted)
        return;
    const bool hasUntil = !rule.m_sUntil.IsEmpty();
    const double until = hasUntil ? ParseUntilDate(rule.m_sUntil, zone) : 0.0;
    // An interval of 0 or less counts as 1.
    const int interval = std::max(rule.m_nInterval, 1);
    // The end is chosen in this order: the rule's UNTIL, the end the phone holds beside the rule,
    // the rule's count, no end.
    auto setEnd = [&] {
        item.PatternStartDate = oleDayNumber(item.Start);
        if (hasUntil) {
            item.NoEndDate = 0;
            item.PatternEndDate = oleDayNumber(until);
        } else if (rawEnd) {
            item.NoEndDate = 0;
            item.PatternEndDate = rawEndDay;
        } else if (rule.m_nCount > 0) {
            // Ends after a number of occurrences: the store writes the count
            // and works out the last day.
            item.NoEndDate = 0;
            item.Occurrences = rule.m_nCount;
            item.PatternEndDate = 0.0;
        } else {
            item.NoEndDate = 1;
        }
    };
    switch (rule.m_nFrequency) {
    case Calendar::CEventRecurrence::FREQ_DAILY:
        item.IsRecurring = 1;
        item.RecurrenceType = OL_CAL_ITEM::kDaily;
        item.Interval = interval;
        setEnd();
        break;
    case Calendar::CEventRecurrence::FREQ_WEEKLY:
        item.IsRecurring = 1;
        item.RecurrenceType = OL_CAL_ITEM::kWeekly;
        item.Interval = interval;
        item.DayOfWeekMask = weekdayMaskOfRule(rule, nullptr);
        // A weekly rule without days repeats on the start's weekday. Weekdays run from 1 for
        // Sunday to 7 for Saturday, so a Tuesday, 3, gives 1 << 2 = 4.
        if (item.DayOfWeekMask == 0)
            item.DayOfWeekMask = 1 << (oleWeekday(item.Start) - 1);
        setEnd();
        // Must follow setEnd, which stores the end day counted up to here. A rule that ends by
        // count keeps the number setEnd took from it.
        if (hasUntil || rawEnd)
            item.Occurrences = CountOccurrences(interval, item.DayOfWeekMask, item.Start, item.PatternEndDate);
        break;
    case Calendar::CEventRecurrence::FREQ_MONTHLY:
        item.IsRecurring = 1;
        item.Interval = interval;
        // One day of the month makes a monthly date, one weekday makes an n-th weekday pattern.
        // Anything else, such as several days, falls back to the start's day of the month.
        if (rule.m_nByMonthDay == 1) {
            item.RecurrenceType = OL_CAL_ITEM::kMonthly;
            item.DayOfMonth = rule.m_pByMonthDay[0];
        } else if (rule.m_nByDay == 1) {
            int ordinal = 0;
            item.RecurrenceType = OL_CAL_ITEM::kMonthNth;
            item.DayOfWeekMask = weekdayMaskOfRule(rule, &ordinal);
            // The item writes "last" as 5 where the rule has -1. An ordinal outside 1 to 4 leaves
            // the item's own instance in place.
            item.Instance = ordinal == -1 ? 5 : (ordinal >= 1 && ordinal <= 4 ? ordinal : item.Instance);
        } else {
            item.RecurrenceType = OL_CAL_ITEM::kMonthly;
            item.DayOfMonth = dayOf(item.Start);
        }
        setEnd();
        break;
    case Calendar::CEventRecurrence::FREQ_YEARLY: {
        item.IsRecurring = 1;
        // The item counts a yearly interval in months, as far as its number
        // goes.
        item.Interval = 12 * std::min(interval, std::numeric_limits<int>::max() / 12);
        // A single month in the rule is taken; with none or several the start's month stands in.
        item.MonthOfYear = rule.m_nByMonth == 1 ? rule.m_pByMonth[0] : monthOf(item.Start);
        int ordinal = 0;
        // The mask is stored as part of the test. The last Sunday of March gives mask 1 and
        // ordinal -1, so instance 5; a weekday without an ordinal falls through to a yearly date.
        if (rule.m_nByDay >= 1 && (item.DayOfWeekMask = weekdayMaskOfRule(rule, &ordinal)) != 0 && ordinal != 0) {
            item.RecurrenceType = OL_CAL_ITEM::kYearNth;
            item.Instance = ordinal == -1 ? 5 : ordinal;
        } else {
            item.RecurrenceType = OL_CAL_ITEM::kYearly;
            item.DayOfMonth = rule.m_nByMonthDay == 1 ? rule.m_pByMonthDay[0] : dayOf(item.Start);
        }
        setEnd();
        break;
    }
    // Other frequencies leave the item as set at the top: not recurring, no end.
    default:
        break;
    }
}

} // namespace

double OleFromCalDate(const ME_CAL_DATE& d)
{
    return compat::pim::oleFromCivil(CivilTime{d.m_nYear, d.m_nMonth, d.m_nDay, d.m_nHour, d.m_nMinute, d.m_nSecond});
}

// A number that does not convert gives a default-constructed date.
ME_CAL_DATE CalDateFromOle(double date)
{
    CivilTime t;
    if (!compat::pim::civilFromOle(date, t))
        return ME_CAL_DATE();
    return ME_CAL_DATE(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

double ParseUntilDate(const char16_t* text, const compat::pim::CalZone& zone)
{
    std::u16string s = text != nullptr ? std::u16string(text) : std::u16string();
    // Reads n digits from position at and fails on anything else. It does not check the length, so
    // the text's size must be tested before it is called.
    auto number = [&](std::size_t at, std::size_t n, int& out) {
        out = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (s[i] < u'0' || s[i] > u'9')
                return false;
            out = out * 10 + (s[i] - u'0');
        }
        return true;
    };
    CivilTime t;
    // A text with a date alone means midnight; the longer form fills in hour and minute, and the
    // seconds stay 0.
    t.hour = t.minute = t.second = 0;
    if (s.size() == 8) {
        if (!number(0, 4, t.year) || !number(4, 2, t.month) || !number(6, 2, t.day))
            return 0.0;
        return compat::pim::isValidCivil(t) ? compat::pim::oleFromCivil(t) : 0.0;
    }
    if (s.size() == 16 && s[8] == u'T') {
        if (!number(0, 4, t.year) || !number(4, 2, t.month) || !number(6, 2, t.day) || !number(9, 2, t.hour)
            || !number(11, 2, t.minute))
            return 0.0;
        if (!compat::pim::isValidCivil(t))
            return 0.0;
        // The shift to local time can change the day: 22:30 UTC in a zone two hours ahead is 00:30
        // on the next day, and setEnd then keeps that later day.
        return compat::pim::oleFromCivil(zone.fromUtc(t));
    }
    return 0.0;
}

// Walks the days one by one and tests each against the mask. Times of day do not matter, both ends
// count, and an end before the start gives 0.
int CountOccurrences(int interval, int mask, double start, double end)
{
    const int n = std::max(interval, 1);
    const double first = oleDayNumber(start);
    const double last = oleDayNumber(end);
    // An infinite bound would keep the loop below from ending.
    if (!std::isfinite(first) || !std::isfinite(last))
        return 0;
    int count = 0;
    for (double d = first; d <= last;) {
        const int weekday = oleWeekday(d);
        if ((mask & (1 << (weekday - 1))) != 0)
            ++count;
        // With interval 2 and mask 2, from a Monday called day 0 to day 28: the Saturday on day 5
        // jumps by 8 to Sunday, day 13, and the one on day 19 to day 27. Days 0, 14 and 28 match,
        // so the count is 3.
        d += weekday == 7 ? 1.0 + 7.0 * (n - 1) : 1.0;
    }
    return count;
}

// Mask 62 is 2 + 4 + 8 + 16 + 32, Monday to Friday. Any other repeat code, or a missing start or
// end of the repeat, gives 0.
int CountWeekdayOccurrences(const CCalendarInfo& event)
{
    if (event.m_RepeatUntil.IsValid() == 0 || event.m_dwRepeat != CCalendarInfoRaw::kRepeatWeekdays
        || event.m_Start.IsValid() == 0)
        return 0;
    return CountOccurrences(1, 62, OleFromCalDate(event.m_Start), OleFromCalDate(event.m_RepeatUntil));
}

// The item comes in with its present content, and what is not assigned here stays. Start comes
// before end, reminder and pattern because they are worked out from it; when the event has no
// valid start, the item's own start serves.
void ItemFromEvent(
    OL_CAL_ITEM& item, const CCalendarInfo& event, const ConvertOptions& options, const compat::pim::CalZone& zone)
{
    // What the phone cannot hold stays as the item has it: the phone keeps
    // only the start of a long text, and no categories at all.
    item.Location = textFromPhone(
        textOf(event.m_szLocation, CCalendarInfoRaw::kShortTextUnits), item.Location, kPhoneLocationUnits);
    const std::u16string subject = textOf(event.m_szSubject, CCalendarInfoRaw::kLongTextUnits);
    // A subject that is unchanged, or is the phone's cut of the item's, is left alone. The cut to
    // 255 units applies to a subject that differs.
    if (textFromPhone(subject, item.Subject, kPhoneSubjectUnits) != item.Subject)
        item.Subject = subject.substr(0, cutLength(subject, 255));
    item.Body
        = textFromPhone(textOf(event.m_szDescription, CCalendarInfoRaw::kLongTextUnits), item.Body, kPhoneBodyUnits);
    const std::u16string categories = textOf(event.m_szCategories, CCalendarInfoRaw::kCategoryUnits);
    if (!categories.empty())
        item.Categories = textFromPhone(categories, item.Categories, kPhoneCategoryUnits);
    item.AllDayEvent = static_cast<int>(event.m_dwAllDay);

    if (event.m_Start.IsValid() != 0) {
        item.Start = OleFromCalDate(event.m_Start);
        // A start with an hour or minute overrules the phone's all-day flag. This has to come
        // before the end is set, since the flag decides how the end is read.
        if (event.m_Start.m_nHour != 0 || event.m_Start.m_nMinute != 0)
            item.AllDayEvent = 0;
    }
    if (event.m_End.IsValid() != 0) {
        item.End = OleFromCalDate(event.m_End);
        if (item.AllDayEvent != 0) {
            // An end within its day (23:59:59 as written to the phone) counts
            // that day in; an end at midnight is the day after the last.
            const bool within = event.m_End.m_nHour != 0 || event.m_End.m_nMinute != 0 || event.m_End.m_nSecond != 0;
            // From 10 March 00:00 to 11 March 23:59:59 the day difference is 1, plus 1 for the end
            // within its day, so the item ends on 12 March 00:00. An end of 12 March 00:00 has
            // difference 2 and gives the same.
            item.End = item.Start + (oleDayNumber(item.End) - oleDayNumber(item.Start)) + (within ? 1.0 : 0.0);
        }
    } else {
        item.End = item.Start;
    }
    if (event.m_Alarm.IsValid() != 0) {
        item.ReminderSet = 1;
        item.ReminderTime = OleFromCalDate(event.m_Alarm);
    } else {
        item.ReminderSet = 0;
        // The time is filled in even with the reminder off, a quarter of an hour before the start.
        item.ReminderTime = item.Start - kFifteenMinutes;
    }
    // Runs before the recurrence switch, because itemRecurrenceFromRule picks the pattern end up
    // from the item. The count is nonzero for the weekdays code alone; a weekly rule with an end
    // replaces it later.
    if (event.m_RepeatUntil.IsValid() != 0) {
        item.NoEndDate = 0;
        item.Occurrences = CountWeekdayOccurrences(event);
        item.PatternStartDate = oleDayNumber(item.Start);
        item.PatternEndDate = oleDayNumber(OleFromCalDate(event.m_RepeatUntil));
    } else {
        item.Occurrences = 0;
        item.NoEndDate = 1;
    }

    const DWORD code = event.m_dwRepeat;
    const int startWeekdayBit = 1 << (oleWeekday(item.Start) - 1);
    switch (code) {
    case CCalendarInfoRaw::kRepeatDaily:
        item.IsRecurring = 1;
        item.RecurrenceType = OL_CAL_ITEM::kDaily;
        item.Interval = 1;
        break;
    case CCalendarInfoRaw::kRepeatWeekdays:
        item.IsRecurring = 1;
        item.RecurrenceType = OL_CAL_ITEM::kWeekly;
        item.DayOfWeekMask = 62;
        item.Interval = 1;
        break;
    case CCalendarInfoRaw::kRepeatWeekly:
        item.IsRecurring = 1;
        item.RecurrenceType = OL_CAL_ITEM::kWeekly;
        item.Interval = 1;
        // The day kept in the record; the start's day when it holds none.
        item.DayOfWeekMask = static_cast<int>(event.m_dwWeekDays & 0x7F);
        if (item.DayOfWeekMask == 0)
            item.DayOfWeekMask = startWeekdayBit;
        break;
    case CCalendarInfoRaw::kRepeatMonthlyByDate:
        item.IsRecurring = 1;
        item.RecurrenceType = OL_CAL_ITEM::kMonthly;
        item.Interval = 1;
        item.DayOfMonth = dayOf(item.Start);
        break;
    case CCalendarInfoRaw::kRepeatYearly:
        item.IsRecurring = 1;
        item.RecurrenceType = OL_CAL_ITEM::kYearly;
        // Yearly intervals are held in months, so 12 is every year.
        item.Interval = 12;
        item.MonthOfYear = monthOf(item.Start);
        item.DayOfMonth = dayOf(item.Start);
        break;
    // A start on the 10th gives (10 - 1) / 7 + 1 = 2, the second such weekday; days 29 to 31 give
    // 5.
    case CCalendarInfoRaw::kRepeatMonthlyByWeekday:
        item.IsRecurring = 1;
        item.RecurrenceType = OL_CAL_ITEM::kMonthNth;
        item.Interval = 1;
        item.DayOfMonth = dayOf(item.Start);
        item.DayOfWeekMask = startWeekdayBit;
        // The phone repeats the start's weekday of the month: the second
        // Tuesday stays the second (a fifth one is the last).
        item.Instance = (dayOf(item.Start) - 1) / 7 + 1;
        break;
    case CCalendarInfoRaw::kRepeatCustom:
        itemRecurrenceFromRule(item, event, zone);
        break;
    // Without a known repeat code the item is single, and an end of the repeat taken over above is
    // switched off again.
    default:
        item.IsRecurring = 0;
        item.NoEndDate = 1;
        break;
    }

    if (event.m_dwSyncValue != kPhoneNoPriority)
        item.Importance = static_cast<int>(event.m_dwSyncValue);
    // Comes after the phone's value is taken, so that 0 and 1 both end as 2 when the option is on.
    if (options.hiPriority && event.m_dwSyncValue < 2)
        item.Importance = 2;
    item.nPhoneAttr = static_cast<int>(event.m_dwWord160);
    item.nKind = 1;
    // The phone knows private or not: personal and confidential items keep
    // their kind unless the phone made them private.
    if (event.m_dwPrivate == 1)
        item.Sensitivity = 2;
    else if (item.Sensitivity == 2)
        item.Sensitivity = 0;
}

void EventFromItem(CCalendarInfo& event, const OL_CAL_ITEM& item)
{
    copyText(event.m_szLocation, CCalendarInfoRaw::kShortTextUnits, item.Location, 512);
    copyText(event.m_szCategories, CCalendarInfoRaw::kCategoryUnits, item.Categories, 64);
    copyText(event.m_szSubject, CCalendarInfoRaw::kLongTextUnits, item.Subject, 6000);
    copyText(event.m_szDescription, CCalendarInfoRaw::kLongTextUnits, item.Body, 6000);

    event.m_Start = CalDateFromOle(item.Start);
    event.m_End = CalDateFromOle(item.End);
    event.m_dwWord108 = 0;
    event.m_dwAllDay = static_cast<DWORD>(item.AllDayEvent);
    const ME_CAL_DATE end = event.m_End;
    // An end at midnight moves back one second, so 12 March 00:00 is written as 11 March 23:59:59
    // and the event does not reach into a further day. ItemFromEvent reverses this for all-day
    // events. A shorter appointment, such as 22:00 to midnight, keeps its end.
    if ((item.AllDayEvent != 0 || item.End - item.Start >= 1.0) && end.m_nHour == 0 && end.m_nMinute == 0
        && end.m_nSecond == 0 && event.m_End.IsValid() != 0)
        event.m_End = CalDateFromOle(OleFromCalDate(end) - 1.0 / 86400.0);

    if (item.ReminderSet != 0)
        event.m_Alarm = CalDateFromOle(item.ReminderTime);
    else
        event.m_Alarm.Reset();

    // Code and rule text are cleared first, so an event that was written before does not keep an
    // old rule beside a new plain code.
    event.m_dwRepeat = CCalendarInfoRaw::kRepeatNone;
    event.m_sRecurRule.Empty();
    const int interval = std::max(item.Interval, 1);
    const int mask = item.DayOfWeekMask & 0x7F;
    // m & (m - 1) drops the lowest bit: 4 & 3 is 0, one day, while 6 & 5 is 4, more than one.
    auto oneDay = [](int m) { return m != 0 && (m & (m - 1)) == 0; };
    if (item.IsRecurring != 0) {
        Calendar::CEventRecurrence rule;
        switch (item.RecurrenceType) {
        case OL_CAL_ITEM::kDaily:
            // The plain phone codes carry no interval, so a longer one needs a rule text. The same
            // holds for the weekly and monthly cases.
            if (interval == 1) {
                event.m_dwRepeat = CCalendarInfoRaw::kRepeatDaily;
            } else {
                rule.m_nFrequency = Calendar::CEventRecurrence::FREQ_DAILY;
                rule.m_nInterval = interval;
                writeRule(event, rule);
            }
            break;
        case OL_CAL_ITEM::kWeekly:
            // Monday to Friday and a single day have codes of their own. Other masks, such as 10
            // for Monday and Wednesday, become a rule; an empty mask gives a rule without days,
            // which is read back as the start's weekday.
            if (interval == 1 && mask == 62) {
                event.m_dwRepeat = CCalendarInfoRaw::kRepeatWeekdays;
            } else if (interval == 1 && oneDay(mask)) {
                event.m_dwRepeat = CCalendarInfoRaw::kRepeatWeekly;
                event.m_dwWeekDays = static_cast<DWORD>(mask);
            } else {
                rule.m_nFrequency = Calendar::CEventRecurrence::FREQ_WEEKLY;
                rule.m_nInterval = interval;
                setWeekdays(rule, mask, 0);
                writeRule(event, rule);
            }
            break;
        case OL_CAL_ITEM::kMonthly:
            // The plain code stores no day of the month: ItemFromEvent takes it from the start.
            if (interval == 1) {
                event.m_dwRepeat = CCalendarInfoRaw::kRepeatMonthlyByDate;
            } else {
                rule.m_nFrequency = Calendar::CEventRecurrence::FREQ_MONTHLY;
                rule.m_nInterval = interval;
                setOne(rule.m_pByMonthDay, rule.m_nByMonthDay, item.DayOfMonth);
                writeRule(event, rule);
            }
            break;
        case OL_CAL_ITEM::kMonthNth:
            // The plain code cannot say "last", since the instance is read back from the start's
            // date: a last Tuesday on the 24th would return as the fourth. Instance 5 therefore
            // goes into a rule with ordinal -1.
            if (interval == 1 && item.Instance != 5) {
                event.m_dwRepeat = CCalendarInfoRaw::kRepeatMonthlyByWeekday;
                event.m_dwWeekDays = static_cast<DWORD>(mask);
            } else {
                rule.m_nFrequency = Calendar::CEventRecurrence::FREQ_MONTHLY;
                rule.m_nInterval = interval;
                setWeekdays(rule, mask, item.Instance == 5 ? -1 : item.Instance);
                writeRule(event, rule);
            }
            break;
        case OL_CAL_ITEM::kYearly:
            // Every n years stays every n years.
            if (interval <= 12) {
                event.m_dwRepeat = CCalendarInfoRaw::kRepeatYearly;
            } else {
                rule.m_nFrequency = Calendar::CEventRecurrence::FREQ_YEARLY;
                // Months back to years: 24 becomes every 2 years.
                rule.m_nInterval = interval / 12;
                // A month or day out of range is left out of the rule, and the reading side then
                // uses the start's.
                if (item.MonthOfYear >= 1 && item.MonthOfYear <= 12)
                    setOne(rule.m_pByMonth, rule.m_nByMonth, item.MonthOfYear);
                if (item.DayOfMonth >= 1 && item.DayOfMonth <= 31)
                    setOne(rule.m_pByMonthDay, rule.m_nByMonthDay, item.DayOfMonth);
                writeRule(event, rule);
            }
            break;
        case OL_CAL_ITEM::kYearNth:
            // No plain code is used for the n-th weekday of a month each year, so this pattern
            // becomes a rule even at a one-year interval.
            rule.m_nFrequency = Calendar::CEventRecurrence::FREQ_YEARLY;
            if (interval > 12)
                rule.m_nInterval = interval / 12;
            // The month says which month's n-th weekday.
            if (item.MonthOfYear >= 1 && item.MonthOfYear <= 12)
                setOne(rule.m_pByMonth, rule.m_nByMonth, item.MonthOfYear);
            // Instance 5 is the last such weekday, as for the months.
            setWeekdays(rule, mask, item.Instance == 5 ? -1 : item.Instance);
            writeRule(event, rule);
            break;
        default:
            break;
        }
    }

    // The end travels in this field and not in the rule text; itemRecurrenceFromRule finds it
    // again as the end held beside the rule.
    if (item.NoEndDate != 0 || item.IsRecurring == 0)
        event.m_RepeatUntil.Reset();
    else
        event.m_RepeatUntil = CalDateFromOle(item.PatternEndDate);

    // Importance 1 equals kPhoneNoPriority, so on the way back it leaves the item's importance as
    // it is.
    event.m_dwSyncValue = static_cast<DWORD>(std::clamp(item.Importance, 0, 2));
    event.m_dwWord160 = static_cast<DWORD>(item.nPhoneAttr);
    event.m_dwState = 3;
    event.m_dwPrivate = item.Sensitivity == 2 ? 1 : 0;
}

} // namespace datemesh
