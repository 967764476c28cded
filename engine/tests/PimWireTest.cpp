// The calendar and message records of the agent link, read and written
// without a socket: event elements, the calendar list and message records,
// with the damaged forms each reader must survive.
#include "compat/win/Bytes.h"
#include "engine/CalendarWire.h"
#include "engine/MessageWire.h"
#include "sdk/tests/support/ZoneForTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

using namespace engine;

namespace {

// Seconds of a local date and time, as the engine reads them.
std::uint32_t local(int year, int month, int day, int hour, int minute, int second = 0)
{
    return static_cast<std::uint32_t>(ME_CAL_DATE(year, month, day, hour, minute, second).ToTimeT());
}

// Chained builder for an event payload: a big-endian u16 count, then elements of a u16 type, a u16
// length and the value. After each added element the bytes are a complete payload with a true
// count, so the damaged cases below are made by changing the bytes afterwards.
struct Elements
{
    // The first two bytes are the place of the count; raw() overwrites them in place and appends
    // elements behind them, so they must exist before the first element is added.
    Bytes bytes{0, 0};
    std::uint16_t count = 0;

    Elements& raw(std::uint16_t type, const Bytes& value)
    {
        AddTlv(bytes, type, value.data(), value.size());
        PutBeU16At(bytes, 0, ++count);
        return *this;
    }
    // Most significant byte first: 3 becomes {0, 3}. The value is two bytes wide, and the width
    // matters because the parser passes over numbers of a wrong width.
    Elements& u16(std::uint16_t type, std::uint16_t v) { return raw(type, {std::uint8_t(v >> 8), std::uint8_t(v)}); }
    Elements& u32(std::uint16_t type, std::uint32_t v)
    {
        return raw(type, {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
    }
    // The bytes go in as they are and without a terminator, as the length stands in the element
    // header.
    Elements& text(std::uint16_t type, const std::string& s) { return raw(type, Bytes(s.begin(), s.end())); }
    // Six bytes: the method in the first two, the minutes in the next four. builtNumbers() relies
    // on this layout when it skips two bytes to reach the minutes.
    Elements& reminder(std::uint16_t method, std::uint32_t minutes)
    {
        Bytes v;
        PutBeU16(v, method);
        PutBeU32(v, minutes);
        return raw(kCalReminder, v);
    }
};

bool sameDate(const ME_CAL_DATE& a, const ME_CAL_DATE& b)
{
    return a.Compare(b) == 0;
}

// Seconds of a UTC date and time.
std::uint32_t utc(int year, int month, int day, int hour = 0, int minute = 0)
{
    using namespace std::chrono;
    // Chrono's system days count in UTC whatever the process's zone is, so these values stay the
    // same while a test switches zones. That makes them fit to compare with what is sent, unlike
    // local(), whose result follows the zone in force at the call.
    const sys_days date = std::chrono::year(year) / month / day;
    const sys_seconds when = date + hours(hour) + minutes(minute);
    return static_cast<std::uint32_t>(when.time_since_epoch().count());
}

// The values of an event built for an add, by element type.
std::map<std::uint16_t, Bytes> builtElements(const CCalendarInfo& e)
{
    Bytes out;
    // The add form begins with the element count. The modify form puts a four-byte handle before
    // it, which the reading below would take for the count.
    BuildCalendarEvent(out, e, true);
    std::map<std::uint16_t, Bytes> elements;
    PayloadReader r(out);
    std::uint16_t count = 0;
    // EXPECT and not ASSERT, because the fatal gtest macros return without a value and so do not
    // compile in a function that returns a map.
    EXPECT_TRUE(r.u16(count));
    for (int i = 0; i < count; ++i) {
        std::uint16_t type = 0, length = 0;
        std::span<const std::uint8_t> value;
        // Type, length and value must be read in this order, and the loop ends at the first one
        // that fails, since the start of the next element is known only from the length of this
        // one.
        if (!(r.u16(type) && r.u16(length) && r.take(length, value))) {
            ADD_FAILURE() << "element " << i << " of " << count << " is cut short";
            break;
        }
        // The value is copied because the buffer it was read from ends with this function. If a
        // type came twice, the later value would replace the earlier one.
        elements[type] = Bytes(value.begin(), value.end());
    }
    return elements;
}

// The numbers of an event built for an add, by element type (the
// reminder's minutes for 520).
std::map<std::uint16_t, std::uint32_t> builtNumbers(const CCalendarInfo& e)
{
    std::map<std::uint16_t, std::uint32_t> numbers;
    for (const auto& [type, value] : builtElements(e)) {
        // The choice goes by width alone: four bytes are a number, six are a reminder whose method
        // is skipped. {0, 1, 0, 0, 3, 132} gives 3 * 256 + 132 = 900 minutes. Two-byte values are
        // left out, so at() throws for them, and a text of four or six bytes would be taken for a
        // number, so callers leave the texts empty.
        if (value.size() == 4)
            numbers[type] = compat::getBe32(value);
        else if (value.size() == 6)
            numbers[type] = compat::getBe32(value, 2);
    }
    return numbers;
}

// The zones the dates must not depend on: west and east of UTC, far east
// (the day ahead of UTC), and one whose clocks jump over midnight when
// daylight saving starts (6 September 2026).
constexpr const char* kZones[] = {"UTC", "America/New_York", "Asia/Tokyo", "Pacific/Kiritimati", "America/Santiago"};

} // namespace

TEST(CalendarWire, EventElementsApplyInArrivalOrder)
{
    // The odd seconds, 42 here and 10 in the end, are there to show the rounding: without them a
    // parser that kept seconds would pass as well.
    const std::uint32_t start = local(2026, 3, 9, 14, 30, 42);
    const std::uint32_t end = local(2026, 3, 9, 15, 45, 10);
    // 18:00 differs from the event's end on purpose. The expected repeat end is 1 June 15:45, so
    // the time of day must have come from the end element, which therefore stands before this one.
    const std::uint32_t until = local(2026, 6, 1, 18, 0);
    CCalendarInfo e;
    e.m_szSubject[0] = u'x'; // emptied first
    // The temporary builder lives until the end of the full expression, so its bytes stay valid
    // for the whole parse. The order of the calls is part of the test: the reminder needs the
    // start already read. Of the three reminders the first has a method that is passed over
    // without using up the single place, so 15 minutes count and 14:30 gives 14:15.
    ASSERT_TRUE(ParseCalendarEvent(Elements()
                                       .u32(kCalEventHandle, 0x2A)
                                       .u32(kCalCalendarHandle, 0x1A)
                                       .u32(kCalStart, start)
                                       .u32(kCalEnd, end)
                                       .u16(kCalRepeatKind, 3)
                                       .u32(kCalRepeatEnd, until)
                                       .reminder(2, 5) // method 2 is not a reminder the PC keeps
                                       .reminder(1, 15)
                                       .reminder(0, 99) // only the first one counts
                                       .text(kCalSubject, "Stand-up")
                                       .text(kCalDescription, "line one\nline two")
                                       .u16(kCalAccess, 2)
                                       .raw(524, {1, 2, 3})
                                       .raw(0x7777, {})
                                       .bytes,
        e));
    EXPECT_EQ(e.GetHandle(), 0x2Au);
    // The calendar handle is a number in the payload but text in the record, written in lower-case
    // hex without leading zeros: 0x1A becomes "1a".
    EXPECT_EQ(CxString(u"1a"), e.m_hCalendar);
    EXPECT_TRUE(sameDate(e.m_Start, ME_CAL_DATE(2026, 3, 9, 14, 30, 0))) << "rounded down to the minute";
    EXPECT_TRUE(sameDate(e.m_End, ME_CAL_DATE(2026, 3, 9, 15, 45, 0)));
    EXPECT_EQ(e.m_dwRepeat, CCalendarInfoRaw::kRepeatWeekly);
    EXPECT_TRUE(sameDate(e.m_RepeatUntil, ME_CAL_DATE(2026, 6, 1, 15, 45, 0))) << "the end's time of day";
    EXPECT_TRUE(sameDate(e.m_Alarm, ME_CAL_DATE(2026, 3, 9, 14, 15, 0)));
    EXPECT_EQ(std::u16string(e.m_szSubject), u"Stand-up");
    EXPECT_EQ(std::u16string(e.m_szDescription), u"line one\nline two") << "no line-end change";
    EXPECT_EQ(e.m_dwPrivate, 1u);
    EXPECT_EQ(e.m_dwState, CCalendarInfoRaw::kStateFromPhone);
    EXPECT_EQ(e.m_dwSyncValue, 1u);
}

// Runs damaged and unusual payloads through the parser. Each case names the expected return value
// and a check of the record, which runs after a refusal too, so that a payload refused halfway
// cannot leave the elements read before the damage.
TEST(CalendarWire, EventEdgeCases)
{
    const std::uint32_t start = local(2026, 1, 5, 9, 0);
    struct Case
    {
        const char* name;
        Bytes payload;
        bool ok;
        std::function<void(const CCalendarInfo&)> check;
    };
    // What a refused payload leaves.
    const auto leftEmpty = [](const CCalendarInfo& e) { EXPECT_TRUE(e.IsEmpty()); };
    // Plain ASCII, so one byte makes one UTF-16 unit and the lengths checked after the cut can be
    // compared directly with the limits of the record.
    const std::string longText(700, 'a');
    const Case cases[] = {
        {"empty payload", {}, false, leftEmpty},
        {"one byte", {0}, false, leftEmpty},
        {"count 0 reads to the end",
            [] {
                // The chained calls return a reference to a temporary, so the builder is copied
                // into a variable before its bytes are changed; a reference would dangle after
                // this statement.
                Elements el = Elements().u32(kCalEventHandle, 7).text(kCalSubject, "all");
                PutBeU16At(el.bytes, 0, 0);
                return el.bytes;
            }(),
            true,
            [](const CCalendarInfo& e) {
                EXPECT_EQ(e.GetHandle(), 7u);
                EXPECT_EQ(std::u16string(e.m_szSubject), u"all");
            }},
        {"count larger than the elements: truncated",
            [] {
                Elements el = Elements().u32(kCalEventHandle, 7);
                // One element is present but two are announced. The handle is complete and
                // readable, yet the whole event is refused and the record ends up empty.
                PutBeU16At(el.bytes, 0, 2);
                return el.bytes;
            }(),
            false, leftEmpty},
        {"element running past the end: truncated",
            [] {
                Elements el = Elements().u32(kCalEventHandle, 7).text(kCalSubject, "cut");
                // The subject's header still says three bytes while only two are left.
                el.bytes.resize(el.bytes.size() - 1);
                return el.bytes;
            }(),
            false, leftEmpty},
        {"element header cut off: truncated",
            [] {
                Elements el = Elements().u32(kCalEventHandle, 7).text(kCalSubject, "s");
                // The last element is five bytes long: type, length and one letter. Taking three
                // away leaves only its type.
                el.bytes.resize(el.bytes.size() - 3);
                return el.bytes;
            }(),
            false, leftEmpty},
        {"count 0 with stray bytes after the last element: truncated",
            [] {
                Elements el = Elements().u32(kCalEventHandle, 7);
                PutBeU16At(el.bytes, 0, 0);
                // With count 0 the elements are read until the bytes run out, so the payload has
                // to end exactly at the end of an element. A single byte left over is too short
                // for a type and makes the event refused.
                el.bytes.push_back(2);
                return el.bytes;
            }(),
            false, leftEmpty},
        {"count 0 and no elements", Bytes{0, 0}, true,
            [](const CCalendarInfo& e) { EXPECT_EQ(e.GetHandle(), 0xFFFFFFFFu); }},
        {"numbers of the wrong width are ignored",
            Elements().raw(kCalEventHandle, {1, 2}).raw(kCalFlags, {0, 0, 0, 1}).raw(kCalAccess, {1}).bytes, true,
            [](const CCalendarInfo& e) {
                // 0xFFFFFFFF is what a record holds when no handle was read, so it shows that the
                // two-byte value was passed over and not widened to 0x0102.
                EXPECT_EQ(e.GetHandle(), 0xFFFFFFFFu);
                EXPECT_EQ(e.m_dwAllDay, 0u);
                EXPECT_EQ(e.m_dwPrivate, 0u);
            }},
        {"reminder before the start counts from start 0", Elements().reminder(1, 30).u32(kCalStart, start).bytes, true,
            [](const CCalendarInfo& e) {
                // Elements act when they arrive. Here 30 minutes are taken from a start that is
                // still 0, which would be before 1970, so no alarm is set, and the start that
                // follows does not bring it back.
                EXPECT_FALSE(e.m_Alarm.IsValid()) << "no date before 1970 is made up";
                EXPECT_TRUE(e.m_Start.IsValid());
            }},
        {"reminder minutes -1 mean 10", Elements().u32(kCalStart, start).reminder(0, 0xFFFFFFFF).bytes, true,
            [](const CCalendarInfo& e) { EXPECT_TRUE(sameDate(e.m_Alarm, ME_CAL_DATE(2026, 1, 5, 8, 50, 0))); }},
        {"all-day flag zeroes the start's time", Elements().u16(kCalFlags, 3).u32(kCalStart, utc(2026, 1, 5, 9)).bytes,
            true,
            [](const CCalendarInfo& e) {
                // The flags value 3 yields exactly 1 in the record. In the next check 09:00 UTC
                // becomes midnight of 5 January, as the flag was already known when the start
                // arrived.
                EXPECT_EQ(e.m_dwAllDay, 1u);
                EXPECT_TRUE(sameDate(e.m_Start, ME_CAL_DATE(2026, 1, 5, 0, 0, 0)));
            }},
        {"repeat kinds", Elements().u16(kCalRepeatKind, 7).u16(kCalRepeatKind, 8).bytes, true,
            [](const CCalendarInfo& e) { EXPECT_EQ(e.m_dwRepeat, CCalendarInfoRaw::kRepeatCustom); }},
        {"repeat end 0 leaves no date", Elements().u16(kCalRepeatKind, 1).u32(kCalRepeatEnd, 0).bytes, true,
            [](const CCalendarInfo& e) { EXPECT_FALSE(e.m_RepeatUntil.IsValid()); }},
        {"access 3 is not private", Elements().u16(kCalAccess, 3).bytes, true,
            [](const CCalendarInfo& e) { EXPECT_EQ(e.m_dwPrivate, 0u); }},
        {"long texts are cut to the record",
            Elements().text(kCalLocation, longText).text(kCalSubject, std::string(7000, 'b')).bytes, true,
            [](const CCalendarInfo& e) {
                EXPECT_EQ(std::u16string(e.m_szLocation).size(), kCalLocationText);
                EXPECT_EQ(std::u16string(e.m_szSubject).size(), kCalLongText);
            }},
        {"a cut never splits a surrogate pair",
            Elements().text(kCalLocation, std::string(511, 'a') + "\xF0\x9F\x98\x8A").bytes, true,
            [](const CCalendarInfo& e) { EXPECT_EQ(std::u16string(e.m_szLocation).size(), 511u); }},
    };
    // The record is new in each pass, so no case sees what an earlier one left. The trace puts the
    // case name into failures reported from within the check as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCalendarInfo e;
        EXPECT_EQ(ParseCalendarEvent(c.payload, e), c.ok);
        c.check(e);
    }
}

// Writes one record in both forms and parses the result. The repeat end and the handle's spelling
// come back in a normalized form, so these are compared with literal values and not with the
// record itself.
TEST(CalendarWire, BuiltEventsReadBackAsWritten)
{
    CCalendarInfo e;
    e.SetHandle(0x99);
    e.m_hCalendar = u"1A";
    e.m_Start = ME_CAL_DATE(2026, 2, 2, 10, 0, 0);
    e.m_End = ME_CAL_DATE(2026, 2, 2, 11, 30, 0);
    e.m_Alarm = ME_CAL_DATE(2026, 2, 2, 9, 45, 0);
    e.m_RepeatUntil = ME_CAL_DATE(2026, 4, 1, 0, 0, 0);
    e.m_dwRepeat = CCalendarInfoRaw::kRepeatMonthlyByDate;
    e.m_dwPrivate = 1;
    std::u16string subject = u"Review\r\nsecond line";
    // Only the letters are copied, without a terminator, so the text ends where the untouched rest
    // of the array begins. The location below copies seven units, the six letters and the
    // terminator.
    std::copy(subject.begin(), subject.end(), e.m_szSubject);
    std::copy_n(u"Room 4", 7, e.m_szLocation);

    for (const bool add : {true, false}) {
        SCOPED_TRACE(add ? "add" : "modify");
        Bytes out;
        const int count = BuildCalendarEvent(out, e, add);
        PayloadReader r(out);
        std::uint32_t handle = 0;
        if (!add) {
            // A modify payload names its event in four bytes before the count; they have to be
            // consumed here or the count would be read from the handle.
            ASSERT_TRUE(r.u32(handle));
            EXPECT_EQ(handle, 0x99u);
        }
        std::uint16_t wireCount = 0;
        ASSERT_TRUE(r.u16(wireCount));
        EXPECT_EQ(wireCount, count);
        // The modify form has one element more. The parser below is given the bytes after the
        // leading handle and still finds 0x99, so the handle travels both in front and as an
        // element.
        EXPECT_EQ(count, add ? 11 : 12);
        CCalendarInfo back;
        ASSERT_TRUE(ParseCalendarEvent(std::span(out).subspan(add ? 0 : 4), back));
        EXPECT_EQ(back.GetHandle(), add ? 0xFFFFFFFFu : 0x99u);
        EXPECT_EQ(CxString(u"1a"), back.m_hCalendar);
        EXPECT_TRUE(sameDate(back.m_Start, e.m_Start));
        EXPECT_TRUE(sameDate(back.m_End, e.m_End));
        EXPECT_TRUE(sameDate(back.m_Alarm, e.m_Alarm));
        // The date of the repeat end survives, but its time does not: written as 00:00, it comes
        // back as 11:30, the time of day at which the event ends.
        EXPECT_TRUE(sameDate(back.m_RepeatUntil, ME_CAL_DATE(2026, 4, 1, 11, 30, 0)));
        EXPECT_EQ(back.m_dwRepeat, e.m_dwRepeat);
        EXPECT_EQ(back.m_dwPrivate, 1u);
        EXPECT_EQ(std::u16string(back.m_szSubject), u"Review\nsecond line") << "CR LF sent as LF";
        EXPECT_EQ(std::u16string(back.m_szLocation), u"Room 4");
    }
}

// A phone keeps an all-day event as whole days in UTC: from 00:00 UTC of
// its first day to 00:00 UTC of the day after its last. The PC sees those
// days, in any zone, and writing the event back sends the same numbers.
TEST(CalendarWire, AllDayEventsKeepTheirDaysInEveryZone)
{
    for (const char* zone : kZones) {
        SCOPED_TRACE(zone);
        // The zone is set before any local date of this pass is made or converted; the conversions
        // in both directions have to run under the same zone.
        verdigo::test::ZoneForTest inZone(zone);
        // The days lie before, on and after 6 September, when midnight is missing in Santiago. The
        // end is day + 2 because it is exclusive: start 5 and end 7 cover the 5th and the 6th.
        for (const int day : {5, 6, 7}) {
            SCOPED_TRACE(day);
            const std::uint32_t start = utc(2026, 9, day);
            const std::uint32_t end = utc(2026, 9, day + 2);
            const std::uint32_t until = utc(2030, 9, day);
            CCalendarInfo e;
            ASSERT_TRUE(ParseCalendarEvent(Elements()
                                               .u16(kCalFlags, 3)
                                               .u32(kCalStart, start)
                                               .u32(kCalEnd, end)
                                               .u16(kCalRepeatKind, 6)
                                               .u32(kCalRepeatEnd, until)
                                               .reminder(1, 15 * 60)
                                               .bytes,
                e));
            EXPECT_TRUE(sameDate(e.m_Start, ME_CAL_DATE(2026, 9, day, 0, 0, 0)));
            EXPECT_TRUE(sameDate(e.m_End, ME_CAL_DATE(2026, 9, day + 2, 0, 0, 0)));
            EXPECT_TRUE(sameDate(e.m_RepeatUntil, ME_CAL_DATE(2030, 9, day, 0, 0, 0)));
            // The reminder counts from the start of the day where the PC is.
            EXPECT_EQ(e.m_Start.ToTimeT() - e.m_Alarm.ToTimeT(), 15 * 60 * 60);

            // The way back has to cancel the way in: local midnight of the 5th must go out as
            // 00:00 UTC of the 5th, not as the UTC moment of that local midnight. In Tokyo the
            // latter would be 15:00 UTC on the 4th.
            const auto sent = builtNumbers(e);
            EXPECT_EQ(sent.at(kCalStart), start);
            EXPECT_EQ(sent.at(kCalEnd), end);
            EXPECT_EQ(sent.at(kCalRepeatEnd), until);
            EXPECT_EQ(sent.at(kCalReminder), 15u * 60);
        }
    }
}

// An all-day event written on the PC ends at 23:59:59 of its last day, or
// has no end at all; the phone gets whole UTC days either way.
TEST(CalendarWire, AllDayEventsFromThePcGoAsWholeUtcDays)
{
    // The two ways of ending on 9 March, 23:59:59 and the midnight after, must both give 00:00 UTC
    // on the 10th, without a further day for the second. With no end the event lasts one day, from
    // the 8th to the 9th.
    struct Case
    {
        const char* name;
        ME_CAL_DATE end;
        std::uint32_t sentEnd;
    };
    const Case cases[] = {
        {"ends within its last day", ME_CAL_DATE(2026, 3, 9, 23, 59, 59), utc(2026, 3, 10)},
        {"ends at midnight after its last day", ME_CAL_DATE(2026, 3, 10, 0, 0, 0), utc(2026, 3, 10)},
        {"has no end", ME_CAL_DATE(), utc(2026, 3, 9)},
    };
    for (const char* zone : kZones) {
        SCOPED_TRACE(zone);
        verdigo::test::ZoneForTest inZone(zone);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            CCalendarInfo e;
            e.m_dwAllDay = 1;
            e.m_Start = ME_CAL_DATE(2026, 3, 8, 0, 0, 0);
            // The default date in the last case is not a valid one, so the sent end has to be
            // derived from the start.
            e.m_End = c.end;
            const auto sent = builtNumbers(e);
            EXPECT_EQ(sent.at(kCalStart), utc(2026, 3, 8));
            EXPECT_EQ(sent.at(kCalEnd), c.sentEnd);
        }
    }
}

// A timed event without an end goes to the phone as a moment, never with
// an end in another century.
TEST(CalendarWire, ATimedEventWithoutAnEndEndsAtItsStart)
{
    // Tokyo is nine hours ahead of UTC all year, so 09:30 there must go out as 00:30 UTC of the
    // same day. Under UTC a missing conversion would not show.
    verdigo::test::ZoneForTest inZone("Asia/Tokyo");
    CCalendarInfo e;
    e.m_Start = ME_CAL_DATE(2026, 3, 8, 9, 30, 0);
    const auto sent = builtNumbers(e);
    EXPECT_EQ(sent.at(kCalStart), utc(2026, 3, 8, 0, 30));
    EXPECT_EQ(sent.at(kCalEnd), utc(2026, 3, 8, 0, 30));
}

// The repeat end of a timed series names the last day an occurrence starts
// on, where the PC is; written back, it lets the same occurrences through:
// none is added at the end, none dropped (an event that runs over midnight
// included).
TEST(CalendarWire, ARepeatEndKeepsTheSeriesOccurrencesInEveryZone)
{
    for (const char* zone : kZones) {
        SCOPED_TRACE(zone);
        verdigo::test::ZoneForTest inZone(zone);
        // Mondays 09:00 to 10:00 UTC from 5 January, until 16 March 00:00
        // UTC: the last occurrence is on 9 March.
        const std::uint32_t first = utc(2026, 1, 5, 9);
        // The difficulty is in the far east. On Kiritimati, 14 hours ahead, the limit of 16 March
        // 00:00 UTC is 14:00 on the 16th, while the occurrence it shuts out starts at 23:00 that
        // same day. Taking the limit's local date as the last day would let that occurrence in.
        CCalendarInfo e;
        ASSERT_TRUE(ParseCalendarEvent(Elements()
                                           .u32(kCalStart, first)
                                           .u32(kCalEnd, first + 3600)
                                           .u16(kCalRepeatKind, 3)
                                           .u32(kCalRepeatEnd, utc(2026, 3, 16))
                                           .bytes,
            e));
        // Its day is that of the last occurrence, or a later one before the
        // next occurrence's day, where the PC is.
        auto day = [](const ME_CAL_DATE& d) { return d.m_nYear * 10000 + d.m_nMonth * 100 + d.m_nDay; };
        // Dates are compared as numbers such as 20260309, which order like the calendar and ignore
        // the time of day. Both bounds are occurrences converted to the zone in force, so the
        // window moves with the zone.
        EXPECT_GE(day(e.m_RepeatUntil), day(ME_CAL_DATE(static_cast<LONG>(utc(2026, 3, 9, 9)))));
        EXPECT_LT(day(e.m_RepeatUntil), day(ME_CAL_DATE(static_cast<LONG>(utc(2026, 3, 16, 9)))));
        const std::uint32_t sent = builtNumbers(e).at(kCalRepeatEnd);
        // What is sent need not equal the limit received. Any moment from the last occurrence's
        // start up to, but not including, the next one's start selects the same occurrences.
        EXPECT_GE(sent, utc(2026, 3, 9, 9));
        EXPECT_LT(sent, utc(2026, 3, 16, 9));

        // Every night 22:00 to 06:00 where the PC is, the last one starting
        // on 10 January.
        CCalendarInfo night;
        night.m_Start = ME_CAL_DATE(2026, 1, 5, 22, 0, 0);
        night.m_End = ME_CAL_DATE(2026, 1, 6, 6, 0, 0);
        night.m_dwRepeat = CCalendarInfoRaw::kRepeatDaily;
        // The repeat end carries the event's end time, 06:00, which on 10 January comes before
        // that night's start at 22:00. Sent unchanged it would drop the last night, so the moment
        // sent must lie between 22:00 on the 10th and 22:00 on the 11th.
        night.m_RepeatUntil = ME_CAL_DATE(2026, 1, 10, 6, 0, 0);
        const std::uint32_t nightSent = builtNumbers(night).at(kCalRepeatEnd);
        EXPECT_GE(nightSent, static_cast<std::uint32_t>(ME_CAL_DATE(2026, 1, 10, 22, 0, 0).ToTimeT()));
        EXPECT_LT(nightSent, static_cast<std::uint32_t>(ME_CAL_DATE(2026, 1, 11, 22, 0, 0).ToTimeT()));
        CCalendarInfo back;
        Bytes out;
        BuildCalendarEvent(out, night, true);
        ASSERT_TRUE(ParseCalendarEvent(out, back));
        // The sent moment was moved for the phone's sake, and parsing it must undo that: the same
        // day again, with the end's time of day.
        EXPECT_TRUE(sameDate(back.m_RepeatUntil, ME_CAL_DATE(2026, 1, 10, 6, 0, 0)));
    }
}

// A record from a client whose texts fill their arrays with no terminator:
// each text ends with its own array, never running on into the next field.
TEST(CalendarWire, TextsWithoutTerminatorEndWithTheirFields)
{
    CCalendarInfo e;
    e.m_Start = ME_CAL_DATE(2026, 2, 2, 10, 0, 0);
    e.m_End = ME_CAL_DATE(2026, 2, 2, 11, 0, 0);
    // Each array gets a letter of its own and is filled to the last unit, so a text that runs past
    // its array shows up as a longer string or with a foreign letter in it.
    std::fill(std::begin(e.m_szSubject), std::end(e.m_szSubject), u's');
    std::fill(std::begin(e.m_szDescription), std::end(e.m_szDescription), u'd');
    std::fill(std::begin(e.m_szText3), std::end(e.m_szText3), u'3');
    std::fill(std::begin(e.m_szLocation), std::end(e.m_szLocation), u'l');
    std::fill(std::begin(e.m_szText6), std::end(e.m_szText6), u'6');
    std::map<std::uint16_t, std::string> texts;
    for (const auto& [type, value] : builtElements(e))
        texts[type] = std::string(value.begin(), value.end());
    // The full length is expected, with no unit given up for a terminator. A missing element gives
    // an empty string here and fails the comparison.
    EXPECT_EQ(texts[kCalSubject], std::string(CCalendarInfoRaw::kLongTextUnits, 's'));
    EXPECT_EQ(texts[kCalDescription], std::string(CCalendarInfoRaw::kLongTextUnits, 'd'));
    EXPECT_EQ(texts[kCalLocation], std::string(CCalendarInfoRaw::kShortTextUnits, 'l'));
}

TEST(CalendarWire, RepeatKindsOfCodes)
{
    struct Case
    {
        DWORD code;
        const char16_t* rule;
        std::uint16_t kind;
    };
    // A custom repeat counts only with a rule: with an empty rule it is kind 0, like no repeat at
    // all. An unknown code gives 0 even when a rule is set.
    const Case cases[] = {{CCalendarInfoRaw::kRepeatNone, u"", 0}, {CCalendarInfoRaw::kRepeatDaily, u"", 1},
        {CCalendarInfoRaw::kRepeatWeekdays, u"", 2}, {CCalendarInfoRaw::kRepeatWeekly, u"", 3},
        {CCalendarInfoRaw::kRepeatMonthlyByWeekday, u"", 4}, {CCalendarInfoRaw::kRepeatMonthlyByDate, u"", 5},
        {CCalendarInfoRaw::kRepeatYearly, u"", 6}, {CCalendarInfoRaw::kRepeatCustom, u"FREQ=DAILY", 7},
        {CCalendarInfoRaw::kRepeatCustom, u"", 0}, {0x12345, u"FREQ=DAILY", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        CCalendarInfo e;
        e.m_dwRepeat = c.code;
        e.m_sRecurRule = c.rule;
        EXPECT_EQ(RepeatKindOfEvent(e), c.kind);
        // Kind 0 stands for several codes, so it cannot be turned back into the one it came from.
        // The other kinds each belong to a single code and must map both ways.
        if (c.kind != 0) {
            EXPECT_EQ(RepeatCodeOfKind(c.kind), c.code);
        }
    }
    EXPECT_EQ(ParseHexHandle(u""), 0u);
    EXPECT_EQ(ParseHexHandle(u"ffFF"), 0xFFFFu);
    // Reading stops at the first character that is not a hex digit and keeps what came before it.
    // Empty text gives 0, and both cases of letters are accepted.
    EXPECT_EQ(ParseHexHandle(u"12zz"), 0x12u);
}

TEST(CalendarWire, CalendarListKeepsWhatTheBytesHold)
{
    // Appends one calendar record: handle, account, three further numbers and three counted
    // strings. The second of the two-byte numbers, 700, is the one read back as the access level.
    auto record = [](Bytes& p, std::uint32_t handle, std::uint32_t account, const std::string& name) {
        PutBeU32(p, handle);
        PutBeU32(p, account);
        PutBeU16(p, 1);
        PutBeU16(p, 700);
        PutBeU32(p, 0);
        WriteAdString(p, name);
        WriteAdString(p, "Lisbon");
        WriteAdString(p, "Europe/Lisbon");
    };
    Bytes p;
    // The count announces three records but only two follow. The parser returns the number it
    // really read, and the whole records are kept.
    PutBeU16(p, 3);
    record(p, 0x1F, 3, "Personal");
    record(p, 0x20, 0, "Work");
    Calendar::CCalendars list;
    list.AddTail(new Calendar::CCalendar, 0, true); // emptied first
    EXPECT_EQ(ParseCalendarList(p, list), 2);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(CxString(u"1f"), list.GetItem(0)->GetHandle());
    EXPECT_EQ(CxString(u"3"), list.GetItem(0)->GetAccountHandle());
    EXPECT_EQ(std::u16string(list.GetItem(0)->GetName()), u"Personal");
    EXPECT_EQ(std::u16string(list.GetItem(1)->GetTimeZone()), u"Europe/Lisbon");
    EXPECT_EQ(list.GetItem(1)->GetAccessLevel(), 700);

    // Three bytes are taken from the end of the second record's last string. That record is
    // dropped as a whole and the first one stays, whereas a damaged event is refused entirely.
    Bytes cut(p.begin(), p.end() - 3);
    EXPECT_EQ(ParseCalendarList(cut, list), 1) << "a record cut short is not read";
    // -1 means that not even the two-byte count was there, which sets it apart from 0, a valid
    // list without calendars.
    EXPECT_EQ(ParseCalendarList(Bytes{0}, list), -1);
    EXPECT_EQ(ParseCalendarList(Bytes{0, 0}, list), 0);
    EXPECT_EQ(list.GetCount(), 0);
}

namespace {

// Builds the expected bytes by hand. The numbers and padding take 28 bytes, with the handle at 0,
// box at 4, flags at 6, time at 12 and conversation at 16; the two strings follow. Tests also
// compare the writer's output with this, so the fixed values must match what the writer produces.
Bytes messageRecord(std::uint32_t handle, std::uint16_t box, std::uint16_t flags, std::uint32_t time,
    const std::string& parties, const std::string& text)
{
    Bytes p;
    PutBeU32(p, handle);
    PutBeU16(p, box);
    PutBeU16(p, flags);
    PutBeU32(p, 0);
    PutBeU32(p, time);
    PutBeU32(p, 77);
    p.resize(p.size() + 8, 0);
    WriteAdString(p, parties);
    WriteAdString(p, text);
    return p;
}

std::vector<std::u16string> parties(const CSmContext& m)
{
    std::vector<std::u16string> out;
    const auto& list = m.GetPartyPhones();
    // GetNext returns the current entry and moves the position on; the position becomes null after
    // the last entry, which ends the loop, and an empty list never enters it.
    for (POSITION pos = list.GetHeadPosition(); pos;)
        out.emplace_back(static_cast<const char16_t*>(*list.GetNext(pos)));
    return out;
}

} // namespace

TEST(MessageWire, RecordsAndTheirBoxes)
{
    // The seconds are not zero because a message keeps them, whereas an event's times are rounded
    // down to the minute.
    const std::uint32_t when = local(2026, 5, 1, 8, 30, 15);
    struct Case
    {
        std::uint16_t box;
        std::uint16_t flags;
        EMsgStoreType type;
        int read; // as the PC reads it
        int memory;
        std::uint16_t writtenBox; // 0: not writable
    };
    // Only the inbox takes its read state from flag 1; the other known boxes count as read even
    // with flags 0. Flag 2 means locked, and 0x0800 gives memory 0. Box 6 is read as the outbox
    // and written back as 4. The unknown box 9 is parsed but has no store type, so it cannot be
    // written.
    const Case cases[] = {{1, 0, MSG_STORE_INBOX, 0, 1, 1}, {1, 1, MSG_STORE_INBOX, 1, 1, 1},
        {2, 0, MSG_STORE_SENT, 1, 1, 2}, {3, 0, MSG_STORE_DRAFTS, 1, 1, 3}, {4, 0x0800, MSG_STORE_OUTBOX, 1, 0, 4},
        {6, 2, MSG_STORE_OUTBOX, 1, 1, 4}, {5, 0, MSG_STORE_FAILED, 1, 1, 5}, {9, 0, MSG_STORE_NONE, 0, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "box " << c.box << " flags " << c.flags);
        CSmContext m;
        ASSERT_TRUE(ParseMessageRecord(messageRecord(42, c.box, c.flags, when, "+441,+442", "Hi\nthere"), m));
        EXPECT_EQ(m.GetHandle(), 42u);
        EXPECT_EQ(m.GetStoreType(), c.type);
        EXPECT_EQ(m.HasRead(), c.read);
        EXPECT_EQ(m.IsLocked(), (c.flags & 2) ? 1 : 0);
        EXPECT_EQ(m.GetMemory(), c.memory);
        EXPECT_EQ(m.GetConversationId(), 77u);
        ME_CAL_DATE t;
        m.GetTime(&t);
        EXPECT_TRUE(sameDate(t, ME_CAL_DATE(2026, 5, 1, 8, 30, 15)));
        EXPECT_EQ(parties(m), (std::vector<std::u16string>{u"+441", u"+442"}));
        EXPECT_EQ(FullText(m), u"Hi\nthere");

        Bytes out;
        ASSERT_EQ(BuildMessageRecord(out, m), c.writtenBox != 0);
        if (c.writtenBox == 0)
            continue;
        // The flags are rebuilt from the read and locked states, not copied. Box 6 with flags 2
        // goes out as box 4 with flags 3, and the 0x0800 of box 4 comes out as just 1.
        EXPECT_EQ(out,
            messageRecord(
                42, c.writtenBox, static_cast<std::uint16_t>(c.read | (c.flags & 2)), when, "+441,+442", "Hi\nthere"));
    }
}

TEST(MessageWire, DamagedRecords)
{
    CSmContext m;
    // A handle unlike the one in the record, so that a refused parse which had already written to
    // the message would be noticed.
    m.SetHandle(5);
    Bytes whole = messageRecord(9, 1, 0, 100, "+1", "text");
    EXPECT_FALSE(ParseMessageRecord(std::span(whole).first(31), m));
    EXPECT_EQ(m.GetHandle(), 5u) << "untouched under 32 bytes";

    // The text claims four bytes and has three. The parse still succeeds and keeps the handle and
    // the party before it, but the text stays empty and is not shortened to "tex".
    Bytes cutText(whole.begin(), whole.end() - 1);
    ASSERT_TRUE(ParseMessageRecord(cutText, m));
    EXPECT_EQ(m.GetHandle(), 9u);
    EXPECT_EQ(parties(m), std::vector<std::u16string>{u"+1"});
    EXPECT_EQ(FullText(m), u"") << "a text past the end is not read";

    Bytes cutParties = messageRecord(9, 1, 0, 100, "+1234567", "");
    // 32 bytes is the smallest size accepted, so the numbers are read, but the party string now
    // runs past the end. It yields no party at all, not one with a shortened number.
    cutParties.resize(32);
    ASSERT_TRUE(ParseMessageRecord(cutParties, m));
    EXPECT_TRUE(parties(m).empty());

    CSmContext none;
    none.SetStoreType(MSG_STORE_NONE);
    Bytes out;
    EXPECT_FALSE(BuildMessageRecord(out, none));
    EXPECT_TRUE(out.empty());
    CSmContext fresh; // handle -1 goes out as 0, no time as 0
    fresh.SetStoreType(MSG_STORE_DRAFTS);
    ASSERT_TRUE(BuildMessageRecord(out, fresh));
    // Bytes 0 to 3 hold the handle and 12 to 15 the time, the same offsets that messageRecord()
    // produces.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Bytes(4, 0));
    EXPECT_EQ(Bytes(out.begin() + 12, out.begin() + 16), Bytes(4, 0));
}
