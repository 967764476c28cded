/*
 * Works on plain numbers: clampSplitterLeft settles the bar's left edge, and the two place
 * functions set a pane's left and right edges from a bar rectangle, leaving top and bottom alone.
 */
#include "compat/trellis/SplitterLimits.h"

#include <algorithm>

namespace compat::trellis {

int clampSplitterLeft(int proposed, int barWidth, int clientWidth, int minLeft, int minRight)
{
    int left = std::min(proposed, clientWidth - barWidth - std::max(minRight, 0));
    // Applied after the right limit, so it wins: client 200, bar 4, minRight 100 and minLeft 120
    // give 96 at most, then 120.
    left = std::max(left, std::max(minLeft, 0));
    return std::max(left, 0);
}

RECT placeLeftPane(RECT pane, const RECT& bar, int offset, bool stretch)
{
    const LONG width = pane.right - pane.left;
    pane.right = bar.left - offset;
    // When the bar passes a stretched pane's left edge, the width ends at 0 instead of going
    // negative.
    pane.left = stretch ? std::min(pane.left, pane.right) : pane.right - width;
    return pane;
}

RECT placeRightPane(RECT pane, const RECT& bar, int offset, bool stretch)
{
    const LONG width = pane.right - pane.left;
    pane.left = bar.right + offset;
    pane.right = stretch ? std::max(pane.right, pane.left) : pane.left + width;
    return pane;
}

} // namespace compat::trellis
