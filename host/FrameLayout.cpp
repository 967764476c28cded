/*
 * Holds a dragged window to its minimum size and works out where the parts of the outline picture
 * go, from the arguments alone.
 */
#include "host/FrameLayout.h"

namespace host::layout {

Rect applySizingLimits(const Rect& proposed, const Rect& last, int minWidth, int minHeight)
{
    Rect r = proposed;
    if (r.right - r.left < minWidth) {
        // The edge that moved inwards since last gives way. With a minimum of 790 and last running
        // from 100 to 900, dragging left to 200 gives 110 to 900. If neither edge moved inwards,
        // the width stays as proposed.
        if (r.left > last.left) {
            r.right = last.right;
            r.left = r.right - minWidth;
        } else if (r.right < last.right) {
            r.left = last.left;
            r.right = r.left + minWidth;
        }
    }
    if (r.bottom - r.top < minHeight) {
        if (r.top > last.top) {
            r.bottom = last.bottom;
            r.top = r.bottom - minHeight;
        } else if (r.bottom < last.bottom) {
            r.top = last.top;
            r.bottom = r.top + minHeight;
        }
    }
    return r;
}

OutlinePlan outlinePlan(Size normal, Size client, int cxFrame, int cyFrame, int resizeW, int resizeH)
{
    OutlinePlan plan;
    // A client of 800 against a normal width of 790 gives 808 with borders of 4; a client of 700
    // gives 790.
    plan.width = client.cx > normal.cx ? client.cx + 2 * cxFrame : normal.cx;
    plan.height = client.cy > normal.cy ? client.cy + 2 * cyFrame : normal.cy;
    plan.plain = client.cx >= normal.cx && client.cy >= normal.cy;
    plan.inner = {cxFrame - 1, cyFrame - 1, plan.width - cxFrame + 2, plan.height - cyFrame + 1};
    plan.topLeft = {cxFrame - 1, cyFrame - 1};
    plan.topRight = {plan.width - cxFrame - resizeW + 3, cyFrame - 1};
    plan.bottomLeft = {cxFrame - 1, plan.inner.bottom - resizeH};
    plan.bottomRight = {plan.width - (cxFrame - 1) - resizeW + 2, plan.inner.bottom - resizeH};
    return plan;
}

} // namespace host::layout
