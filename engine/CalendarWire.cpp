#include "engine/CalendarWire.h"

#include "compat/win/Bytes.h"
#include "compat/win/TextCodec.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace engine {

namespace {

constexpr DWORD kRepeatCodes[8] = {CCalendarInfoRaw::kRepeatNone, CCalendarInfoRaw::kRepeatDaily,
    CCalendarInfoRaw::kRepeatWeekdays, CCalendarInfoRaw::kRepeatWeekly, CCalendarInfoRaw::kRepeatMonthlyByWeekday,
    CCalendarInfoRaw::kRepeatMonthlyByDate, CCalendarInfoRaw::kRepeatYearly, CCalendarInfoRaw::kRepeatCustom};

constexpr std::uint32_t kReminderDefaultMinutes = 10;
constexpr std::uint32_t kReminderUnset = 0xFFFFFFFF;
// A calendar record's fixed part: handle, account, flags, access, 4 bytes.
constexpr std::size_t kCalendarRecordMin = 24;

// UTF-8 to the record's fixed array, cut at limit units without leaving
// half a surrogate pair behind.
void putText(char16_t* target, std::size_t limit, std::span<const std::uint8_t> utf8)
{
    std::u16string text
        = compat::utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
    if (text.size() > limit) {
        text.resize(limit);
        if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF)
            text.pop_back();
    }
    std::copy(text.begin(), text.end(), target);
    target[text.size()] = 0;
}

CxString toCxString(std::span<const std::uint8_t> utf8)
{
    const std::u16string text
        = compat::utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
    return CxString(text.c_str());
}

// Seconds of a local date, rounded down to the minute.
ME_CAL_DATE minuteDate(std::uint32_t seconds)
{
    return ME_CAL_DATE(static_cast<LONG>(seconds - seconds % 60));
}

// A phone keeps an all-day event as whole days in UTC: it starts at 00:00
// UTC of its first day and ends at 00:00 UTC of the day after its last,
// wherever the phone and the PC are. The record holds those days as they
// are, without a zone, so the event keeps its days in every zone.
ME_CAL_DATE utcDate(std::uint32_t seconds)
{
    using namespace std::chrono;
    const sys_seconds when{std::chrono::seconds(seconds)};
    const sys_days day = floor<days>(when);
    const year_month_day date(day);
    const hh_mm_ss time(when - day);
    return ME_CAL_DATE(static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
        static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(time.hours().count()),
        static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
}

std::chrono::sys_days dayOf(const ME_CAL_DATE& date)
{
    return std::chrono::year(date.m_nYear) / date.m_nMonth / date.m_nDay;
}

// The fields of a date with a valid day read as UTC.
std::int64_t utcSeconds(const ME_CAL_DATE& date)
{
    using namespace std::chrono;
    const sys_seconds when = dayOf(date) + hours(date.m_nHour) + minutes(date.m_nMinute) + seconds(date.m_nSecond);
    return when.time_since_epoch().count();
}

// A time number of the wire; all ones, as for a local date, when it has
// none (before 1970 or after early 2106).
std::uint32_t wireTime(std::int64_t seconds)
{
    return seconds < 0 || seconds >= 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(seconds);
}

std::int64_t secondOfDay(const ME_CAL_DATE& date)
{
    return (std::int64_t(date.m_nHour) * 60 + date.m_nMinute) * 60 + date.m_nSecond;
}

ME_CAL_DATE withTimeOf(ME_CAL_DATE date, const ME_CAL_DATE& time)
{
    date.m_nHour = time.m_nHour;
    date.m_nMinute = time.m_nMinute;
    date.m_nSecond = time.m_nSecond;
    return date;
}

ME_CAL_DATE dayBefore(const ME_CAL_DATE& date)
{
    const std::chrono::year_month_day day(dayOf(date) - std::chrono::days(1));
    return ME_CAL_DATE(static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
        static_cast<int>(static_cast<unsigned>(day.day())), date.m_nHour, date.m_nMinute, date.m_nSecond);
}

// A text field of the record up to its terminator or the end of its array,
// whichever comes first: a client's record need not be terminated.
template<std::size_t N>
std::u16string_view fieldText(const char16_t (&field)[N])
{
    return std::u16string_view(field, std::find(field, field + N, u'\0') - field);
}

std::uint32_t timeOf(const ME_CAL_DATE& date)
{
    return static_cast<std::uint32_t>(date.ToTimeT());
}

// What the phone is sent of an event's start, end and repeat end.
struct EventTimes
{
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t repeatEnd = 0;
};

EventTimes timesOf(const CCalendarInfo& event)
{
    EventTimes t;
    const bool allDay = (event.m_dwAllDay & 1u) != 0 && event.m_Start.IsValid();
    if (allDay) {
        // The end the PC writes is 23:59:59 of the last day; the phone's is
        // the midnight after it. An event without an end is its one day.
        constexpr std::int64_t kDay = 24 * 60 * 60;
        const std::int64_t start = utcSeconds(withTimeOf(event.m_Start, ME_CAL_DATE()));
        std::int64_t end = start + kDay;
        if (event.m_End.IsValid())
            end = utcSeconds(withTimeOf(event.m_End, ME_CAL_DATE())) + (secondOfDay(event.m_End) == 0 ? 0 : kDay);
        t.start = wireTime(start);
        t.end = wireTime(end);
    } else {
        t.start = timeOf(event.m_Start);
        // An event without an end is a moment, not one that ends in 2106.
        t.end = event.m_End.IsValid() ? timeOf(event.m_End) : t.start;
    }
    if (event.m_RepeatUntil.IsValid()) {
        ME_CAL_DATE until = withTimeOf(event.m_RepeatUntil, event.m_End);
        // An occurrence that runs over midnight starts on the until day
        // after its end's time: it stays in.
        if (!allDay && event.m_Start.IsValid() && secondOfDay(until) < secondOfDay(event.m_Start))
            until = withTimeOf(until, event.m_Start);
        t.repeatEnd = allDay ? wireTime(utcSeconds(until)) : timeOf(until);
    }
    return t;
}

} // namespace

DWORD RepeatCodeOfKind(std::uint16_t kind)
{
    return kind < 8 ? kRepeatCodes[kind] : 0;
}

std::uint16_t RepeatKindOfEvent(const CCalendarInfo& event)
{
    if (event.m_dwRepeat == CCalendarInfoRaw::kRepeatCustom)
        return event.m_sRecurRule.IsEmpty() ? 0 : 7;
    for (std::uint16_t kind = 1; kind < 7; ++kind)
        if (kRepeatCodes[kind] == event.m_dwRepeat)
            return kind;
    return 0;
}

CxString HexHandle(std::uint32_t value)
{
    CxString text;
    text.Format(u"%x", value);
    return text;
}

std::uint32_t ParseHexHandle(const char16_t* text)
{
    std::uint32_t value = 0;
    for (const char16_t* p = text; p && *p; ++p) {
        int digit;
        if (*p >= u'0' && *p <= u'9')
            digit = *p - u'0';
        else if (*p >= u'a' && *p <= u'f')
            digit = *p - u'a' + 10;
        else if (*p >= u'A' && *p <= u'F')
            digit = *p - u'A' + 10;
        else
            break;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

bool ParseCalendarEvent(std::span<const std::uint8_t> payload, CCalendarInfo& event)
{
    event.Empty();
    if (payload.size() < 2)
        return false;
    const std::uint16_t count = compat::getBe16(payload);
    std::size_t pos = 2;
    std::uint32_t startSeconds = 0;
    bool reminderTaken = false;
    for (unsigned n = 0; count == 0 || n < count; ++n) {
        // With count 0 the elements simply run to the end of the payload.
        if (count == 0 && pos == payload.size())
            break;
        // An element cut off, or fewer elements than the count: the event is
        // truncated, and the read fails rather than hand half an event on.
        if (payload.size() - pos < 4 || payload.size() - pos - 4 < compat::getBe16(payload, pos + 2)) {
            event.Empty();
            return false;
        }
        const std::uint16_t type = compat::getBe16(payload, pos);
        const std::uint16_t length = compat::getBe16(payload, pos + 2);
        pos += 4;
        const auto value = payload.subspan(pos, length);
        pos += length;
        switch (type) {
        case kCalEventHandle:
            if (length == 4)
                event.SetHandle(compat::getBe32(value));
            break;
        case kCalCalendarHandle:
            if (length == 4)
                event.m_hCalendar = HexHandle(compat::getBe32(value));
            break;
        case kCalFlags:
            if (length == 2)
                event.m_dwAllDay = compat::getBe16(value) & 1u;
            break;
        case kCalStart:
            if (length == 4) {
                startSeconds = compat::getBe32(value) - compat::getBe32(value) % 60;
                if (event.m_dwAllDay & 1u) {
                    event.m_Start = withTimeOf(utcDate(startSeconds), ME_CAL_DATE());
                    // Its reminder counts from the start of the day where
                    // the PC is, as the phone rings it.
                    const LONG midnight = event.m_Start.ToTimeT();
                    startSeconds = midnight == -1 ? 0 : static_cast<std::uint32_t>(midnight);
                } else {
                    event.m_Start = minuteDate(compat::getBe32(value));
                }
            }
            break;
        case kCalEnd:
            if (length == 4) {
                const std::uint32_t seconds = compat::getBe32(value);
                event.m_End = (event.m_dwAllDay & 1u) ? utcDate(seconds - seconds % 60) : minuteDate(seconds);
            }
            break;
        case kCalRepeatKind:
            if (length == 2 && compat::getBe16(value) < 8)
                event.m_dwRepeat = RepeatCodeOfKind(compat::getBe16(value));
            break;
        case kCalRepeatEnd:
            if (length == 4 && compat::getBe32(value) != 0) {
                // The day of the last occurrence, or a later one before the
                // next: a repeat end earlier in its day than the start's
                // time lets no occurrence of that day through.
                ME_CAL_DATE until;
                if (event.m_dwAllDay & 1u) {
                    until = utcDate(compat::getBe32(value));
                } else {
                    until = ME_CAL_DATE(static_cast<LONG>(compat::getBe32(value)));
                    if (until.IsValid() && secondOfDay(until) < secondOfDay(event.m_Start))
                        until = dayBefore(until);
                }
                event.m_RepeatUntil = withTimeOf(until, event.m_End);
            }
            break;
        case kCalRecurRule:
            event.m_sRecurRule = toCxString(value);
            break;
        case kCalReminder:
            if (length == 6 && !reminderTaken) {
                const std::uint16_t method = compat::getBe16(value);
                if (method > 1)
                    break;
                reminderTaken = true;
                std::uint32_t minutes = compat::getBe32(value, 2);
                if (minutes == kReminderUnset)
                    minutes = kReminderDefaultMinutes;
                // A lead time that reaches before 1970 leaves no reminder date.
                const std::int64_t alarm = std::int64_t(startSeconds) - std::int64_t(minutes) * 60;
                if (alarm >= 0)
                    event.m_Alarm = ME_CAL_DATE(static_cast<LONG>(static_cast<std::uint32_t>(alarm)));
            }
            break;
        case kCalSubject:
            putText(event.m_szSubject, kCalLongText, value);
            break;
        case kCalDescription:
            putText(event.m_szDescription, kCalLongText, value);
            break;
        case kCalLocation:
            putText(event.m_szLocation, kCalLocationText, value);
            break;
        case kCalAccess:
            if (length == 2)
                event.m_dwPrivate = (compat::getBe16(value) != 0 && compat::getBe16(value) != 3) ? 1 : 0;
            break;
        default:
            break;
        }
    }
    event.m_dwState = CCalendarInfoRaw::kStateFromPhone;
    event.m_dwSyncValue = 1;
    return true;
}

int BuildCalendarEvent(Bytes& out, const CCalendarInfo& event, bool add)
{
    if (!add)
        PutBeU32(out, event.GetHandle());
    const std::size_t countAt = out.size();
    PutBeU16(out, 0);
    int count = 0;
    auto counted = [&count](bool written) {
        if (written)
            ++count;
    };
    if (!add)
        counted(AddTlvU32(out, kCalEventHandle, event.GetHandle()));
    counted(AddTlvU32(out, kCalCalendarHandle, ParseHexHandle(event.m_hCalendar)));
    const bool reminder = event.m_Alarm.IsValid() != 0;
    counted(AddTlvU16(out, kCalFlags, static_cast<std::uint16_t>((event.m_dwAllDay & 1u) | (reminder ? 2u : 0u))));
    counted(AddTlvU16(out, kCalAccess, event.m_dwPrivate ? 2 : 0));
    const EventTimes times = timesOf(event);
    counted(AddTlvU32(out, kCalStart, times.start));
    counted(AddTlvU32(out, kCalEnd, times.end));
    const std::uint16_t kind = RepeatKindOfEvent(event);
    counted(AddTlvU16(out, kCalRepeatKind, kind));
    if (kind != 0 && event.m_RepeatUntil.IsValid())
        counted(AddTlvU32(out, kCalRepeatEnd, times.repeatEnd));
    if (kind == 7) {
        const std::string rule = compat::utf16ToUtf8(static_cast<const char16_t*>(event.m_sRecurRule));
        counted(AddTlv(out, kCalRecurRule, rule.data(), rule.size()));
    }
    AddTaggedString(out, kCalSubject, fieldText(event.m_szSubject));
    AddTaggedString(out, kCalDescription, fieldText(event.m_szDescription));
    AddTaggedString(out, kCalLocation, fieldText(event.m_szLocation));
    count += 3;
    if (reminder) {
        const std::int64_t lead = (std::int64_t(timeOf(event.m_Start)) - std::int64_t(timeOf(event.m_Alarm))) / 60;
        Bytes value;
        PutBeU16(value, 1);
        PutBeU32(value, static_cast<std::uint32_t>(std::clamp<std::int64_t>(lead, 0, 0xFFFFFFFF)));
        counted(AddTlv(out, kCalReminder, value.data(), value.size()));
    }
    PutBeU16At(out, countAt, static_cast<std::uint16_t>(count));
    return count;
}

int ParseCalendarList(std::span<const std::uint8_t> payload, Calendar::CCalendars& list)
{
    list.RemoveAll();
    PayloadReader r(payload);
    std::uint16_t count = 0;
    if (!r.u16(count))
        return -1;
    int read = 0;
    while (read < count && r.remaining() >= kCalendarRecordMin) {
        std::uint32_t handle = 0, account = 0;
        std::uint16_t flags = 0, access = 0;
        std::span<const std::uint8_t> skipped;
        std::u16string name, location, zone;
        r.u32(handle);
        r.u32(account);
        r.u16(flags);
        r.u16(access);
        r.take(4, skipped);
        if (!ReadAdString(r, name, false) || !ReadAdString(r, location, false) || !ReadAdString(r, zone, false))
            break;
        auto* calendar = new Calendar::CCalendar(
            name.c_str(), location.c_str(), zone.c_str(), static_cast<Calendar::CCalendar::EAccess>(access), flags);
        calendar->SetHandle(HexHandle(handle));
        calendar->SetAccountHandle(HexHandle(account));
        list.AddTail(calendar, 0, true);
        ++read;
    }
    return read;
}

} // namespace engine
