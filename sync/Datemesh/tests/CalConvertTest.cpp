// The conversion between phone events and PC items: UNTIL texts of each
// form in several zones, occurrence counts, all-day ends, the recurrence
// codes and rules both ways, and what survives a round trip.
#include "sync/Datemesh/CalConvert.h"
#include "sync/Datemesh/CalCompare.h"

#include "compat/pim/calendar/CPimMaster.h"
#include "compat/pim/calendar/IcsEvent.h"
#include "compat/pim/calendar/OleDates.h"
#include "datamodel/CCalendarInfo.h"
#include "datamodel/CEventRecurrence.h"

#include "sync/Datemesh/tests/DatemeshTestHelp.h"

#include <gtest/gtest.h>

using compat::pim::CalZone;
using compat::pim::CivilTime;
using datemesh::ConvertOptions;

using datemesh_test::at;

namespace {

TEST(DatemeshConvert, UntilTexts)
{
    struct Case
    {
        const char16_t* text;
        const char* zone;
        double expected;
    };
    const Case cases[] = {
        {u"20111231", "Asia/Shanghai", at(2011, 12, 31)},
        {u"20111231T235900Z", "Asia/Shanghai", at(2012, 1, 1, 7, 59)},
        {u"20111231T235959Z", "Asia/Shanghai", at(2012, 1, 1, 7, 59)}, // seconds are not read
        {u"2011-12-31", "Asia/Shanghai", 0.0},
        {u"", "UTC", 0.0},
        {u"2011123", "UTC", 0.0},
        {u"20111232", "UTC", 0.0},
        {u"2011123xT235900Z", "UTC", 0.0},
        {u"20111231X235900Z", "UTC", 0.0},
        // Daylight saving of the date itself: summer and winter in Berlin.
        {u"20260701T100000Z", "Europe/Berlin", at(2026, 7, 1, 12)},
        {u"20260101T100000Z", "Europe/Berlin", at(2026, 1, 1, 11)},
        {u"20260329T010000Z", "Europe/Berlin", at(2026, 3, 29, 3)},
        {u"20261101T120000Z", "America/New_York", at(2026, 11, 1, 7)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(datemesh::ParseUntilDate(c.text, CalZone(c.zone)), c.expected)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) << " " << c.zone;
}

TEST(DatemeshConvert, OccurrenceCounts)
{
    // 2026-03-01 is a Sunday.
    struct Case
    {
        int interval;
        int mask;
        double start;
        double end;
        int expected;
    };
    const Case cases[] = {
        {1, 62, at(2026, 3, 1), at(2026, 3, 14), 10},
        {1, 62, at(2026, 3, 1, 9), at(2026, 3, 14, 8), 10},
        {2, 62, at(2026, 3, 1), at(2026, 3, 28), 10},
        {1, 1 | 64, at(2026, 3, 1), at(2026, 3, 31), 9},
        {0, 2, at(2026, 3, 1), at(2026, 3, 31), 5},
        {1, 62, at(2026, 3, 14), at(2026, 3, 1), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(datemesh::CountOccurrences(c.interval, c.mask, c.start, c.end), c.expected)
            << c.interval << " " << c.mask;
    CCalendarInfo weekdays;
    weekdays.m_Start = ME_CAL_DATE(2026, 3, 1, 9, 0, 0);
    weekdays.m_RepeatUntil = ME_CAL_DATE(2026, 3, 14, 9, 0, 0);
    weekdays.m_dwRepeat = CCalendarInfoRaw::kRepeatWeekdays;
    EXPECT_EQ(datemesh::CountWeekdayOccurrences(weekdays), 10);
    weekdays.m_dwRepeat = CCalendarInfoRaw::kRepeatDaily;
    EXPECT_EQ(datemesh::CountWeekdayOccurrences(weekdays), 0);
}

CCalendarInfo appointment(ME_CAL_DATE start, ME_CAL_DATE end)
{
    CCalendarInfo e;
    e.m_dwState = 3;
    e.m_Start = start;
    e.m_End = end;
    return e;
}

TEST(DatemeshConvert, PhoneToItem)
{
    const CalZone zone("Europe/Berlin");
    // All day at 10:30: not all day.
    CCalendarInfo e = appointment(ME_CAL_DATE(2011, 3, 1, 10, 30, 0), ME_CAL_DATE(2011, 3, 1, 11, 0, 0));
    e.m_dwAllDay = 1;
    OL_CAL_ITEM item;
    datemesh::ItemFromEvent(item, e, {}, zone);
    EXPECT_EQ(item.AllDayEvent, 0);
    EXPECT_EQ(item.End, at(2011, 3, 1, 11));
    EXPECT_EQ(item.ReminderSet, 0);
    EXPECT_NEAR(item.ReminderTime, item.Start - 15.0 / 1440, 1e-9);

    // All day over two days, to 23:59:59 of the second: the item ends at
    // the start's time of day on the third.
    e = appointment(ME_CAL_DATE(2011, 3, 1, 0, 0, 0), ME_CAL_DATE(2011, 3, 2, 23, 59, 59));
    e.m_dwAllDay = 1;
    e.m_Alarm = ME_CAL_DATE(2011, 2, 28, 18, 0, 0);
    e.m_dwPrivate = 1;
    e.m_dwSyncValue = 0;
    e.m_dwWord160 = 77;
    std::copy_n(u"Subject", 7, e.m_szSubject);
    item = OL_CAL_ITEM();
    datemesh::ItemFromEvent(item, e, ConvertOptions{true}, zone);
    EXPECT_EQ(item.AllDayEvent, 1);
    EXPECT_EQ(item.End, at(2011, 3, 3));
    EXPECT_EQ(item.ReminderSet, 1);
    EXPECT_EQ(item.ReminderTime, at(2011, 2, 28, 18));
    EXPECT_EQ(item.Sensitivity, 2);
    EXPECT_EQ(item.Importance, 2); // high priority only
    EXPECT_EQ(item.nPhoneAttr, 77);
    EXPECT_EQ(item.Subject, u"Subject");

    // The subject is cut to 255.
    std::fill_n(e.m_szSubject, 300, u'x');
    datemesh::ItemFromEvent(item, e, {}, zone);
    EXPECT_EQ(item.Subject.size(), 255u);

    struct Case
    {
        const char* label;
        DWORD code;
        const char16_t* rule;
        DWORD weekDays;
        int type;
        int interval;
        int mask;
        int dayOfMonth;
        int monthOfYear;
        int instance;
    };
    // 2026-03-10 is a Tuesday.
    const Case cases[] = {
        {"daily", 0x100001, u"", 0, 0, 1, 0, 0, 0, 1},
        {"weekdays", 0x100005, u"", 0, 1, 1, 62, 0, 0, 1},
        {"weekly keeps the record's day", 0x200001, u"", 16, 1, 1, 16, 0, 0, 1},
        {"weekly without a day: the start's", 0x200001, u"", 0, 1, 1, 4, 0, 0, 1},
        {"monthly", 0x400001, u"", 0, 2, 1, 0, 10, 0, 1},
        {"yearly", 0x800001, u"", 0, 5, 12, 0, 10, 3, 1},
        {"month nth: the second Tuesday", 0x1000001, u"", 0, 3, 1, 4, 10, 0, 2},
        {"rule weekly", 0x70000000, u"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH", 0, 1, 2, 2 | 16, 0, 0, 1},
        {"rule monthly day", 0x70000000, u"FREQ=MONTHLY;INTERVAL=3;BYMONTHDAY=31", 0, 2, 3, 0, 31, 0, 1},
        {"rule last friday", 0x70000000, u"FREQ=MONTHLY;BYDAY=-1FR", 0, 3, 1, 32, 0, 0, 5},
        {"rule every 2 years", 0x70000000, u"FREQ=YEARLY;INTERVAL=2", 0, 5, 24, 0, 10, 3, 1},
        {"rule yearly n-th weekday", 0x70000000, u"FREQ=YEARLY;BYMONTH=11;BYDAY=4TH", 0, 6, 12, 16, 0, 11, 4},
    };
    for (const auto& c : cases) {
        CCalendarInfo r = appointment(ME_CAL_DATE(2026, 3, 10, 9, 0, 0), ME_CAL_DATE(2026, 3, 10, 10, 0, 0));
        r.m_dwRepeat = c.code;
        r.m_sRecurRule = c.rule;
        r.m_dwWeekDays = c.weekDays;
        OL_CAL_ITEM i;
        datemesh::ItemFromEvent(i, r, {}, zone);
        EXPECT_EQ(i.IsRecurring, 1) << c.label;
        EXPECT_EQ(i.RecurrenceType, c.type) << c.label;
        EXPECT_EQ(i.Interval, c.interval) << c.label;
        EXPECT_EQ(i.DayOfWeekMask, c.mask) << c.label;
        EXPECT_EQ(i.DayOfMonth, c.dayOfMonth) << c.label;
        EXPECT_EQ(i.MonthOfYear, c.monthOfYear) << c.label;
        EXPECT_EQ(i.Instance, c.instance) << c.label;
        EXPECT_EQ(i.NoEndDate, 1) << c.label;
    }

    // Every month on the start's weekday: which one of the month it is, the
    // fifth being the last, whatever the item said before.
    const std::pair<int, int> nth[] = {{3, 1}, {17, 3}, {24, 4}, {31, 5}};
    for (const auto& [day, instance] : nth) {
        CCalendarInfo r = appointment(ME_CAL_DATE(2026, 3, day, 9, 0, 0), ME_CAL_DATE(2026, 3, day, 10, 0, 0));
        r.m_dwRepeat = CCalendarInfoRaw::kRepeatMonthlyByWeekday;
        OL_CAL_ITEM i;
        i.Instance = 2;
        datemesh::ItemFromEvent(i, r, {}, zone);
        EXPECT_EQ(i.Instance, instance) << day;
        EXPECT_EQ(i.DayOfWeekMask, 4) << day;
    }

    // UNTIL in UTC on a summer date in Berlin; the record's end kept beside
    // a rule without one.
    CCalendarInfo until = appointment(ME_CAL_DATE(2026, 3, 10, 23, 30, 0), ME_CAL_DATE(2026, 3, 10, 23, 45, 0));
    until.m_dwRepeat = 0x70000000;
    until.m_sRecurRule = u"FREQ=DAILY;UNTIL=20260630T213000Z";
    datemesh::ItemFromEvent(item, until, {}, zone);
    EXPECT_EQ(item.NoEndDate, 0);
    EXPECT_EQ(item.PatternEndDate, at(2026, 6, 30));
    until.m_sRecurRule = u"FREQ=WEEKLY;INTERVAL=2;BYDAY=TU";
    until.m_RepeatUntil = ME_CAL_DATE(2026, 5, 5, 23, 30, 0);
    datemesh::ItemFromEvent(item, until, {}, zone);
    EXPECT_EQ(item.NoEndDate, 0);
    EXPECT_EQ(item.PatternEndDate, at(2026, 5, 5));
    EXPECT_EQ(item.Occurrences, 5);
}

// A text cut to its field's length keeps no half of a character that takes
// two units (here U+1F600), either way.
TEST(DatemeshConvert, CutsKeepWholeCharacters)
{
    const std::u16string smiley = u"\U0001F600";
    auto endsWhole
        = [](const std::u16string& text) { return text.empty() || text.back() < 0xD800 || text.back() > 0xDBFF; };

    CCalendarInfo e = appointment(ME_CAL_DATE(2026, 3, 10, 9, 0, 0), ME_CAL_DATE(2026, 3, 10, 10, 0, 0));
    const std::u16string subject = std::u16string(254, u's') + smiley;
    std::copy(subject.begin(), subject.end(), e.m_szSubject);
    OL_CAL_ITEM item;
    datemesh::ItemFromEvent(item, e, {}, CalZone("UTC"));
    EXPECT_EQ(item.Subject, std::u16string(254, u's'));

    struct Case
    {
        const char* label;
        std::u16string OL_CAL_ITEM::*field;
        std::size_t limit;
        const char16_t* (*text)(const CCalendarInfo&);
    };
    const Case cases[] = {
        {"subject", &OL_CAL_ITEM::Subject, 6000,
            [](const CCalendarInfo& c) -> const char16_t* { return c.m_szSubject; }},
        {"body", &OL_CAL_ITEM::Body, 6000, [](const CCalendarInfo& c) -> const char16_t* { return c.m_szDescription; }},
        {"location", &OL_CAL_ITEM::Location, 512,
            [](const CCalendarInfo& c) -> const char16_t* { return c.m_szLocation; }},
        {"categories", &OL_CAL_ITEM::Categories, 64,
            [](const CCalendarInfo& c) -> const char16_t* { return c.m_szCategories; }},
    };
    for (const auto& c : cases) {
        OL_CAL_ITEM pc;
        pc.Start = at(2026, 3, 10, 9);
        pc.End = at(2026, 3, 10, 10);
        pc.*c.field = std::u16string(c.limit - 1, u'x') + smiley + u"tail";
        CCalendarInfo phone;
        datemesh::EventFromItem(phone, pc);
        const std::u16string got(c.text(phone));
        EXPECT_EQ(got, std::u16string(c.limit - 1, u'x')) << c.label;
        EXPECT_TRUE(endsWhole(got)) << c.label;
    }
}

// An all-day item goes to the phone ending at 23:59:59 of its last day and
// comes back with the same days; a phone end at midnight is the day after.
TEST(DatemeshConvert, AllDayEventsKeepTheirDays)
{
    const CalZone zone("Europe/Berlin");
    for (int days = 1; days <= 3; ++days) {
        OL_CAL_ITEM item;
        item.AllDayEvent = 1;
        item.Start = at(2011, 3, 1);
        item.End = at(2011, 3, 1 + days);
        CCalendarInfo e;
        datemesh::EventFromItem(e, item);
        // The phone gives its times back to the minute.
        e.m_End.m_nSecond = 0;
        OL_CAL_ITEM back;
        datemesh::ItemFromEvent(back, e, {}, zone);
        EXPECT_EQ(back.AllDayEvent, 1) << days;
        EXPECT_EQ(back.Start, item.Start) << days;
        EXPECT_EQ(back.End, item.End) << days;

        CCalendarInfo phone = appointment(ME_CAL_DATE(2011, 3, 1, 0, 0, 0), ME_CAL_DATE(2011, 3, 1 + days, 0, 0, 0));
        phone.m_dwAllDay = 1;
        OL_CAL_ITEM fromPhone;
        datemesh::ItemFromEvent(fromPhone, phone, {}, zone);
        EXPECT_EQ(fromPhone.End, at(2011, 3, 1 + days)) << days;
    }
}

// A phone rule that ends after a number of occurrences: a finite series on
// the PC, in the date window while it lasts, and the same last day when it
// goes back to the phone.
TEST(DatemeshConvert, ACountedRuleStaysFinite)
{
    struct Case
    {
        const char16_t* rule;
        double lastDay;
    };
    // 2026-03-10 is a Tuesday.
    const Case cases[] = {
        {u"FREQ=DAILY;COUNT=3", at(2026, 3, 12)},
        {u"FREQ=WEEKLY;COUNT=4;BYDAY=TU", at(2026, 3, 31)},
        {u"FREQ=WEEKLY;INTERVAL=2;COUNT=3;BYDAY=TU", at(2026, 4, 7)},
        {u"FREQ=MONTHLY;COUNT=2;BYMONTHDAY=10", at(2026, 4, 10)},
        {u"FREQ=YEARLY;COUNT=2", at(2027, 3, 10)},
        {u"FREQ=YEARLY;INTERVAL=3;COUNT=2", at(2029, 3, 10)},
    };
    const CalZone zone("Europe/Berlin");
    for (const auto& c : cases) {
        const std::string label(c.rule, c.rule + std::char_traits<char16_t>::length(c.rule));
        CCalendarInfo e = appointment(ME_CAL_DATE(2026, 3, 10, 9, 0, 0), ME_CAL_DATE(2026, 3, 10, 10, 0, 0));
        e.m_dwRepeat = CCalendarInfoRaw::kRepeatCustom;
        e.m_sRecurRule = c.rule;
        OL_CAL_ITEM item;
        datemesh::ItemFromEvent(item, e, {}, zone);
        EXPECT_EQ(item.IsRecurring, 1) << label;
        EXPECT_EQ(item.NoEndDate, 0) << label;

        // Whether the series touches the window: one ended long before does
        // not, one running through it does.
        compat::pim::CPimMaster store(nullptr, at(2026, 3, 1));
        store.SetDateWindow(at(2026, 3, 1), true, at(2026, 4, 1), true);
        EXPECT_EQ(store.NoOccurrenceInWindow(item), 0) << label;
        CCalendarInfo old = e;
        old.m_Start = ME_CAL_DATE(2016, 3, 10, 9, 0, 0);
        old.m_End = ME_CAL_DATE(2016, 3, 10, 10, 0, 0);
        OL_CAL_ITEM oldItem;
        datemesh::ItemFromEvent(oldItem, old, {}, zone);
        EXPECT_EQ(store.NoOccurrenceInWindow(oldItem), 1) << label;

        // Written to a calendar file and read back.
        auto document = compat::pim::IcsDocument::create("counted");
        document->write(item, zone, 0.0);
        std::string why;
        const auto parsed = compat::pim::IcsDocument::parse(document->text(), &why);
        ASSERT_NE(parsed, nullptr) << why;
        OL_CAL_ITEM read;
        parsed->read(read, zone);
        EXPECT_EQ(read.NoEndDate, 0) << label;
        EXPECT_EQ(read.PatternEndDate, c.lastDay) << label;

        // Back to the phone: the series still ends on that day.
        CCalendarInfo back;
        datemesh::EventFromItem(back, read);
        EXPECT_EQ(back.m_RepeatUntil.Compare(datemesh::CalDateFromOle(c.lastDay)), 0) << label;
    }
    // Every three years, twice from 2023: the second time is in this window.
    CCalendarInfo triennial = appointment(ME_CAL_DATE(2023, 3, 10, 9, 0, 0), ME_CAL_DATE(2023, 3, 10, 10, 0, 0));
    triennial.m_dwRepeat = CCalendarInfoRaw::kRepeatCustom;
    triennial.m_sRecurRule = u"FREQ=YEARLY;INTERVAL=3;COUNT=2";
    OL_CAL_ITEM item;
    datemesh::ItemFromEvent(item, triennial, {}, zone);
    compat::pim::CPimMaster store(nullptr, at(2026, 3, 1));
    store.SetDateWindow(at(2026, 3, 1), true, at(2026, 4, 1), true);
    EXPECT_EQ(store.NoOccurrenceInWindow(item), 0);
}

// A rule from the phone whose interval no PC pattern can count (the item
// counts a yearly interval in months) reads as the longest one it can.
TEST(DatemeshConvert, AYearlyIntervalTooLongForThePcIsCutNotOverflowed)
{
    const CalZone zone("Europe/Berlin");
    for (const char16_t* rule : {u"FREQ=YEARLY;INTERVAL=2000000000", u"FREQ=YEARLY;INTERVAL=178956971"}) {
        CCalendarInfo e = appointment(ME_CAL_DATE(2026, 3, 10, 9, 0, 0), ME_CAL_DATE(2026, 3, 10, 10, 0, 0));
        e.m_dwRepeat = CCalendarInfoRaw::kRepeatCustom;
        e.m_sRecurRule = rule;
        OL_CAL_ITEM item;
        datemesh::ItemFromEvent(item, e, {}, zone);
        EXPECT_EQ(item.IsRecurring, 1);
        EXPECT_EQ(item.RecurrenceType, OL_CAL_ITEM::kYearly);
        EXPECT_GE(item.Interval, 12 * 178956970);
    }
}

TEST(DatemeshConvert, ItemToPhone)
{
    // An all-day item of one day ends at 23:59:59 of that day.
    OL_CAL_ITEM item;
    item.AllDayEvent = 1;
    item.Start = at(2011, 3, 1);
    item.End = at(2011, 3, 2);
    item.Importance = 7;
    item.Sensitivity = 2;
    item.nPhoneAttr = 5;
    item.Subject = std::u16string(7000, u's');
    item.Location = std::u16string(600, u'l');
    item.Categories = std::u16string(70, u'c');
    CCalendarInfo e;
    datemesh::EventFromItem(e, item);
    EXPECT_EQ(e.m_End.Compare(ME_CAL_DATE(2011, 3, 1, 23, 59, 59)), 0);
    EXPECT_EQ(e.m_dwAllDay, 1u);
    EXPECT_EQ(e.m_dwSyncValue, 2u);
    EXPECT_EQ(e.m_dwPrivate, 1u);
    EXPECT_EQ(e.m_dwWord160, 5u);
    EXPECT_EQ(e.m_dwState, 3u);
    EXPECT_EQ(e.m_dwRepeat, CCalendarInfoRaw::kRepeatNone);
    EXPECT_EQ(std::char_traits<char16_t>::length(e.m_szSubject), 6000u);
    EXPECT_EQ(std::char_traits<char16_t>::length(e.m_szLocation), 512u);
    EXPECT_EQ(std::char_traits<char16_t>::length(e.m_szCategories), 64u);
    EXPECT_EQ(e.m_Alarm.IsValid(), 0);

    struct Case
    {
        const char* label;
        int type;
        int interval;
        int mask;
        int instance;
        int dayOfMonth;
        int monthOfYear;
        DWORD code;
        const char16_t* rule;
        DWORD weekDays;
    };
    const Case cases[] = {
        {"daily", 0, 1, 0, 1, 0, 0, 0x100001, u"", 0},
        {"every 3 days", 0, 3, 0, 1, 0, 0, 0x70000000, u"FREQ=DAILY;INTERVAL=3", 0},
        {"weekdays", 1, 1, 62, 1, 0, 0, 0x100005, u"", 0},
        {"weekly on Thursday", 1, 1, 16, 1, 0, 0, 0x200001, u"", 16},
        {"2 weeks on Monday and Thursday", 1, 2, 2 | 16, 1, 0, 0, 0x70000000, u"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH", 0},
        {"monthly", 2, 1, 0, 1, 15, 0, 0x400001, u"", 0},
        {"every 2 months", 2, 2, 0, 1, 15, 0, 0x70000000, u"FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=15", 0},
        {"second Friday", 3, 1, 32, 2, 0, 0, 0x1000001, u"", 32},
        {"last Friday", 3, 1, 32, 5, 0, 0, 0x70000000, u"FREQ=MONTHLY;INTERVAL=1;BYDAY=-1FR", 0},
        {"yearly", 5, 12, 0, 1, 10, 3, 0x800001, u"", 0},
        {"every 2 years", 5, 24, 0, 1, 10, 3, 0x70000000, u"FREQ=YEARLY;INTERVAL=2;BYMONTHDAY=10;BYMONTH=3", 0},
        {"fourth Thursday of November", 6, 12, 16, 4, 0, 11, 0x70000000, u"FREQ=YEARLY;BYDAY=4TH;BYMONTH=11", 0},
        {"last Sunday of March", 6, 12, 1, 5, 0, 3, 0x70000000, u"FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3", 0},
    };
    const CalZone zone("Europe/Berlin");
    for (const auto& c : cases) {
        OL_CAL_ITEM i;
        i.Start = at(2026, 3, 10, 9);
        i.End = at(2026, 3, 10, 10);
        i.IsRecurring = 1;
        i.RecurrenceType = c.type;
        i.Interval = c.interval;
        i.DayOfWeekMask = c.mask;
        i.Instance = c.instance;
        i.DayOfMonth = c.dayOfMonth;
        i.MonthOfYear = c.monthOfYear;
        i.NoEndDate = 0;
        i.PatternEndDate = at(2027, 3, 10);
        CCalendarInfo r;
        datemesh::EventFromItem(r, i);
        EXPECT_EQ(r.m_dwRepeat, c.code) << c.label;
        EXPECT_EQ(std::u16string(static_cast<const char16_t*>(r.m_sRecurRule)), std::u16string(c.rule)) << c.label;
        if (c.weekDays != 0)
            EXPECT_EQ(r.m_dwWeekDays, c.weekDays) << c.label;
        EXPECT_EQ(r.m_RepeatUntil.Compare(ME_CAL_DATE(2027, 3, 10, 0, 0, 0)), 0) << c.label;

        // Back to an item: the pattern that went out.
        OL_CAL_ITEM back;
        datemesh::ItemFromEvent(back, r, {}, zone);
        EXPECT_EQ(back.RecurrenceType, c.type) << c.label;
        EXPECT_EQ(back.Interval, c.interval) << c.label;
        EXPECT_EQ(back.NoEndDate, 0) << c.label;
        EXPECT_EQ(back.PatternEndDate, at(2027, 3, 10)) << c.label;
        if (c.type == 1 || c.type == 6 || (c.type == 3 && c.code == 0x70000000))
            EXPECT_EQ(back.DayOfWeekMask, c.mask) << c.label;
        if (c.type == 6)
            EXPECT_EQ(back.MonthOfYear, c.monthOfYear) << c.label;
    }
}

// A change made on the phone goes to the PC item without taking from it
// what the phone never held: categories (the engine carries none), a
// priority (it reads every event as normal), personal or confidential (the
// phone knows private or not) and the end of a text longer than the phone's
// field. What the phone does hold still comes across.
TEST(DatemeshConvert, APhoneChangeLeavesTheItemWhatThePhoneCannotHold)
{
    const std::u16string longBody = std::u16string(5999, u'b') + u"\U0001F600" + u"the end of the notes";
    const std::u16string longSubject = std::u16string(300, u's');
    struct Case
    {
        const char* label;
        void (*onPhone)(CCalendarInfo&); // besides the engine's own reading
        std::u16string subject;
        std::u16string body;
        std::u16string categories;
        int importance;
        int sensitivity;
    };
    const Case cases[] = {
        {"the phone renames the event", [](CCalendarInfo& e) { std::copy_n(u"Renamed", 8, e.m_szSubject); }, u"Renamed",
            longBody, u"Work, Private", 2, 3},
        {"the phone moves it an hour",
            [](CCalendarInfo& e) {
                ++e.m_Start.m_nHour;
                ++e.m_End.m_nHour;
            },
            longSubject, longBody, u"Work, Private", 2, 3},
        {"the phone rewrites the notes",
            [](CCalendarInfo& e) {
                std::fill_n(e.m_szDescription, CCalendarInfoRaw::kLongTextUnits, u'\0');
                std::copy_n(u"short", 5, e.m_szDescription);
            },
            longSubject, u"short", u"Work, Private", 2, 3},
        {"the phone makes it private", [](CCalendarInfo& e) { e.m_dwPrivate = 1; }, longSubject, longBody,
            u"Work, Private", 2, 2},
        {"a phone that keeps categories", [](CCalendarInfo& e) { std::copy_n(u"Home", 5, e.m_szCategories); },
            longSubject, longBody, u"Home", 2, 3},
        {"a phone that keeps priorities", [](CCalendarInfo& e) { e.m_dwSyncValue = 0; }, longSubject, longBody,
            u"Work, Private", 0, 3},
    };
    for (const auto& c : cases) {
        OL_CAL_ITEM pc;
        pc.EntryID = u"pc-1";
        pc.Subject = longSubject;
        pc.Body = longBody;
        pc.Categories = u"Work, Private";
        pc.Importance = 2;
        pc.Sensitivity = 3;
        pc.Start = at(2026, 3, 10, 9);
        pc.End = at(2026, 3, 10, 10);
        CCalendarInfo phone;
        datemesh::EventFromItem(phone, pc);
        // As the engine reads it back: no categories, a normal priority.
        std::fill_n(phone.m_szCategories, CCalendarInfoRaw::kCategoryUnits, u'\0');
        phone.m_dwSyncValue = 1;
        c.onPhone(phone);
        OL_CAL_ITEM back = pc;
        datemesh::ItemFromEvent(back, phone, {}, CalZone("UTC"));
        // The long texts by their ends, which is where a cut shows.
        auto end = [](const std::u16string& text) { return text.substr(text.size() > 12 ? text.size() - 12 : 0); };
        EXPECT_EQ(back.Subject.size(), c.subject.size()) << c.label;
        EXPECT_EQ(end(back.Subject), end(c.subject)) << c.label;
        EXPECT_EQ(back.Body.size(), c.body.size()) << c.label;
        EXPECT_EQ(end(back.Body), end(c.body)) << c.label;
        EXPECT_EQ(back.Categories, c.categories) << c.label;
        EXPECT_EQ(back.Importance, c.importance) << c.label;
        EXPECT_EQ(back.Sensitivity, c.sensitivity) << c.label;
    }

    // A private item the phone made public is public; a new item takes what
    // the phone has.
    OL_CAL_ITEM secret;
    secret.Sensitivity = 2;
    CCalendarInfo open = appointment(ME_CAL_DATE(2026, 3, 10, 9, 0, 0), ME_CAL_DATE(2026, 3, 10, 10, 0, 0));
    open.m_dwSyncValue = 1;
    datemesh::ItemFromEvent(secret, open, {}, CalZone("UTC"));
    EXPECT_EQ(secret.Sensitivity, 0);
    OL_CAL_ITEM fresh;
    open.m_dwPrivate = 1;
    std::copy_n(u"Home", 5, open.m_szCategories);
    datemesh::ItemFromEvent(fresh, open, {}, CalZone("UTC"));
    EXPECT_EQ(fresh.Sensitivity, 2);
    EXPECT_EQ(fresh.Categories, u"Home");
    EXPECT_EQ(fresh.Importance, 1);
}

} // namespace
