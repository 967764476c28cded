// The busy bar's arithmetic, apart from any drawing: where the frame and bar
// go next to a "Loading..." item, and how much of the bar a load's progress
// fills. Pure functions; any thread.
#pragma once

#include "dossola_export.h"

#include <cstdint>

namespace dossola {

struct BusyRect
{
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const BusyRect&) const = default;
};

inline constexpr int kBusyFrameWidth = 56;
inline constexpr int kBusyBarWidth = 50; // the frame less 3 pixels each side

struct BusyBarPlace
{
    BusyRect frame;
    BusyRect bar; // empty: right == left
};

// Frame and empty bar for an item whose text lies in textRect: 3 pixels
// after the text, 16 pixels high or the item's height when lower.
DOSSOLA_EXPORT BusyBarPlace BusyBarPlaceFor(const BusyRect& textRect);

// The bar's filled width, 0..50. A known total (>= 1) fills done/total of
// it; an unknown total grows towards the full width without reaching it,
// however many items have been done.
DOSSOLA_EXPORT int BusyBarWidth(std::int64_t total, std::int64_t done);

} // namespace dossola
