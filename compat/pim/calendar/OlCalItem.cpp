/*
 * Reduces one calendar item to a 32-bit checksum by adding its text units and scaled dates with
 * wrap-around and then xoring in a word of shifted flags.
 */
#include "compat/pim/calendar/OlCalItem.h"

#include <cstdint>

namespace {

std::uint32_t unitSum(const std::u16string& text)
{
    std::uint32_t sum = 0;
    for (const char16_t unit : text)
        sum += unit;
    return sum;
}

// trunc toward zero, low 32 bits kept; out-of-range values wrap as the
// 64-bit integer would.
std::uint32_t scaled(double date, double factor)
{
    const double value = date * factor;
    // NaN fails both comparisons, so it gives 0 here instead of reaching the integer cast, which
    // is undefined for values out of range.
    if (!(value > -9.2e18 && value < 9.2e18))
        return 0;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(value));
}

} // namespace

unsigned int ComputeItemChecksum(const OL_CAL_ITEM& item)
{
    std::uint32_t sum = unitSum(item.Subject) + unitSum(item.Location) + unitSum(item.Categories) + unitSum(item.Body);
    if (item.IsRecurring != 0)
        sum += static_cast<std::uint32_t>(item.RecurrenceType);
    if (item.ReminderSet != 0)
        sum += scaled(item.ReminderTime, 10000.0);
    sum += scaled(item.Start, 10000.0);
    // Subtracting the negated product adds the end date: trunc(-x) equals -trunc(x).
    sum -= scaled(item.End, -10000.0);
    if (item.NoEndDate == 0)
        sum += scaled(item.PatternEndDate, 10000.0);
    // The shifts add up so that Importance starts at bit 8, nPhoneAttr at 10, ReminderSet at 12,
    // bOccurrence at 13, bException at 14 and IsRecurring at 15. A default item, with Importance
    // 1, gives 256.
    std::uint32_t mix = static_cast<std::uint32_t>(item.IsRecurring) * 2;
    mix ^= static_cast<std::uint32_t>(item.bException);
    mix <<= 1;
    mix ^= static_cast<std::uint32_t>(item.bOccurrence);
    mix <<= 1;
    mix ^= static_cast<std::uint32_t>(item.ReminderSet);
    mix <<= 2;
    mix ^= static_cast<std::uint32_t>(item.nPhoneAttr);
    mix <<= 2;
    mix ^= static_cast<std::uint32_t>(item.Importance);
    mix <<= 8;
    return sum ^ mix;
}
