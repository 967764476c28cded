// What the sync dialog's report shows of a row, cell by cell, and the order
// of two rows when the user sorts by a column: by text where the column has
// text (code unit by code unit; the check column sorts by the PC start, else
// the phone start), else by the check state or the picture. Pure functions.
#pragma once

#include "sync/Datemesh/CalCompare.h"

#include <string>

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

// The cell's text; remarks come from the caller (empty here).
std::u16string CellText(const CAL_SYNC_ROW& row, int column);

// Negative, 0 or positive. The remark column sorts by the remark's text as
// shown, which only the caller knows; without it remarks compare equal.
using RemarkTextFn = std::u16string (*)(Remark);
int CompareRows(const CAL_SYNC_ROW& a, const CAL_SYNC_ROW& b, int column, RemarkTextFn remarkText = nullptr);

} // namespace datemesh
