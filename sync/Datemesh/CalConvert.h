// The conversion between a phone event and a PC calendar item, both ways,
// with the recurrence codes and rule texts of the phone and the item's
// recurrence pattern. The time zone (for UNTIL texts in UTC) is the caller's.
// Pure functions; any thread.
#pragma once

#include "compat/pim/calendar/CalZone.h"
#include "compat/pim/calendar/OlCalItem.h"
#include "datamodel/ME_CAL_DATE.h"

class CCalendarInfo;

namespace datemesh {

struct ConvertOptions
{
    // Events written to the PC get high importance.
    bool hiPriority = false;
};

// 0.0 for a text that is no date of the forms YYYYMMDD or YYYYMMDDTHHMMSSZ;
// the latter is UTC and becomes local time with the zone's daylight saving
// on that date.
double ParseUntilDate(const char16_t* text, const compat::pim::CalZone& zone);

// Days from start to end (inclusive) whose weekday bit is in mask, skipping
// (interval - 1) weeks after each Saturday.
int CountOccurrences(int interval, int mask, double start, double end);
int CountWeekdayOccurrences(const CCalendarInfo& event);

void ItemFromEvent(
    OL_CAL_ITEM& item, const CCalendarInfo& event, const ConvertOptions& options, const compat::pim::CalZone& zone);
void EventFromItem(CCalendarInfo& event, const OL_CAL_ITEM& item);

// The OLE date of a phone date and back; the date must be valid.
double OleFromCalDate(const ME_CAL_DATE& date);
ME_CAL_DATE CalDateFromOle(double date);

} // namespace datemesh
