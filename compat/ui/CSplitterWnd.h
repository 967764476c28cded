// A static splitter: a grid of panes fixed at creation, divided by bars the
// user drags. Each row and column has an ideal and a minimum size; the
// layout gives each its ideal size, the last one the rest, and hides one
// that would fall below its minimum (its room goes to the one before). A
// drag moves a tracking line and sets the row or column above or left of
// it when the button comes up. GUI thread only.
#pragma once

#include "compat/ui/CWnd.h"

#include <QRect>
#include <QSize>

#include <functional>
#include <vector>

struct CCreateContext;
class CView;
class QPainter;

inline constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;

class VERDIGOUI_EXPORT CSplitterWnd : public CWndT<QWidget>
{
public:
    enum ESplitType { splitBox, splitBar, splitIntersection, splitBorder };

    CSplitterWnd();
    ~CSplitterWnd() override;

    // rows × cols empty panes inside parent (a frame takes the splitter as
    // its client). FALSE for an empty grid or a second call.
    BOOL CreateStatic(CWnd* parent, int rows, int cols, UINT id = AFX_IDW_PANE_FIRST);
    // A view made by the factory in the pane, joined to the context's
    // document; FALSE when the view refused to be created.
    BOOL CreateView(int row, int col, const std::function<CView*()>& factory, QSize size, CCreateContext* context);
    // Any widget as a pane (the splitter takes it as a child).
    BOOL SetPane(int row, int col, QWidget* pane, QSize size);
    QWidget* GetPane(int row, int col) const;
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    int GetColumnCount() const { return static_cast<int>(m_cols.size()); }

    void SetRowInfo(int row, int ideal, int minimum);
    // The row's size as last laid out, and its minimum.
    void GetRowInfo(int row, int& current, int& minimum) const;
    void SetColumnInfo(int col, int ideal, int minimum);
    void GetColumnInfo(int col, int& current, int& minimum) const;
    // Lays the panes out again from the ideal and minimum sizes.
    virtual void RecalcLayout();

    // The tracking line's position (splitter pixels, along the dragged
    // direction) while a drag runs; -1 otherwise.
    int TrackPosition() const { return m_tracking ? m_trackPos : -1; }

protected:
    // rect null: draw nothing (no device to draw on). The default fills the
    // bar with the palette's mid colour and leaves the others.
    virtual void OnDrawSplitter(QPainter* dc, ESplitType type, const QRect* rect);
    virtual void OnLButtonDown(UINT flags, POINT point);
    virtual void OnMouseMove(UINT flags, POINT point);
    virtual void OnLButtonUp(UINT flags, POINT point);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // Bar size for hitting and tracking, the share of a border the bar
    // takes, the room between panes and the outer border (pixels).
    int m_cxSplitter = 7, m_cySplitter = 7;
    int m_cxBorderShare = 1, m_cyBorderShare = 1;
    int m_cxSplitterGap = 7, m_cySplitterGap = 7;
    int m_cxBorder = 2, m_cyBorder = 2;

private:
    struct Line
    {
        int ideal = 0;
        int minimum = 0;
        int current = 0;
    };
    static void layoutLines(std::vector<Line>& lines, int room, int gap);
    // The bar hit at point: a row bar (vertical drag) or a column bar.
    bool hitBar(QPoint point, bool& rowBar, int& index) const;
    int lineStart(const std::vector<Line>& lines, int index, int border, int gap) const;
    QWidget*& pane(int row, int col);
    void showTracker();

    std::vector<Line> m_rows;
    std::vector<Line> m_cols;
    std::vector<QWidget*> m_panes;
    bool m_tracking = false;
    bool m_trackRow = true;
    int m_trackIndex = 0;
    int m_trackPos = -1;
    int m_trackGrip = 0; // pointer's offset from the bar's start when pressed
    QWidget* m_tracker = nullptr; // a child: Qt deletes it
};
