// The arithmetic of the sidebar's splitter: where a drag leaves the bar,
// how a resize scales it, the steps of its animation and the panes' extents
// for a position. Positions are the first (upper) pane's size along the
// moving axis. Pure; any thread.
#pragma once

#include "keystonepanes_export.h"

#include <vector>

namespace keystone {

struct SplitterLimits
{
    int thick = 3;
    int minFirst = 0;
    int minSecond = 0;
};

// A pane closes when a drag leaves it less than this.
inline constexpr int kSplitterSnap = 28;
// A position beyond the extent after an animation step becomes this.
inline constexpr int kSplitterFallback = 220;

// The position a drag gives: recorded position plus the pointer's travel,
// kept within the limits, then snapped shut near either end (0 closes the
// first pane, the extent closes the second).
KEYSTONEPANES_EXPORT int SplitterDragPosition(int recorded, int travel, int extent, const SplitterLimits& limits);

// The position after the extent changed from oldExtent to newExtent (both
// panes open): scaled (or shifted when the second pane's size is fixed),
// then clamped so the second pane keeps minSecond and the first minFirst.
KEYSTONEPANES_EXPORT int SplitterScaledPosition(
    int pos, int oldExtent, int newExtent, bool fixedSecond, const SplitterLimits& limits);

// Target positions of an animation of that type (1 to 10); empty when the
// animation is ignored (type above 10 or a negative position).
KEYSTONEPANES_EXPORT std::vector<int> SplitterAnimationSteps(int from, int to, int type);

struct SplitterOpen
{
    bool first = true;
    bool second = true;
};

// One animation step reaching pos: a position beyond the extent becomes the
// fallback; 0 closes the first pane, the extent the second, any other
// position opens both. Returns the position kept.
KEYSTONEPANES_EXPORT int SplitterApplyStep(int pos, int extent, SplitterOpen& open);

struct SplitterExtents
{
    int first = 0; // first pane's size
    int bar = 0; // bar's thickness
    int secondStart = 0;
    int second = 0;
};

KEYSTONEPANES_EXPORT SplitterExtents SplitterPanes(int pos, int extent, int thick, const SplitterOpen& open);

// Where opening the lower pane of a pair of that height animates to: the
// remembered position, but never a lower pane larger than half the height
// minus 25. When the first pane wants more to show all it holds
// (firstWants), it gets that much as far as the second keeps its minimum.
KEYSTONEPANES_EXPORT int SplitterOpenTarget(
    int remembered, int extent, int pairHeight, int firstWants = 0, const SplitterLimits& limits = {});

} // namespace keystone
