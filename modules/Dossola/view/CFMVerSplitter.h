// The bar between the folder tree and the file list of both panes: a
// one-pixel strip in its own colour that the user drags; the tree and the
// list follow it within the minimum widths. The pane lays its controls out
// again on every size change, which puts the bar back. Host UI thread.
#pragma once

#include "dossola_export.h"

#include "compat/trellis/CxDlgVerSplitter.h"

class DOSSOLA_EXPORT CFMVerSplitter : public CxDlgVerSplitter
{
public:
    CFMVerSplitter();

    void SetColor(COLORREF colour);
    COLORREF GetColor() const { return m_crColor; }

    // Takes over the view's bar control with the tree on its left and the
    // list on its right. A control moved into a wrapper (skinned scroll
    // bars) is placed by its wrapper, which takes the control's id.
    BOOL BindPanes(CWnd* view, UINT bar, CWnd& tree, CWnd& list);

private:
    COLORREF m_crColor = 0;
};
