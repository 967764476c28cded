// The frame's layout arithmetic as pure functions: the minimum size while
// the user drags an edge and the geometry of the outline picture that
// shapes the window. No Qt; any thread.
#pragma once

#include "keystoneframe_export.h"

namespace host::layout {

struct Rect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Rect&) const = default;
};
struct Point
{
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};
struct Size
{
    int cx = 0;
    int cy = 0;
    bool operator==(const Size&) const = default;
};

inline constexpr int kMinWidth = 790;
inline constexpr int kMinHeight = 562;
inline constexpr int kStartLeft = 50;
inline constexpr int kStartTop = 50;
inline constexpr int kSidebarMinWidth = 150;
// The sidebar leaves at least this much of the frame's width to the rest.
inline constexpr int kSidebarRoomRight = 550;
// The resize border a shaped window would have around its client area.
inline constexpr int kFrameCx = 4;
inline constexpr int kFrameCy = 4;

// A proposed rectangle while an edge is dragged, kept at least minW × minH:
// the edge that moved goes back so the other one stays where it was.
KEYSTONEFRAME_EXPORT Rect applySizingLimits(
    const Rect& proposed, const Rect& last, int minWidth = kMinWidth, int minHeight = kMinHeight);

struct OutlinePlan
{
    int width = 0;
    int height = 0;
    // Client at least the normal size both ways: one plain fill, no corners.
    bool plain = false;
    Rect inner{};
    Point topLeft{}, topRight{}, bottomLeft{}, bottomRight{};
};
// The outline picture for a window of normal (restored) size `normal`, whose
// client area is `client`, with the skin's corner pictures of
// resizeW × resizeH.
KEYSTONEFRAME_EXPORT OutlinePlan outlinePlan(
    Size normal, Size client, int cxFrame, int cyFrame, int resizeW, int resizeH);

} // namespace host::layout
