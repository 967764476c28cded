// The report's cells and its sort order: the check column by the PC start,
// else the phone start; text columns by code unit; the direction column by
// its picture; the remark column by its text.
#include "sync/Datemesh/CalReport.h"

#include "compat/pim/calendar/CalZone.h"

#include "sync/Datemesh/tests/DatemeshTestHelp.h"

#include <gtest/gtest.h>

using datemesh::CAL_SYNC_ROW;
using datemesh_test::at;

namespace {

TEST(DatemeshReport, CellsAndSortOrder)
{
    OL_CAL_ITEM early;
    early.Subject = u"b";
    early.Start = at(2026, 12, 3, 9, 5);
    early.ReminderSet = 1;
    early.ReminderTime = at(2026, 12, 3, 8, 50);
    OL_CAL_ITEM late;
    late.Subject = u"a";
    late.Start = at(2026, 12, 20, 9);
    CCalendarInfo middle;
    middle.m_Start = ME_CAL_DATE(2026, 12, 10, 7, 0, 0);
    middle.SetHandle(42);
    std::copy_n(u"Z", 1, middle.m_szSubject);
    const CAL_SYNC_ROW rows[] = {
        {true, datemesh::SYNC_TO_HANDSET, &late, nullptr},
        {false, datemesh::SYNC_TO_OUTLOOK, nullptr, &middle},
        {true, datemesh::SYNC_CONFLICT, &early, &middle},
    };
    EXPECT_EQ(datemesh::CellText(rows[2], datemesh::kColPcStart), u"2026/12/03 09:05");
    EXPECT_EQ(datemesh::CellText(rows[2], datemesh::kColPcAlarm), u"2026/12/03 08:50");
    EXPECT_EQ(datemesh::CellText(rows[0], datemesh::kColPcAlarm), u"");
    EXPECT_EQ(datemesh::CellText(rows[1], datemesh::kColPhoneStart), u"2026/12/10 07:00");
    EXPECT_EQ(datemesh::CellText(rows[1], datemesh::kColHandle), u"42");
    EXPECT_EQ(datemesh::DirectionImage(rows[0]), 8);
    EXPECT_EQ(datemesh::DirectionImage(rows[1]), 23);
    EXPECT_EQ(datemesh::DirectionImage(rows[2]), 4);
    EXPECT_EQ(datemesh::RemarkOf(rows[1]), datemesh::Remark::NotSelected);
    EXPECT_EQ(datemesh::RemarkColour(rows[2]), 6);

    struct Case
    {
        int column;
        int a;
        int b;
        int expected;
    };
    const Case cases[] = {
        // Check column: PC start, the phone's where there is no item.
        {datemesh::kColSync, 2, 1, -1},
        {datemesh::kColSync, 1, 0, -1},
        {datemesh::kColSync, 0, 0, 0},
        // Subject text, code unit by code unit: "a" < "b"; an empty text first.
        {datemesh::kColPcSubject, 0, 2, -1},
        {datemesh::kColPcSubject, 1, 0, -1},
        {datemesh::kColPhoneSubject, 1, 2, 0},
        // The picture: conflict 4 < write 8 < not selected 23.
        {datemesh::kColDirection, 2, 0, -1},
        {datemesh::kColDirection, 1, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(datemesh::CompareRows(rows[c.a], rows[c.b], c.column), c.expected)
            << "column " << c.column << " rows " << c.a << "," << c.b;

    // The remark column by the text shown: "Conflict" < "Item not selected" <
    // "Write to handset", which is not the order of the kinds.
    const datemesh::RemarkTextFn shown = [](datemesh::Remark remark) -> std::u16string {
        switch (remark) {
        case datemesh::Remark::WriteToHandset:
            return u"Write to handset";
        case datemesh::Remark::NotSelected:
            return u"Item not selected";
        case datemesh::Remark::Conflict:
            return u"Conflict";
        default:
            return u"?";
        }
    };
    EXPECT_EQ(datemesh::CompareRows(rows[0], rows[1], datemesh::kColRemark, shown), 1);
    EXPECT_EQ(datemesh::CompareRows(rows[2], rows[1], datemesh::kColRemark, shown), -1);
    EXPECT_EQ(datemesh::CompareRows(rows[0], rows[2], datemesh::kColRemark, shown), 1);
    EXPECT_EQ(datemesh::CompareRows(rows[1], rows[1], datemesh::kColRemark, shown), 0);
}

// The pictures by cell: the check box, the direction, and beside each start
// whether the event repeats.
TEST(DatemeshReport, CellPictures)
{
    OL_CAL_ITEM series;
    series.IsRecurring = 1;
    OL_CAL_ITEM single;
    CCalendarInfo weekly;
    weekly.m_dwRepeat = CCalendarInfoRaw::kRepeatWeekly;
    CCalendarInfo once;
    once.m_dwRepeat = CCalendarInfoRaw::kRepeatNone;
    const CAL_SYNC_ROW chosen{true, datemesh::SYNC_IDENTICAL, &series, &once};
    const CAL_SYNC_ROW left{false, datemesh::SYNC_TO_OUTLOOK, &single, &weekly};
    const CAL_SYNC_ROW newOnPhone{true, datemesh::SYNC_TO_OUTLOOK, nullptr, &weekly};
    struct Case
    {
        const CAL_SYNC_ROW* row;
        int column;
        int picture;
    };
    const Case cases[] = {
        {&chosen, datemesh::kColSync, 6},
        {&left, datemesh::kColSync, 5},
        {&chosen, datemesh::kColDirection, 11},
        {&left, datemesh::kColDirection, 23},
        {&chosen, datemesh::kColPcStart, 15},
        {&left, datemesh::kColPcStart, 31},
        {&newOnPhone, datemesh::kColPcStart, -1},
        {&chosen, datemesh::kColPhoneStart, 31},
        {&left, datemesh::kColPhoneStart, 15},
        {&chosen, datemesh::kColPcSubject, -1},
        {&chosen, datemesh::kColRemark, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(datemesh::CellPicture(*c.row, c.column), c.picture) << "column " << c.column;
}

// One phone model keeps its dates an hour off: while the PC's zone keeps
// daylight saving they show moved by its shift, all year, through the
// zone's own change; elsewhere, and for every other model, as stored.
TEST(DatemeshReport, PhoneDatesOfTheShiftedModel)
{
    const compat::pim::CalZone berlin("Europe/Berlin");
    const compat::pim::CalZone shanghai("Asia/Shanghai");
    const compat::pim::CalZone utc("UTC");
    const auto shown = [](std::u16string_view model, const compat::pim::CalZone& zone, const ME_CAL_DATE& date) {
        CCalendarInfo event;
        event.m_Start = date;
        event.m_Alarm = date;
        const CAL_SYNC_ROW row{true, datemesh::SYNC_TO_OUTLOOK, nullptr, &event};
        const datemesh::PhoneDateDisplay display = datemesh::PhoneDatesShownFor(model, zone, 2026);
        const std::u16string start = datemesh::CellText(row, datemesh::kColPhoneStart, display);
        EXPECT_EQ(datemesh::CellText(row, datemesh::kColPhoneAlarm, display), start);
        return start;
    };
    struct Case
    {
        const char* name;
        std::u16string_view model;
        const compat::pim::CalZone* zone;
        ME_CAL_DATE date;
        std::u16string text;
    };
    const Case cases[] = {
        {"winter date, zone with summer time", u"SIEMENS_CX70V", &berlin, ME_CAL_DATE(2026, 12, 10, 7, 0, 0),
            u"2026/12/10 08:00"},
        {"summer date", u"SIEMENS_CX70V", &berlin, ME_CAL_DATE(2026, 7, 1, 23, 30, 0), u"2026/07/02 00:30"},
        {"the night the clocks go forward", u"SIEMENS_CX70V", &berlin, ME_CAL_DATE(2026, 3, 29, 1, 30, 0),
            u"2026/03/29 03:30"},
        {"zone without summer time", u"SIEMENS_CX70V", &shanghai, ME_CAL_DATE(2026, 7, 1, 7, 0, 0),
            u"2026/07/01 07:00"},
        {"UTC", u"SIEMENS_CX70V", &utc, ME_CAL_DATE(2026, 7, 1, 7, 0, 0), u"2026/07/01 07:00"},
        {"another model", u"AndroidME", &berlin, ME_CAL_DATE(2026, 7, 1, 7, 0, 0), u"2026/07/01 07:00"},
        {"invalid date", u"SIEMENS_CX70V", &berlin, ME_CAL_DATE(2026, 2, 30, 7, 0, 0), u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(c.model, *c.zone, c.date), c.text) << c.name;
    EXPECT_EQ(datemesh::PhoneDatesShownFor(u"SIEMENS_CX70V", berlin, 2026).shiftSeconds, 3600);
}

} // namespace
