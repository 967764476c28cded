// Skinned scroll bars for any window: the window moves into a wrapper window
// that takes its place and size, and a scrolling window gets scroll bars
// drawn from the skin's nine pictures. Callers move and size the wrapper
// from then on. GUI thread only.
#pragma once

#include "compat/trellis/SkinScrollBar.h"
#include "compat/ui/CWnd.h"
#include "compat/win/WinHandles.h"
#include "trellisu_export.h"

class QAbstractScrollArea;

// The pictures in the suite's order: vertical track, up, up pressed, down,
// down pressed, thumb, thumb pressed, horizontal track, corner. Returns the
// wrapper (owned by the window's parent), null for a window without a widget.
// With a missing picture the bars keep the plain style (logged once).
TRELLISU_EXPORT CWnd* SkinWndScroll(CWnd* window, HINSTANCE skin, UINT trackV, UINT up, UINT upDown, UINT down,
    UINT downDown, UINT thumb, UINT thumbDown, UINT trackH, UINT corner);

// Gives a scrolling widget (a list's second view, say) bars of those pictures.
TRELLISU_EXPORT void SetSkinScrollBars(QAbstractScrollArea* area, const SkinScrollPieces& pieces);
