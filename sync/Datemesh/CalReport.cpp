/*
 * Turns one sync row into what the report shows: a remark with its colour, a picture and a text
 * for each cell, and the order of two rows. The action and check state choose the remark and the
 * direction picture, while the presence of the PC item and the phone event decides which cells are
 * filled. Phone dates go through PhoneDateText, which applies the display that PhoneDatesShownFor
 * derives from the model and the time zone. CompareRows sorts by those same cell texts, or by the
 * direction picture.
 */
#include "sync/Datemesh/CalReport.h"

#include "sync/Datemesh/CalApply.h"
#include "sync/Datemesh/CalConvert.h"

#include <cmath>
#include <cstdlib>

namespace datemesh {

// Identical is decided before the check state, so an unchecked identical row keeps that remark.
// For the two writing directions the source side decides: SYNC_TO_HANDSET without a PC item has
// nothing to write, so it means deleting the phone's event.
Remark RemarkOf(const CAL_SYNC_ROW& row)
{
    switch (row.action) {
    case SYNC_IDENTICAL:
        return Remark::Identical;
    case SYNC_TO_HANDSET:
        if (!row.selected)
            return Remark::NotSelected;
        return row.item != nullptr ? Remark::WriteToHandset : Remark::DeleteInHandset;
    case SYNC_TO_OUTLOOK:
        if (!row.selected)
            return Remark::NotSelected;
        return row.event != nullptr ? Remark::WriteToOutlook : Remark::DeleteInOutlook;
    default:
        return Remark::Conflict;
    }
}

// The check state comes first here, unlike in RemarkOf: an unchecked identical row has the remark
// Identical but colour 2. Both deletions share colour 6 with Conflict.
int RemarkColour(const CAL_SYNC_ROW& row)
{
    if (!row.selected)
        return 2;
    switch (RemarkOf(row)) {
    case Remark::Identical:
        return 1;
    case Remark::WriteToHandset:
        return 5;
    case Remark::WriteToOutlook:
        return 4;
    default:
        return 6;
    }
}

int DirectionImage(const CAL_SYNC_ROW& row)
{
    static constexpr int kSelected[] = {11, 8, 7, 4};
    // An action outside 1 to 4 takes the last picture. Action 2 gives index 1, so 8 when selected
    // and 8 + 16 = 24 when not.
    const int index = row.action >= 1 && row.action <= 4 ? row.action - 1 : 3;
    return kSelected[index] + (row.selected ? 0 : 16);
}

namespace {

// The zone's offset from UTC at a local time, in seconds.
long long utcOffset(const compat::pim::CalZone& zone, const compat::pim::CivilTime& local)
{
    const double utc = compat::pim::oleFromCivil(zone.toUtc(local));
    // OLE dates count days, so the difference times 86400 is in seconds. Rounding removes the
    // floating-point error: 1/24 of a day becomes exactly 3600.
    return std::llround((compat::pim::oleFromCivil(local) - utc) * 86400.0);
}

} // namespace

PhoneDateDisplay PhoneDatesShownFor(std::u16string_view model, const compat::pim::CalZone& zone, int year)
{
    if (model != kShiftedDatesModel)
        return {};
    // January and July lie on opposite sides of the clock change in either hemisphere, and the
    // absolute difference makes their order irrelevant: offsets of 3600 and 7200 give a shift of
    // 3600.
    const long long winter = utcOffset(zone, compat::pim::CivilTime{year, 1, 15, 12, 0, 0});
    const long long summer = utcOffset(zone, compat::pim::CivilTime{year, 7, 15, 12, 0, 0});
    if (winter == summer)
        return {};
    return PhoneDateDisplay{&zone, static_cast<int>(std::llabs(summer - winter))};
}

std::u16string PhoneDateText(const ME_CAL_DATE& date, const PhoneDateDisplay& display)
{
    if (date.IsValid() == 0)
        return {};
    if (display.zone == nullptr)
        return StartText(date);
    compat::pim::CivilTime local{};
    if (!compat::pim::civilFromOle(OleFromCalDate(date), local))
        return {};
    // The shift is added in UTC and the sum converted back, so the zone's rules are applied to the
    // moved moment and not to the stored one.
    const double utc = compat::pim::oleFromCivil(display.zone->toUtc(local)) + display.shiftSeconds / 86400.0;
    compat::pim::CivilTime shifted{};
    if (!compat::pim::civilFromOle(utc, shifted))
        return {};
    return StartText(compat::pim::oleFromCivil(display.zone->fromUtc(shifted)));
}

int CellPicture(const CAL_SYNC_ROW& row, int column)
{
    constexpr int kRepeating = 15;
    constexpr int kSingle = 31;
    switch (column) {
    case kColSync:
        return row.selected ? 6 : 5;
    case kColDirection:
        return DirectionImage(row);
    case kColPcStart:
        if (row.item == nullptr)
            return -1;
        return row.item->IsRecurring != 0 ? kRepeating : kSingle;
    case kColPhoneStart:
        if (row.event == nullptr)
            return -1;
        return row.event->m_dwRepeat != CCalendarInfoRaw::kRepeatNone ? kRepeating : kSingle;
    default:
        return -1;
    }
}

std::u16string CellText(const CAL_SYNC_ROW& row, int column, const PhoneDateDisplay& phoneDates)
{
    switch (column) {
    case kColPcSubject:
        return row.item != nullptr ? row.item->Subject : std::u16string();
    case kColPcStart:
        return row.item != nullptr ? StartText(row.item->Start) : std::u16string();
    case kColPcAlarm:
        return row.item != nullptr && row.item->ReminderSet != 0 ? StartText(row.item->ReminderTime) : std::u16string();
    case kColPhoneSubject:
        return row.event != nullptr ? TextOfField(row.event->m_szSubject, CCalendarInfoRaw::kLongTextUnits)
                                    : std::u16string();
    case kColPhoneStart:
        return row.event != nullptr ? PhoneDateText(row.event->m_Start, phoneDates) : std::u16string();
    case kColPhoneAlarm:
        return row.event != nullptr ? PhoneDateText(row.event->m_Alarm, phoneDates) : std::u16string();
    case kColHandle:
        return row.event != nullptr ? [&] {
            // Decimal digits are ASCII, so widening them one by one gives valid UTF-16.
            const std::string digits = std::to_string(row.event->GetHandle());
            return std::u16string(digits.begin(), digits.end());
        }()
                                    : std::u16string();
    default:
        return {};
    }
}

int CompareRows(const CAL_SYNC_ROW& a, const CAL_SYNC_ROW& b, int column, RemarkTextFn remarkText,
    const PhoneDateDisplay& phoneDates)
{
    const bool substituted = column == kColSync;
    const int textColumn = substituted ? kColPcStart : column;
    if (textColumn != kColDirection) {
        const bool remark = textColumn == kColRemark;
        std::u16string ta = remark ? (remarkText != nullptr ? remarkText(RemarkOf(a)) : std::u16string())
                                   : CellText(a, textColumn, phoneDates);
        std::u16string tb = remark ? (remarkText != nullptr ? remarkText(RemarkOf(b)) : std::u16string())
                                   : CellText(b, textColumn, phoneDates);
        if (substituted) {
            if (ta.empty())
                ta = CellText(a, kColPhoneStart, phoneDates);
            if (tb.empty())
                tb = CellText(b, kColPhoneStart, phoneDates);
        }
        // Handles are compared as text too, so 10 sorts before 9.
        return ta.compare(tb) < 0 ? -1 : (ta == tb ? 0 : 1);
    }
    const int ia = DirectionImage(a);
    const int ib = DirectionImage(b);
    return ia < ib ? -1 : (ia == ib ? 0 : 1);
}

} // namespace datemesh
