#include "modules/Dossola/pc/BusyBar.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dossola {

BusyBarPlace BusyBarPlaceFor(const BusyRect& textRect)
{
    BusyRect frame = textRect;
    const int inset = std::max(0, (frame.bottom - frame.top - 16) / 2);
    frame.top += inset;
    frame.bottom -= inset;
    const int shift = frame.right - frame.left + 3;
    frame.left += shift;
    frame.right += shift;
    BusyRect bar{frame.left + 3, frame.top + 3, frame.left + 3, frame.bottom - 3};
    frame.right = frame.left + kBusyFrameWidth;
    return {frame, bar};
}

int BusyBarWidth(std::int64_t total, std::int64_t done)
{
    done = std::max<std::int64_t>(done, 0);
    if (total >= 1) {
        // Cut to the frame (a loader may report more than its total), and
        // split so that done * 50 is never formed: q * 50 + r * 50 / total.
        done = std::min(done, total);
        const std::int64_t whole = done / total, rest = done % total;
        const std::int64_t part = rest <= std::numeric_limits<std::int64_t>::max() / kBusyBarWidth
            ? rest * kBusyBarWidth / total
            : rest / (total / kBusyBarWidth + (total % kBusyBarWidth != 0));
        return int(std::clamp<std::int64_t>(whole * kBusyBarWidth + part, 0, kBusyBarWidth));
    }
    // 50 * (1 + 0.2d - 0.5 ln(e^(0.4d) + e^2 - 1)) rewritten so that no term
    // grows with d: ln(e^(0.4d) + c) = 0.4d + ln(1 + c e^(-0.4d)). The plain
    // form overflows e^(0.4d) from d = 1775 on and gives no number at all.
    const double c = std::exp(2.0) - 1.0;
    const double w = kBusyBarWidth * (1.0 - 0.5 * std::log1p(c * std::exp(-0.4 * double(done))));
    // Past a few thousand items the rest underflows to 0; the bar still stops short.
    return std::clamp(int(w), 0, kBusyBarWidth - 1);
}

} // namespace dossola
