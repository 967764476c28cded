// The arithmetic of the vertical splitter between two panes of a dialog,
// free of windows so that it can be checked as a table: where the bar may
// go, and where each attached control goes for a bar position.
#pragma once

#include "compat/ui/UiTypes.h"
#include "trellisu_export.h"

namespace compat::trellis {

// The bar's left edge for a proposed one: the right panes keep minRight
// pixels, then the left panes minLeft (the left minimum wins when the
// window is too narrow for both), never left of 0.
TRELLISU_EXPORT int clampSplitterLeft(int proposed, int barWidth, int clientWidth, int minLeft, int minRight);

// A control of the left panes: its right edge stays offset pixels left of
// the bar; stretching keeps its left edge, otherwise it keeps its width.
TRELLISU_EXPORT RECT placeLeftPane(RECT pane, const RECT& bar, int offset, bool stretch);
// A control of the right panes: its left edge stays offset pixels right of
// the bar; stretching keeps its right edge, otherwise it keeps its width.
TRELLISU_EXPORT RECT placeRightPane(RECT pane, const RECT& bar, int offset, bool stretch);

} // namespace compat::trellis
