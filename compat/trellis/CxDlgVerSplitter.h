// A vertical splitter bar between the left and right panes of a dialog: it
// takes over a placeholder control of the dialog, and dragging it moves the
// bar within the panes' minimum widths and places the attached controls
// again. Not owning: the dialog owns the controls. GUI thread only.
#pragma once

#include "compat/ui/CWnd.h"
#include "compat/win/WinGdiTypes.h"
#include "trellisu_export.h"

#include <QPointer>

#include <vector>

class TRELLISU_EXPORT CxDlgVerSplitter : public CWnd
{
public:
    CxDlgVerSplitter();
    ~CxDlgVerSplitter() override;

    // The control with that id of the dialog becomes the bar.
    BOOL BindWithControl(CWnd* dialog, UINT id);
    void Unbind();
    // A control beside the bar: offset pixels from it; stretch 1 lets the
    // control grow and shrink with the bar, 0 moves it whole.
    BOOL AttachAsLeftPane(UINT id, int offset = 0, int stretch = 1);
    BOOL AttachAsRightPane(UINT id, int offset = 0, int stretch = 1);
    void SetMinWidth(int left, int right);
    // Places the bar within its limits and the panes beside it.
    void RecalcLayout();
    void SetWndBkColor(COLORREF colour);
    COLORREF GetWndBkColor() const { return m_crBk; }

    // Moves the bar's left edge to x (dialog client pixels) within the limits.
    void MoveBarTo(int x);

private:
    friend class SplitterEvents;
    struct Pane
    {
        UINT id;
        int offset;
        bool stretch;
    };

    CWnd* m_pDialog = nullptr;
    QPointer<QObject> m_events; // a child of the bar: gone with it
    std::vector<Pane> m_left;
    std::vector<Pane> m_right;
    int m_nMinLeft = 0;
    int m_nMinRight = 0;
    COLORREF m_crBk = 0xA8A8A8;
    int m_nDragOffset = -1;
};
