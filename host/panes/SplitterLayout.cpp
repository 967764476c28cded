/*
 * Turns splitter positions into new positions and pane extents, without state of its own. A drag
 * or resize yields a position within the limits, an animation yields target positions, and
 * SplitterApplyStep records in the caller's SplitterOpen which panes a target leaves open.
 * SplitterPanes then needs that same SplitterOpen to lay out the panes.
 */
#include "host/panes/SplitterLayout.h"

#include <algorithm>

namespace keystone {

int SplitterDragPosition(int recorded, int travel, int extent, const SplitterLimits& limits)
{
    int pos = recorded + travel;
    if (pos < limits.minFirst)
        pos = limits.minFirst;
    else if (extent - pos - limits.thick < limits.minSecond)
        pos = extent - limits.minSecond - limits.thick;
    // Snapping follows the limits, so a minimum below 28 does not stop a pane closing. With thick
    // 3 and extent 300, 27 becomes 0, 269 stays and 270 becomes 300.
    if (pos < kSplitterSnap)
        pos = 0;
    else if (extent < limits.thick + pos + kSplitterSnap)
        pos = extent;
    return pos;
}

int SplitterScaledPosition(int pos, int oldExtent, int newExtent, bool fixedSecond, const SplitterLimits& limits)
{
    if (pos <= 0)
        return pos;
    if (fixedSecond)
        pos += newExtent - oldExtent;
    else if (oldExtent > 0 && oldExtent != newExtent)
        pos = static_cast<int>(static_cast<long long>(pos) * newExtent / oldExtent);
    if (newExtent - pos - limits.thick < limits.minSecond)
        pos = newExtent - limits.minSecond - limits.thick;
    // Applied last, so the first pane's minimum wins when the extent cannot hold both.
    if (pos < limits.minFirst)
        pos = limits.minFirst;
    return pos;
}

std::vector<int> SplitterAnimationSteps(int from, int to, int type)
{
    if (type > 10 || type < 1 || from < 0 || to < 0)
        return {};
    switch (type) {
    case 1:
        return {to};
    case 2:
        return {from + (to - from) * 8 / 10, to};
    default:
        // From 100 to 200 this gives 110, 190, 200; type 2 gives 180, 200.
        return {from + (to - from) / 10, from + (to - from) * 9 / 10, to};
    }
}

int SplitterApplyStep(int pos, int extent, SplitterOpen& open)
{
    if (pos > extent)
        pos = kSplitterFallback;
    if (pos == 0) {
        open.first = false;
    } else if (pos == extent) {
        open.second = false;
    } else {
        open.first = true;
        open.second = true;
    }
    return pos;
}

SplitterExtents SplitterPanes(int pos, int extent, int thick, const SplitterOpen& open)
{
    SplitterExtents out;
    if (open.first && open.second)
        out.first = std::clamp(pos, 0, extent);
    else if (open.first)
        out.first = extent;
    out.bar = open.first && open.second ? thick : 0;
    out.secondStart = std::min(extent, out.first + out.bar);
    out.second = open.second ? extent - out.secondStart : 0;
    return out;
}

int SplitterOpenTarget(int remembered, int extent, int pairHeight, int firstWants, const SplitterLimits& limits)
{
    const int most = pairHeight / 2 - 25;
    // With extent and pairHeight 400, most is 175, so the position is at least 225.
    const int pos = std::max(remembered, extent - most);
    return std::max(pos, std::min(firstWants, extent - limits.minSecond - limits.thick));
}

} // namespace keystone
