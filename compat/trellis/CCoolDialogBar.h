// A docking bar of the frame that hosts a dialog: it sits in one of the
// frame's bar slots (top, bottom, left), keeps a docked size across itself,
// and, when resizable, lets the user drag its inner edge. The edge is the
// bar's inset on that side; the dialog fills the rest. While a drag runs
// the tracking flag is set; the release reaches the message map as
// WM_LBUTTONUP, whose default handler ends the drag (StopTracking(TRUE)).
// The frame owns the widget; GUI thread only.
#pragma once

#include "compat/ui/CFrameWnd.h"
#include "compat/ui/MessageMap.h"
#include "trellisu_export.h"

inline constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
inline constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
inline constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
inline constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0400;

class TRELLISU_EXPORT CCoolDialogBar : public CWndT<QWidget>
{
public:
    CCoolDialogBar();
    ~CCoolDialogBar() override;

    // Docks the bar on the frame's side named by the CBRS_ALIGN_* bit and
    // puts the dialog in it: a CDialog is created here from dialogTemplate
    // when one is given (FALSE when it is missing), any other window as it is.
    // size is the docked size across the bar.
    BOOL Create(CFrameWnd* frame, CWnd* dialog, UINT id, DWORD style, int size, UINT dialogTemplate = 0);

    BOOL IsHorz() const { return (m_dwStyle & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) != 0; }
    BOOL IsTracking() const { return m_bTracking; }
    // Ends a drag; FALSE puts back the size it started from.
    void StopTracking(BOOL accept);
    // The docked size across the bar (height when horizontal, width when
    // vertical), with the insets.
    int GetDockedSize() const { return IsHorz() ? m_nDockedHorz : m_nDockedVert; }
    void SetDockedSize(int size);
    // The room the bar itself takes across, before and after the dialog.
    int GetInsetNear() const { return m_cxInsetNear; }
    int GetInsetFar() const { return m_cxInsetFar; }
    CWnd* GetDialog() const { return m_pDialog; }
    CFrameWnd* GetDockSite() const { return m_pDockSite; }
    // Places the dialog inside the insets.
    void RecalcLayout();

    BOOL m_bTracking = FALSE;
    int m_nDockedHorz = 0;
    int m_nDockedVert = 0;

    DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnLButtonUp(WPARAM, LPARAM);
    // The bar's own drawing: background and the drag edge.
    virtual void DrawNonClient(QPainter& painter);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool onEdge(QPoint at) const;
    QRect edgeRect() const;

    CFrameWnd* m_pDockSite = nullptr;
    CWnd* m_pDialog = nullptr;
    DWORD m_dwStyle = 0;
    int m_cxInsetNear = 0;
    int m_cxInsetFar = 0;
    int m_nTrackStartSize = 0;
    int m_nTrackStartPos = 0;
};
