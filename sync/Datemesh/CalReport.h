// What the sync dialog's report shows of a row, cell by cell, and the order
// of two rows when the user sorts by a column: by text where the column has
// text (code unit by code unit; the check column sorts by the PC start, else
// the phone start), else by the check state or the picture. Pure functions.
#pragma once

#include "sync/Datemesh/CalCompare.h"

#include <string>
#include <string_view>

namespace datemesh {

enum ReportColumn {
    kColSync = 0,
    kColPcSubject = 1,
    kColPcStart = 2,
    kColPcAlarm = 3,
    kColDirection = 4,
    kColPhoneSubject = 5,
    kColPhoneStart = 6,
    kColPhoneAlarm = 7,
    kColRemark = 8,
    kColHandle = 9, // replace-only mode
};

// The remark's string id is the caller's: the kind of remark and its colour
// index (1 grey, 2 light, 4 green, 5 blue, 6 red).
enum class Remark {
    Identical,
    WriteToHandset,
    DeleteInHandset,
    WriteToOutlook,
    DeleteInOutlook,
    NotSelected,
    Conflict
};
Remark RemarkOf(const CAL_SYNC_ROW& row);
int RemarkColour(const CAL_SYNC_ROW& row);

// The picture of the direction column: 11, 8, 7, 4 selected and 27, 24, 23,
// 20 not selected for actions 1 to 4.
int DirectionImage(const CAL_SYNC_ROW& row);

// How the phone's dates are shown: as stored, or, for a model that keeps
// them off by the daylight saving shift, moved by the PC zone's shift
// whenever that zone keeps daylight saving at all.
struct PhoneDateDisplay
{
    const compat::pim::CalZone* zone = nullptr; // null: as stored
    int shiftSeconds = 0;
};
inline constexpr std::u16string_view kShiftedDatesModel = u"SIEMENS_CX70V";
// zone must outlive the result; year: the year whose winter and summer
// tell whether the zone keeps daylight saving.
PhoneDateDisplay PhoneDatesShownFor(std::u16string_view model, const compat::pim::CalZone& zone, int year);
std::u16string PhoneDateText(const ME_CAL_DATE& date, const PhoneDateDisplay& display);

// The picture of a cell, -1 for none: the check box (6 selected, 5 not),
// the direction, and beside each start 15 for a repeating event, 31 else.
int CellPicture(const CAL_SYNC_ROW& row, int column);

// The cell's text; remarks come from the caller (empty here).
std::u16string CellText(const CAL_SYNC_ROW& row, int column, const PhoneDateDisplay& phoneDates = {});

// Negative, 0 or positive. The remark column sorts by the remark's text as
// shown, which only the caller knows; without it remarks compare equal.
using RemarkTextFn = std::u16string (*)(Remark);
int CompareRows(const CAL_SYNC_ROW& a, const CAL_SYNC_ROW& b, int column, RemarkTextFn remarkText = nullptr,
    const PhoneDateDisplay& phoneDates = {});

} // namespace datemesh
