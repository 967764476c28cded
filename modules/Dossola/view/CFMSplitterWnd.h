// The divider between the file manager's PC row and handset row: a thin
// grey bar, and a drag that follows the pointer only inside a band, so the
// divider never comes within 212 pixels of the top or 150 of the bottom of
// the frame's parent. Host UI thread.
#pragma once

#include "dossola_export.h"

#include "compat/ui/CSplitterWnd.h"

class DOSSOLA_EXPORT CFMSplitterWnd : public CSplitterWnd
{
public:
    CFMSplitterWnd();

    int m_bDragging = 0;

protected:
    void OnDrawSplitter(QPainter* dc, ESplitType type, const QRect* rect) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
};

namespace dossola {

// The height of the frame's parent (the host's MDI client) of a window in a
// frame; the frame's own height when it has no parent yet.
DOSSOLA_EXPORT int frameParentHeight(const CWnd& window);

} // namespace dossola
