// The .ics conversion: every field of the item checksum reads back exactly
// as written, files written by khal and by Python's icalendar library read as
// they say, what the conversion does not know stays in the file, and damaged
// files end in words.
#include "compat/pim/calendar/IcsEvent.h"
#include "compat/pim/calendar/OleDates.h"
#include "compat/testing/ChildProcess.h"
#include "compat/win/TextCodec.h"

#include "compat/pim/calendar/tests/CalendarTestHelp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using compat::pim::CalZone;
using compat::pim::CivilTime;
using compat::pim::IcsDocument;
using compat::pim::oleFromCivil;

namespace {

using calendar_test::at;
using calendar_test::freshFolder;

// The fields the item checksum reads, compared one by one for a clear message.
void expectSameChecksumFields(const OL_CAL_ITEM& a, const OL_CAL_ITEM& b, const std::string& label)
{
    // The comparisons are exact, for the dates too, because the checksum changes with a single
    // text unit or a small step in a scaled date.
    EXPECT_EQ(a.Subject, b.Subject) << label;
    EXPECT_EQ(a.Location, b.Location) << label;
    EXPECT_EQ(a.Categories, b.Categories) << label;
    EXPECT_EQ(a.Body, b.Body) << label;
    EXPECT_EQ(a.IsRecurring, b.IsRecurring) << label;
    // The type enters the checksum only for a recurring item, so a difference in a single item
    // means nothing. The reminder time and the pattern's end date below depend on their flags in
    // the same way.
    if (a.IsRecurring != 0)
        EXPECT_EQ(a.RecurrenceType, b.RecurrenceType) << label;
    EXPECT_EQ(a.ReminderSet, b.ReminderSet) << label;
    if (a.ReminderSet != 0)
        EXPECT_EQ(a.ReminderTime, b.ReminderTime) << label;
    EXPECT_EQ(a.Start, b.Start) << label;
    EXPECT_EQ(a.End, b.End) << label;
    EXPECT_EQ(a.NoEndDate, b.NoEndDate) << label;
    if (a.NoEndDate == 0)
        EXPECT_EQ(a.PatternEndDate, b.PatternEndDate) << label;
    EXPECT_EQ(a.nPhoneAttr, b.nPhoneAttr) << label;
    EXPECT_EQ(a.Importance, b.Importance) << label;
    // The checksum also covers bException and bOccurrence, which are not compared one by one
    // above.
    EXPECT_EQ(ComputeItemChecksum(a), ComputeItemChecksum(b)) << label;
}

// An item with a subject and times; the rest stays at the defaults, so a test sets only what it is
// about.
OL_CAL_ITEM timed(const char16_t* subject, double start, double end)
{
    OL_CAL_ITEM item;
    item.Subject = subject;
    item.Start = start;
    item.End = end;
    return item;
}

// Reading a file leaves the fields it does not carry as they were, so these defaults show through
// in the items that are read. A changed default would therefore change items without a file being
// touched.
TEST(PimCalendarItem, AFreshRecordHoldsTheDefaults)
{
    const OL_CAL_ITEM item;
    const std::pair<const char*, int> ones[] = {{"Importance", item.Importance}, {"NoAging", item.NoAging},
        {"UnRead", item.UnRead}, {"ReminderOverrideDefault", item.ReminderOverrideDefault}, {"Instance", item.Instance},
        {"Interval", item.Interval}, {"NoEndDate", item.NoEndDate}, {"nKind", item.nKind}};
    for (const auto& [name, value] : ones)
        EXPECT_EQ(value, 1) << name;
    EXPECT_EQ(item.BusyStatus, 2);
    // The values have no names here; a failure reports the position in this list, counted from 0.
    const int zeros[] = {item.nSyncOp, item.nSyncState, item.nRecurClass, item.Sensitivity, item.Size, item.Duration,
        item.MeetingStatus, item.ResponseStatus, item.Saved, item.AllDayEvent, item.IsRecurring, item.ReminderPlaySound,
        item.ReminderSet, item.ResponseRequested, item.DayOfMonth, item.DayOfWeekMask, item.MonthOfYear,
        item.Occurrences, item.RecurrenceType, item.Regenerate, item.bException, item.bDeleted, item.bOccurrence,
        item.nPhoneAttr, item.nReserved};
    for (std::size_t i = 0; i < std::size(zeros); ++i)
        EXPECT_EQ(zeros[i], 0) << "number " << i;
    for (const double date : {item.ReminderTime, item.Start, item.End, item.LastModificationTime, item.ReplyTime,
             item.PatternEndDate, item.PatternStartDate, item.OriginalDate, item.dtOccurrenceKey})
        EXPECT_EQ(date, 0.0);
    for (const std::u16string* text : {&item.sCarried1, &item.sCarried2, &item.sCarried3, &item.EntryID, &item.Subject,
             &item.Categories, &item.Companies, &item.Body, &item.MessageClass, &item.Mileage,
             &item.OutlookInternalVersion, &item.Location, &item.sCarried4, &item.sCarried5, &item.ReminderSoundFile,
             &item.RequiredAttendees, &item.Resources})
        EXPECT_TRUE(text->empty());
}

// Writes each case into an empty event, turns it into text, parses that text and compares. A
// second round then writes the item that was read and must arrive at the same fields.
TEST(PimIcsEvent, EveryChecksumFieldRoundTrips)
{
    struct Case
    {
        const char* label;
        const char* zone;
        OL_CAL_ITEM item;
    };
    std::vector<Case> cases;
    // The start has 15 seconds, which a conversion that cuts to minutes would lose.
    cases.push_back(
        {"plain", "Europe/Berlin", timed(u"Dentist", at(2026, 3, 10, 9, 30, 15), at(2026, 3, 10, 10, 0, 0))});
    {
        // The blanks at both ends, the characters iCalendar has to escape, letters outside ASCII
        // and a control character are all places where text could be altered on the way.
        OL_CAL_ITEM i = timed(u"  Texts; with, escapes\\ and \u00e9\u4e2d\x01 ", at(2026, 7, 1, 8), at(2026, 7, 1, 9));
        // The body breaks lines with CR LF and the location below with LF alone. iCalendar escapes
        // a line break in one way only, so the difference has to be kept by other means.
        i.Body = u"first line\r\nsecond line\r\n";
        i.Location = u" Room 4\nBuilding B\t";
        i.Categories = u"Work, Home";
        i.nPhoneAttr = 7;
        i.Importance = 2;
        cases.push_back({"texts", "Asia/Shanghai", i});
    }
    {
        OL_CAL_ITEM i = timed(u"Categories not in list form", at(2026, 7, 1, 8), at(2026, 7, 1, 9));
        // The item's list form puts a comma and one space between names. This text breaks it with
        // uneven blanks, a semicolon, a backslash and a line end, and must still come back unit
        // for unit.
        i.Categories = u"a,b ,  c;\\\r\n";
        i.Importance = 0;
        cases.push_back({"categories", "UTC", i});
    }
    {
        // Berlin sets its clocks back on this night, so 02:30 occurs twice. The start and the
        // reminder at 02:15 must both come back as the same local times.
        OL_CAL_ITEM i = timed(u"Reminder", at(2026, 10, 25, 2, 30), at(2026, 10, 25, 3, 30));
        i.ReminderSet = 1;
        i.ReminderTime = i.Start - 15.0 / 1440.0;
        cases.push_back({"reminder on the DST change", "Europe/Berlin", i});
    }
    {
        OL_CAL_ITEM i;
        i.Subject = u"Holiday";
        i.AllDayEvent = 1;
        i.Start = at(2011, 3, 1);
        // The end of an all-day item is the midnight after its last day, so this one covers 1 and
        // 2 March.
        i.End = at(2011, 3, 3);
        cases.push_back({"all day", "Europe/Berlin", i});
    }
    {
        OL_CAL_ITEM i = timed(u"Weekly", at(2026, 3, 2, 10), at(2026, 3, 2, 11));
        i.IsRecurring = 1;
        i.RecurrenceType = OL_CAL_ITEM::kWeekly;
        i.Interval = 2;
        // Monday is 2 and Thursday is 16. The clocks go forward on 29 March, between the first
        // occurrence and the end date of 29 June, so an end date converted with the wrong offset
        // would show.
        i.DayOfWeekMask = 2 | 16;
        i.NoEndDate = 0;
        i.PatternEndDate = at(2026, 6, 29);
        cases.push_back({"weekly until, across DST", "Europe/Berlin", i});
    }
    {
        OL_CAL_ITEM i = timed(u"Monthly last Friday", at(2026, 1, 30, 18), at(2026, 1, 30, 19));
        i.IsRecurring = 1;
        i.RecurrenceType = OL_CAL_ITEM::kMonthNth;
        i.DayOfWeekMask = 32;
        // Instance 5 stands for the last such weekday of the month, here Friday with mask 32. 30
        // January 2026 is both the fifth and the last Friday of its month.
        i.Instance = 5;
        cases.push_back({"month nth", "America/New_York", i});
    }
    {
        OL_CAL_ITEM i = timed(u"Birthday", at(2026, 5, 17), at(2026, 5, 18));
        i.AllDayEvent = 1;
        i.IsRecurring = 1;
        i.RecurrenceType = OL_CAL_ITEM::kYearly;
        // Yearly intervals are counted in months, so 24 means every two years.
        i.Interval = 24;
        i.MonthOfYear = 5;
        i.DayOfMonth = 17;
        i.NoEndDate = 0;
        i.PatternEndDate = at(2036, 5, 17);
        cases.push_back({"yearly every two years", "Europe/Berlin", i});
    }
    {
        OL_CAL_ITEM i = timed(u"Daily", at(2026, 3, 2, 7), at(2026, 3, 2, 7, 30));
        i.IsRecurring = 1;
        i.RecurrenceType = OL_CAL_ITEM::kDaily;
        i.Interval = 3;
        cases.push_back({"daily", "UTC", i});
    }
    {
        // 10 March 2026 is the second Tuesday of its month, which agrees with mask 4, instance 2
        // and month 3, so the start is itself an occurrence.
        OL_CAL_ITEM i = timed(u"Second Tuesday of March", at(2026, 3, 10, 12), at(2026, 3, 10, 13));
        i.IsRecurring = 1;
        i.RecurrenceType = OL_CAL_ITEM::kYearNth;
        i.Interval = 12;
        i.MonthOfYear = 3;
        i.DayOfWeekMask = 4;
        i.Instance = 2;
        cases.push_back({"year nth", "Europe/Berlin", i});
    }
    for (auto& c : cases) {
        const CalZone zone(c.zone);
        auto document = IcsDocument::create("uid-1");
        // The write may change the item it is given, so it gets a copy, and the comparison below
        // is made against that copy.
        OL_CAL_ITEM written = c.item;
        document->write(written, zone, at(2026, 12, 16, 12));
        std::string why;
        // Parsing the text instead of reading the same document brings the serializer, its
        // escaping and its line folding into the test.
        const auto reread = IcsDocument::parse(document->text(), &why);
        ASSERT_TRUE(reread) << c.label << ": " << why;
        OL_CAL_ITEM back;
        reread->read(back, zone);
        expectSameChecksumFields(written, back, c.label);
        EXPECT_EQ(written.AllDayEvent, back.AllDayEvent) << c.label;
        EXPECT_EQ(written.Sensitivity, back.Sensitivity) << c.label;
        // These pattern fields are not part of the checksum, so a loss here would go unnoticed by
        // the comparison above.
        if (c.item.IsRecurring != 0) {
            EXPECT_EQ(written.Interval, back.Interval) << c.label;
            EXPECT_EQ(written.DayOfWeekMask, back.DayOfWeekMask) << c.label;
            EXPECT_EQ(written.Instance, back.Instance) << c.label;
            EXPECT_EQ(written.MonthOfYear, back.MonthOfYear) << c.label;
        }
        // Written again unchanged, the event says the same.
        OL_CAL_ITEM again = back;
        reread->write(again, zone, at(2026, 12, 16, 12));
        OL_CAL_ITEM third;
        // The text is parsed once more, so a change that appears only on the second writing is
        // caught as well.
        IcsDocument::parse(reread->text(), &why)->read(third, zone);
        expectSameChecksumFields(back, third, std::string(c.label) + " rewritten");
    }
}

// Each block checks one rule that write applies when the item and the event cannot simply agree.
TEST(PimIcsEvent, WriteRules)
{
    const CalZone zone("Europe/Berlin");
    // An all-day item ending at its start lasts a day, in the caller's item too.
    OL_CAL_ITEM allDay;
    allDay.AllDayEvent = 1;
    allDay.Start = at(2011, 3, 1);
    allDay.End = allDay.Start;
    auto document = IcsDocument::create("a");
    document->write(allDay, zone, 0.0);
    EXPECT_EQ(allDay.End, at(2011, 3, 2));
    // DTEND names the first day after the event, so an item for 1 March alone ends on 2 March.
    EXPECT_NE(document->text().find("DTEND;VALUE=DATE:20110302"), std::string::npos) << document->text();

    // A reminder a hair under 15 minutes is 15; one after the start is 0.
    OL_CAL_ITEM reminder = timed(u"r", at(2026, 1, 5, 10), at(2026, 1, 5, 11));
    reminder.ReminderSet = 1;
    // 1e-9 days is less than a tenth of a millisecond, so the reminder is about 14.9999986 minutes
    // ahead. Cutting to whole minutes would make it 14.
    reminder.ReminderTime = reminder.Start - 15.0 / 1440.0 + 1e-9;
    document = IcsDocument::create("b");
    document->write(reminder, zone, 0.0);
    EXPECT_NE(document->text().find("TRIGGER:-PT15M"), std::string::npos) << document->text();
    // 0.01 days is 14.4 minutes after the start. The same document is written again, so this also
    // changes a trigger that is already there.
    reminder.ReminderTime = reminder.Start + 0.01;
    document->write(reminder, zone, 0.0);
    EXPECT_NE(document->text().find("TRIGGER:PT0S"), std::string::npos) << document->text();

    // Free is written as busy.
    std::string why;
    // The event is parsed from text, because TRANSP has to come from another writer: the store
    // itself writes free time as busy.
    document = IcsDocument::parse("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:c\r\nTRANSP:TRANSPARENT\r\n"
                                  "DTSTART:20260105T100000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
        &why);
    ASSERT_TRUE(document) << why;
    OL_CAL_ITEM free;
    document->read(free, zone);
    EXPECT_EQ(free.BusyStatus, 0);
    document->write(free, zone, 0.0);
    OL_CAL_ITEM back;
    document->read(back, zone);
    // The item still said free when it was written; it is the event that now says busy. The
    // TRANSPARENT value has to go too, or the two properties would contradict each other.
    EXPECT_EQ(back.BusyStatus, 2);
    EXPECT_NE(document->text().find("X-MICROSOFT-CDO-BUSYSTATUS:BUSY"), std::string::npos) << document->text();
    EXPECT_EQ(document->text().find("TRANSPARENT"), std::string::npos);

    // A recurring item turned single loses its rule.
    OL_CAL_ITEM series = timed(u"s", at(2026, 1, 5, 10), at(2026, 1, 5, 11));
    // The document is still the one parsed above, so the rule is added to an existing event first
    // and then has to be taken out again.
    series.IsRecurring = 1;
    series.RecurrenceType = OL_CAL_ITEM::kDaily;
    document->write(series, zone, 0.0);
    EXPECT_NE(document->text().find("RRULE:FREQ=DAILY"), std::string::npos);
    // Only the flag is cleared. RecurrenceType keeps its value, and daily is 0 anyway, so
    // IsRecurring alone decides whether a rule is written.
    series.IsRecurring = 0;
    document->write(series, zone, 0.0);
    EXPECT_EQ(document->text().find("RRULE:FREQ=DAILY"), std::string::npos);
}

// A file of another writer: a rule the item cannot hold, an overridden
// occurrence, an attendee, a to-do and X- properties all stay as they were
// when the summary changes.
TEST(PimIcsEvent, WhatTheItemDoesNotHoldStays)
{
    // The rule asks for the first Monday or Tuesday of each month, which the item's single pattern
    // does not hold. The second event overrides one occurrence and shares the UID.
    const std::string file = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n"
                             "BEGIN:VEVENT\r\nUID:x1\r\nSUMMARY:Standup\r\n"
                             "DTSTART:20260302T090000Z\r\nDTEND:20260302T091500Z\r\n"
                             "RRULE:FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=1\r\n"
                             "ATTENDEE;CN=Ann:mailto:ann@example.org\r\nX-FOO;X-P=1:bar\r\nEND:VEVENT\r\n"
                             "BEGIN:VEVENT\r\nUID:x1\r\nRECURRENCE-ID:20260401T090000Z\r\nSUMMARY:Moved standup\r\n"
                             "DTSTART:20260401T100000Z\r\nDTEND:20260401T101500Z\r\nEND:VEVENT\r\n"
                             "BEGIN:VTODO\r\nUID:t1\r\nSUMMARY:Task\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    const CalZone zone("UTC");
    std::string why;
    auto document = IcsDocument::parse(file, &why);
    ASSERT_TRUE(document) << why;
    OL_CAL_ITEM item;
    document->read(item, zone);
    EXPECT_EQ(item.Subject, u"Standup");
    EXPECT_EQ(item.IsRecurring, 1);
    // The item is still marked as recurring, so the sync does not take it for a single event; the
    // type tells that the pattern itself is not known.
    EXPECT_EQ(item.RecurrenceType, 4); // a rule the item cannot hold
    item.Subject = u"Daily standup";
    document->write(item, zone, 0.0);
    const std::string text = document->text();
    // The list holds the new summary beside the override's old one, which shows that the write
    // went to the event without RECURRENCE-ID only. The start must also keep its UTC form.
    for (const char* kept : {"RRULE:FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=1", "ATTENDEE;CN=Ann:mailto:ann@example.org",
             "X-FOO;X-P=1:bar", "RECURRENCE-ID:20260401T090000Z", "SUMMARY:Moved standup", "BEGIN:VTODO",
             "SUMMARY:Daily standup", "DTSTART:20260302T090000Z"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " in\n" << text;
}

// Another program changed the plain property alone, so the exact copy kept
// beside it no longer counts. Written out, the copy lost its control
// characters, which made it match again: the next read changed the text (the
// sync would see a change nobody made). A stale copy goes at the write.
TEST(PimIcsEvent, AStaleExactCopyGoesAtTheWrite)
{
    // Each of the three copies disagrees with its plain property: two contain a form feed that the
    // plain text lacks, and the third holds a different summary.
    const std::string file = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n"
                             "BEGIN:VEVENT\r\nUID:x1\r\nSUMMARY:Standup\r\n"
                             "DTSTART:20260302T090000Z\r\nDTEND:20260302T091500Z\r\n"
                             "CATEGORIES:a,b\r\nX-VERDIGO-CATEGORIES:a\\\\,\fb\r\n"
                             "LOCATION:Room 1\r\nX-VERDIGO-LOCATION:Room\f 1\r\n"
                             "X-VERDIGO-SUMMARY:Old standup\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const CalZone zone("UTC");
    std::string why;
    auto document = IcsDocument::parse(file, &why);
    ASSERT_TRUE(document) << why;
    OL_CAL_ITEM item;
    document->read(item, zone);
    // The two names in the file are joined with a comma and a space. The values of the plain
    // properties win over all three copies.
    EXPECT_EQ(item.Categories, u"a, b");
    EXPECT_EQ(item.Location, u"Room 1");
    EXPECT_EQ(item.Subject, u"Standup");
    document->write(item, zone, 0.0);
    const std::string text = document->text();
    // The item was written back as it was read, so the copies went because they were stale and not
    // because a value had changed.
    EXPECT_EQ(text.find("X-VERDIGO-"), std::string::npos) << text;
    auto again = IcsDocument::parse(text, &why);
    ASSERT_TRUE(again) << why;
    OL_CAL_ITEM back;
    again->read(back, zone);
    expectSameChecksumFields(item, back, "read again");

    // A copy that still counts stays.
    item.Subject = u"Standup  ";
    document->write(item, zone, 0.0);
    auto edited = IcsDocument::parse(document->text(), &why);
    ASSERT_TRUE(edited) << why;
    // The document was parsed from text and is written with the same item. Clearing stale copies
    // must leave this one alone, because it still matches its plain property.
    edited->write(item, zone, 0.0);
    EXPECT_NE(edited->text().find("X-VERDIGO-SUMMARY"), std::string::npos) << edited->text();
    OL_CAL_ITEM read;
    edited->read(read, zone);
    EXPECT_EQ(read.Subject, u"Standup  ");
}

// An end given in a zone other than the user's is read in the user's zone,
// as the start is, whether the file carries the zone or names a known one:
// the event keeps its length instead of moving its end by the zones' offset.
TEST(PimIcsEvent, AnEndInAnotherZoneIsReadAsTheStartIs)
{
    // A zone with a fixed offset of nine hours, defined in the file under a name of its own, so
    // its offset can come from the file alone.
    const std::string farZone = "BEGIN:VTIMEZONE\r\nTZID:Far\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                                "TZOFFSETFROM:+0900\r\nTZOFFSETTO:+0900\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    struct Case
    {
        const char* label;
        std::string zones;
        std::string start;
        std::string end;
        double startAt; // in Berlin, winter
        double endAt;
    };
    // All events last one hour, and only the zone differs. In winter 09:00 in New York is 14:00
    // UTC and 15:00 in Berlin; 09:00 at +0900 is midnight UTC and 01:00 in Berlin.
    const Case cases[] = {
        {"a known zone", "", "DTSTART;TZID=America/New_York:20261220T090000",
            "DTEND;TZID=America/New_York:20261220T100000", at(2026, 12, 20, 15), at(2026, 12, 20, 16)},
        {"a zone of the file", farZone, "DTSTART;TZID=Far:20261220T090000", "DTEND;TZID=Far:20261220T100000",
            at(2026, 12, 20, 1), at(2026, 12, 20, 2)},
        {"UTC", "", "DTSTART:20261220T090000Z", "DTEND:20261220T100000Z", at(2026, 12, 20, 10), at(2026, 12, 20, 11)},
        {"the user's zone", "", "DTSTART;TZID=Europe/Berlin:20261220T090000",
            "DTEND;TZID=Europe/Berlin:20261220T100000", at(2026, 12, 20, 9), at(2026, 12, 20, 10)},
    };
    for (const auto& c : cases) {
        const std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + c.zones
            + "BEGIN:VEVENT\r\nUID:z\r\nDTSTAMP:20261201T000000Z\r\n" + c.start + "\r\n" + c.end
            + "\r\nSUMMARY:Call\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        std::string why;
        const auto document = IcsDocument::parse(text, &why);
        ASSERT_TRUE(document) << c.label << ": " << why;
        OL_CAL_ITEM item;
        // The zone passed to read is the user's. It stays Berlin for all cases, whatever zone the
        // event names.
        document->read(item, CalZone("Europe/Berlin"));
        EXPECT_EQ(item.Start, c.startAt) << c.label;
        EXPECT_EQ(item.End, c.endAt) << c.label;
        // The duration is in minutes. An end left in the event's own zone would make it wrong by
        // the offset between the zones, even if the start were right.
        EXPECT_EQ(item.Duration, 60) << c.label;
    }
}

// Pairs each kind of damaged text with a piece of the message it must produce, then checks a file
// that parses although its values make no sense.
TEST(PimIcsEvent, DamagedFilesSayWhy)
{
    // One byte over the limit, the smallest size that is refused.
    const std::string big(IcsDocument::kMaxFileBytes + 1, 'x');
    // Within the size cap, but so deep that writing it would take a stack
    // frame per level.
    std::string deep = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20260101T100000Z\r\n";
    // The begin and end lines take 26 bytes a level, so 100,000 levels come to about 2.6 million
    // bytes, below the limit of 4 MiB.
    for (int i = 0; i < 100'000; ++i)
        deep += "BEGIN:VALARM\r\n";
    for (int i = 0; i < 100'000; ++i)
        deep += "END:VALARM\r\n";
    deep += "END:VEVENT\r\nEND:VCALENDAR\r\n";
    // If the text grew past the limit, it would be refused for its size and the depth check would
    // no longer be tested.
    ASSERT_LT(deep.size(), IcsDocument::kMaxFileBytes);
    // The NUL case gives its length of 16, because a string made from the bare literal would end
    // before the NUL. An event that has only a RECURRENCE-ID counts as no event, and an offset of
    // +2400 is refused as a whole day.
    const std::pair<std::string, const char*> cases[] = {
        {"", "no iCalendar"},
        {"hello", "no iCalendar"},
        {"BEGIN:VCARD\r\nFN:x\r\nEND:VCARD\r\n", "VCALENDAR"},
        {"BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nEND:VTODO\r\nEND:VCALENDAR\r\n", "no event"},
        {"BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nRECURRENCE-ID:20260101T000000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
            "no event"},
        {std::string("BEGIN:VCALENDAR\0", 16), "NUL"},
        {big, "too large"},
        {"BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Far\r\nBEGIN:STANDARD\r\nDTSTART:20251026T020000\r\n"
         "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+2400\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\nBEGIN:VEVENT\r\n"
         "DTSTART;TZID=Far:20260310T100000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
            "offset of a day"},
        {deep, "nested too deep"},
    };
    for (const auto& [text, reason] : cases) {
        std::string why;
        EXPECT_FALSE(IcsDocument::parse(text, &why)) << text.substr(0, 40);
        // Only a part of the message is compared, so the wording around it can change.
        EXPECT_NE(why.find(reason), std::string::npos) << why;
    }
    // Damaged values read as no value, never as garbage.
    std::string why;
    auto document
        = IcsDocument::parse("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:x\r\nDTSTART:2026AB01T\r\n"
                             "DTEND:99999999T999999\r\nRRULE:FREQ=BOGUS;INTERVAL=-4\r\n"
                             "BEGIN:VALARM\r\nTRIGGER:nonsense\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
            &why);
    // Bad values inside a well-formed event do not make the file unreadable.
    ASSERT_TRUE(document) << why;
    OL_CAL_ITEM item;
    document->read(item, CalZone("UTC"));
    EXPECT_EQ(item.Subject, u"x");
    // A start that cannot be read leaves the field at its default of 0.0, and the unknown
    // frequency leaves the item single.
    EXPECT_EQ(item.Start, 0.0);
    EXPECT_EQ(item.IsRecurring, 0);
}

// ---- files of other tools

std::string slurp(const fs::path& file)
{
    // Binary mode hands the bytes to the parser unchanged. A file that cannot be opened gives an
    // empty string, which suits the failure messages that print an error log.
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a tool with its home, data and configuration folders under the test's folder, so neither
// the user's own calendars nor their settings play a part. The time zone is fixed so that results
// do not depend on the machine. Returns -1 when the child does not start or has no exit status.
int run(const std::vector<std::string>& args, const fs::path& home)
{
    verdigo::test::ChildOptions options;
    options.environment = {{"HOME", home.string()}, {"XDG_DATA_HOME", (home / "data").string()},
        {"XDG_CONFIG_HOME", (home / "config").string()}, {"TZ", "Europe/Berlin"}};
    options.errorLog = home / "stderr.txt";
    verdigo::test::ChildProcess child(args, options);
    if (!child.started())
        return -1;
    while (!child.readLine().empty()) { }
    const auto status = child.wait();
    return status ? *status : -1;
}

// Reads a folder that is expected to hold one file. With several, later files would write over the
// fields of earlier ones; an empty folder gives the default item, which then fails the comparison.
OL_CAL_ITEM readOnly(const fs::path& folder, const CalZone& zone)
{
    OL_CAL_ITEM item;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string why;
        auto document = IcsDocument::parse(slurp(entry.path()), &why);
        EXPECT_TRUE(document) << why;
        if (document)
            document->read(item, zone);
    }
    return item;
}

// Lets khal create events from its command line and compares what is read from its files with
// items set up by hand.
TEST(PimIcsEvent, ReadsWhatKhalWrites)
{
    ASSERT_TRUE(fs::exists("/usr/bin/khal")) << "khal is installed by scripts/install-deps";
    const fs::path home = freshFolder("khal");
    struct Case
    {
        std::vector<std::string> args;
        OL_CAL_ITEM expected;
    };
    std::vector<Case> cases;
    {
        OL_CAL_ITEM e = timed(u"Team meeting", at(2026, 3, 10, 10), at(2026, 3, 10, 11));
        e.Body = u"Line one";
        e.Location = u"Room 4";
        e.IsRecurring = 1;
        e.RecurrenceType = OL_CAL_ITEM::kWeekly;
        e.NoEndDate = 0;
        e.PatternEndDate = at(2026, 6, 30);
        e.ReminderSet = 1;
        // 15 * 60 / 86400 is fifteen minutes as a part of a day. The comparison is on the exact
        // double, so the value is built from whole seconds.
        e.ReminderTime = e.Start - 15 * 60 / 86400.0;
        // In khal's arguments the double colon separates the summary from the description; -l
        // gives the location, -r and -u the repetition and its last date, and -m the alarm.
        cases.push_back({{"2026-03-10", "10:00", "11:00", "Team meeting", "::", "Line one", "-l", "Room 4", "-r",
                             "weekly", "-u", "2026-06-30", "-m", "15m"},
            e});
    }
    {
        OL_CAL_ITEM e;
        e.Subject = u"Holiday";
        e.AllDayEvent = 1;
        e.Start = at(2026, 4, 1);
        e.End = at(2026, 4, 3);
        // khal takes the last day of the event, 2 April, while the item's End is the midnight
        // after it, 3 April.
        cases.push_back({{"2026-04-01", "2026-04-02", "Holiday"}, e});
    }
    {
        OL_CAL_ITEM e = timed(u"Yearly", at(2026, 7, 14, 20), at(2026, 7, 14, 22));
        e.IsRecurring = 1;
        e.RecurrenceType = OL_CAL_ITEM::kYearly;
        e.Interval = 12;
        cases.push_back({{"2026-07-14", "20:00", "22:00", "Yearly", "-r", "yearly"}, e});
    }
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets a folder of its own, because the reader expects a single file in it.
        const fs::path folder = home / ("cal" + std::to_string(n++));
        fs::create_directories(folder);
        // The date and time formats must fit the arguments above, or khal could not read them.
        // Both zones are Berlin, the same zone the files are read with below.
        std::ofstream(home / "config.txt") << "[calendars]\n[[home]]\npath = " << folder.string()
                                           << "\ntype = calendar\n[locale]\ntimeformat = %H:%M\n"
                                              "dateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                                              "datetimeformat = %Y-%m-%d %H:%M\n"
                                              "longdatetimeformat = %Y-%m-%d %H:%M\n"
                                              "default_timezone = Europe/Berlin\nlocal_timezone = Europe/Berlin\n"
                                              "[default]\ndefault_calendar = home\n";
        std::vector<std::string> args = {"/usr/bin/khal", "-c", (home / "config.txt").string(), "new"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(run(args, home), 0) << slurp(home / "stderr.txt");
        const OL_CAL_ITEM got = readOnly(folder, CalZone("Europe/Berlin"));
        const std::string label = compat::utf16ToUtf8(c.expected.Subject);
        expectSameChecksumFields(c.expected, got, label);
        // The all-day flag and the interval do not enter the checksum, so they are compared
        // separately.
        EXPECT_EQ(got.AllDayEvent, c.expected.AllDayEvent) << label;
        EXPECT_EQ(got.Interval, c.expected.Interval) << label;
    }
}

// Generates a file with a short Python script and checks the fields one by one, among them some
// that the khal cases leave out, such as priority, class, categories and a count.
TEST(PimIcsEvent, ReadsWhatPythonIcalendarWrites)
{
    // Python's icalendar library (installed with khal): another serializer,
    // UTC times, folded long lines and its own escaping.
    const fs::path home = freshFolder("pyical");
    // Backslashes are doubled where Python has to see the escape itself, as in the line break and
    // the accented letter. The repeated description is 152 characters before the break, long
    // enough to be folded over several lines in the file.
    const std::string script = "import sys, datetime\n"
                               "from icalendar import Calendar, Event, Alarm, vRecur\n"
                               "c = Calendar(); c.add('prodid', '-//py//EN'); c.add('version', '2.0')\n"
                               "e = Event(); e.add('uid', 'p1')\n"
                               "e.add('summary', 'Lunch; with, friends')\n"
                               "e.add('description', 'a long description ' * 8 + '\\nsecond line')\n"
                               "e.add('location', 'Caf\\u00e9')\n"
                               "e.add('dtstart', datetime.datetime(2026, 8, 3, 10, 0, tzinfo=datetime.timezone.utc))\n"
                               "e.add('dtend', datetime.datetime(2026, 8, 3, 11, 30, tzinfo=datetime.timezone.utc))\n"
                               "e.add('priority', 1)\n"
                               "e.add('class', 'PRIVATE')\n"
                               "e.add('categories', ['Food', 'Friends'])\n"
                               "e.add('rrule', {'freq': 'monthly', 'bymonthday': 3, 'count': 4})\n"
                               "a = Alarm(); a.add('action', 'DISPLAY'); a.add('description', 'x')\n"
                               "a.add('trigger', datetime.timedelta(minutes=-30)); e.add_component(a)\n"
                               "c.add_component(e)\n"
                               "open(sys.argv[1], 'wb').write(c.to_ical())\n";
    std::ofstream(home / "write.py") << script;
    const fs::path folder = home / "cal";
    fs::create_directories(folder);
    ASSERT_EQ(run({"/usr/bin/python3", (home / "write.py").string(), (folder / "p1.ics").string()}, home), 0)
        << slurp(home / "stderr.txt");
    const OL_CAL_ITEM got = readOnly(folder, CalZone("Europe/Berlin"));
    std::u16string body;
    // Builds the same text as the script does, including the blank before the line break, which
    // unfolding must not lose.
    for (int i = 0; i < 8; ++i)
        body += u"a long description ";
    body += u"\nsecond line";
    EXPECT_EQ(got.Subject, u"Lunch; with, friends");
    EXPECT_EQ(got.Body, body);
    EXPECT_EQ(got.Location, u"Caf\u00e9");
    EXPECT_EQ(got.Categories, u"Food, Friends");
    EXPECT_EQ(got.Start, at(2026, 8, 3, 12)); // 10:00 UTC is noon in Berlin's summer
    EXPECT_EQ(got.End, at(2026, 8, 3, 13, 30));
    // Priority 1 is the highest in iCalendar and reads as high importance; the class PRIVATE reads
    // as sensitivity 2.
    EXPECT_EQ(got.Importance, 2);
    EXPECT_EQ(got.Sensitivity, 2);
    EXPECT_EQ(got.ReminderSet, 1);
    // The trigger is relative to the start, so the reminder is 30 minutes before the start in
    // local time, at 11:30.
    EXPECT_EQ(got.ReminderTime, got.Start - 30 * 60 / 86400.0);
    EXPECT_EQ(got.IsRecurring, 1);
    EXPECT_EQ(got.RecurrenceType, OL_CAL_ITEM::kMonthly);
    EXPECT_EQ(got.DayOfMonth, 3);
    EXPECT_EQ(got.NoEndDate, 0);
    EXPECT_EQ(got.Occurrences, 4);
    // The file gives a count and no end date. Four monthly occurrences from 3 August fall on the
    // 3rd of August, September, October and November, and the last one becomes the pattern's end.
    EXPECT_EQ(got.PatternEndDate, at(2026, 11, 3));
}

} // namespace
