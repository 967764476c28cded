// The docking bar that holds the sidebar at the frame's left edge: paints
// its own edge (a title strip from a skin picture and a white and grey
// right border), joins that border to the tool bar and the status bar with
// short lines drawn over the frame, and keeps its width within limits when
// the user ends a resize drag. The frame owns it; GUI thread only.
#pragma once

#include "keystoneframe_export.h"

#include "compat/trellis/CCoolDialogBar.h"

#include <QImage>
#include <QPointer>

class KEYSTONEFRAME_EXPORT CSkinCoolBar : public CCoolDialogBar
{
public:
    CSkinCoolBar();
    ~CSkinCoolBar() override;

    BOOL Create(CFrameWnd* frame, CWnd* dialog, UINT id, DWORD style, int size);
    // Loads bitmap id through the resource chain; a missing picture keeps
    // the old size.
    void SetTitleBitmap(UINT id);
    // The docked width after the limits, for the docking frame's width.
    void ApplySizeLimits();

    QImage m_bmpTitle;
    int m_nTitleW = 0;
    int m_nTitleH = 0;
    int m_nMinOther = 32;
    int m_nMinSize = 32;

    DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnLButtonUp(WPARAM wParam, LPARAM lParam);
    void DrawNonClient(QPainter& painter) override;

private:
    class JoinLines;
    QPointer<QWidget> m_joinLines;
};
