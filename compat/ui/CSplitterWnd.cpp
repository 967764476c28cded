/*
 * Divides a widget into a grid of panes with draggable bars. CreateStatic sizes the row, column
 * and pane lists that the later calls index, so it comes first; SetPane or CreateView then fills
 * the cells. Sizes are kept as ideal and minimum, and RecalcLayout turns them into current sizes,
 * from which painting, hit testing and dragging work out where the bars lie. A drag runs from
 * OnLButtonDown to OnLButtonUp with m_tracking set, and its end changes one ideal size and lays
 * out again.
 */
#include "compat/ui/CSplitterWnd.h"

#include "compat/ui/CFrameWnd.h"
#include "compat/ui/CView.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <climits>

namespace {

constexpr UINT kLeftButtonFlag = 0x0001; // MK_LBUTTON

UINT mouseFlags(const QMouseEvent* event)
{
    return (event->buttons() & Qt::LeftButton) ? kLeftButtonFlag : 0;
}

POINT toPoint(const QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    return POINT{p.x(), p.y()};
}

} // namespace

CSplitterWnd::CSplitterWnd() = default;

CSplitterWnd::~CSplitterWnd() = default;

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int cols, UINT id)
{
    // Rows exist once the grid is made, so a non-empty m_rows marks a second call.
    if (rows < 1 || cols < 1 || !m_rows.empty())
        return FALSE;
    m_rows.assign(static_cast<std::size_t>(rows), Line{});
    m_cols.assign(static_cast<std::size_t>(cols), Line{});
    m_panes.assign(static_cast<std::size_t>(rows * cols), nullptr);
    if (parent && parent->widget())
        setParent(parent->widget());
    SetDlgCtrlID(static_cast<int>(id));
    // Only a grid divided in one direction has a single fitting cursor; with several rows and
    // several columns none is set.
    if (rows > 1 && cols == 1)
        setCursor(Qt::SplitVCursor);
    else if (cols > 1 && rows == 1)
        setCursor(Qt::SplitHCursor);
    SendCreate();
    return TRUE;
}

QWidget*& CSplitterWnd::pane(int row, int col)
{
    // Panes are stored row by row: in a grid of 3 columns, row 1, column 2 is index 5. There is no
    // range check here; callers keep row and col inside the grid.
    return m_panes[static_cast<std::size_t>(row * GetColumnCount() + col)];
}

QWidget* CSplitterWnd::GetPane(int row, int col) const
{
    if (row < 0 || col < 0 || row >= GetRowCount() || col >= GetColumnCount())
        return nullptr;
    return m_panes[static_cast<std::size_t>(row * GetColumnCount() + col)];
}

BOOL CSplitterWnd::SetPane(int row, int col, QWidget* widget, QSize size)
{
    if (!widget || row < 0 || col < 0 || row >= GetRowCount() || col >= GetColumnCount())
        return FALSE;
    widget->setParent(this);
    // The split cursor is for the bar; a pane would inherit it all over.
    if (!widget->testAttribute(Qt::WA_SetCursor))
        widget->setCursor(Qt::ArrowCursor);
    pane(row, col) = widget;
    // The first size given for a row or column is its ideal size.
    Line& r = m_rows[static_cast<std::size_t>(row)];
    Line& c = m_cols[static_cast<std::size_t>(col)];
    // Only the pane in column 0 sets its row's height, and only the one in row 0 its column's
    // width; sizes given with other panes are ignored. An ideal size set earlier with SetRowInfo
    // or SetColumnInfo is overwritten here.
    if (col == 0)
        r.ideal = size.height();
    if (row == 0)
        c.ideal = size.width();
    // setParent hid the widget, so it is shown again; its geometry waits for the next
    // RecalcLayout.
    widget->show();
    return TRUE;
}

BOOL CSplitterWnd::CreateView(
    int row, int col, const std::function<CView*()>& factory, QSize size, CCreateContext* context)
{
    // Checked before the factory runs, so that a bad cell does not leave a view without a pane.
    if (row < 0 || col < 0 || row >= GetRowCount() || col >= GetColumnCount())
        return FALSE;
    CView* view = CFrameWnd::CreateView(factory, context);
    if (!view)
        return FALSE;
    return SetPane(row, col, view, size);
}

void CSplitterWnd::SetRowInfo(int row, int ideal, int minimum)
{
    if (row < 0 || row >= GetRowCount())
        return;
    m_rows[static_cast<std::size_t>(row)].ideal = ideal;
    m_rows[static_cast<std::size_t>(row)].minimum = minimum;
}

void CSplitterWnd::GetRowInfo(int row, int& current, int& minimum) const
{
    current = minimum = 0;
    if (row < 0 || row >= GetRowCount())
        return;
    current = m_rows[static_cast<std::size_t>(row)].current;
    minimum = m_rows[static_cast<std::size_t>(row)].minimum;
}

void CSplitterWnd::SetColumnInfo(int col, int ideal, int minimum)
{
    if (col < 0 || col >= GetColumnCount())
        return;
    m_cols[static_cast<std::size_t>(col)].ideal = ideal;
    m_cols[static_cast<std::size_t>(col)].minimum = minimum;
}

void CSplitterWnd::GetColumnInfo(int col, int& current, int& minimum) const
{
    current = minimum = 0;
    if (col < 0 || col >= GetColumnCount())
        return;
    current = m_cols[static_cast<std::size_t>(col)].current;
    minimum = m_cols[static_cast<std::size_t>(col)].minimum;
}

void CSplitterWnd::layoutLines(std::vector<Line>& lines, int room, int gap)
{
    if (lines.empty())
        return;
    // An ideal size under the minimum closes the line to 0, as after a drag that leaves 15 pixels
    // where the minimum is 20. The last line is left out, as its size comes from the remaining
    // room.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        lines[i].current = lines[i].ideal < lines[i].minimum ? 0 : std::max(lines[i].ideal, 0);
    lines.back().current = INT_MAX; // the last takes the rest
    // With two lines, a first ideal of 100, gap 7 and room 200, the first takes 100, the room
    // falls to 93 and the last gets 93.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Line& line = lines[i];
        if (room <= 0) {
            line.current = 0;
            room = 0;
        } else if (room < line.minimum && i != 0) {
            // Too small to show: the room (and the gap before it) goes to
            // the line before.
            line.current = 0;
            // In the same case with room 150 and a last minimum of 50, the remaining 43 is too
            // little: the first line grows to 100 + 43 + 7 = 150 and fills the room.
            lines[i - 1].current += room + gap;
            room = 0;
        } else {
            line.current = std::min(line.current, room);
            room -= line.current + gap;
        }
    }
}

int CSplitterWnd::lineStart(const std::vector<Line>& lines, int index, int border, int gap) const
{
    int at = border;
    for (int i = 0; i < index; ++i)
        at += lines[static_cast<std::size_t>(i)].current + gap;
    return at;
}

void CSplitterWnd::RecalcLayout()
{
    if (m_rows.empty())
        return;
    layoutLines(m_rows, height() - 2 * m_cyBorder, m_cySplitterGap);
    layoutLines(m_cols, width() - 2 * m_cxBorder, m_cxSplitterGap);
    for (int r = 0; r < GetRowCount(); ++r) {
        for (int c = 0; c < GetColumnCount(); ++c) {
            QWidget* p = pane(r, c);
            if (!p)
                continue;
            const int h = m_rows[static_cast<std::size_t>(r)].current;
            const int w = m_cols[static_cast<std::size_t>(c)].current;
            if (h <= 0 || w <= 0) {
                p->hide();
                p->setGeometry(0, 0, 0, 0);
                continue;
            }
            p->setGeometry(lineStart(m_cols, c, m_cxBorder, m_cxSplitterGap),
                lineStart(m_rows, r, m_cyBorder, m_cySplitterGap), w, h);
            p->show();
        }
    }
    // The splitter paints the bars itself, so it has to be redrawn when the panes move.
    update();
}

bool CSplitterWnd::hitBar(QPoint point, bool& rowBar, int& index) const
{
    const auto within = [](int v, int barStart, int gap, int size) {
        // Widens the hit area equally on both sides when the bar size exceeds the gap: 7 and 7
        // give 0, while size 11 with gap 7 gives 2, so hits run from barStart - 2 to barStart + 8.
        const int extra = std::max(0, (size - gap + 1) / 2);
        return v >= barStart - extra && v < barStart + gap + extra;
    };
    // Row bars are tested first, so a press where two bars cross drags the row bar.
    for (int r = 0; r + 1 < GetRowCount(); ++r) {
        // A line of size 0 has no bar before it, here and in paintEvent. The bar after a closed
        // first line stays, so that line can be dragged open again.
        if (m_rows[static_cast<std::size_t>(r + 1)].current <= 0)
            continue;
        const int bar = lineStart(m_rows, r, m_cyBorder, m_cySplitterGap) + m_rows[static_cast<std::size_t>(r)].current;
        if (within(point.y(), bar, m_cySplitterGap, m_cySplitter)) {
            rowBar = true;
            index = r;
            return true;
        }
    }
    for (int c = 0; c + 1 < GetColumnCount(); ++c) {
        if (m_cols[static_cast<std::size_t>(c + 1)].current <= 0)
            continue;
        const int bar = lineStart(m_cols, c, m_cxBorder, m_cxSplitterGap) + m_cols[static_cast<std::size_t>(c)].current;
        if (within(point.x(), bar, m_cxSplitterGap, m_cxSplitter)) {
            rowBar = false;
            index = c;
            return true;
        }
    }
    return false;
}

void CSplitterWnd::OnLButtonDown(UINT, POINT point)
{
    bool rowBar = true;
    int index = 0;
    if (m_tracking || !hitBar(QPoint(point.x, point.y), rowBar, index))
        return;
    const std::vector<Line>& lines = rowBar ? m_rows : m_cols;
    const int bar
        = lineStart(lines, index, rowBar ? m_cyBorder : m_cxBorder, rowBar ? m_cySplitterGap : m_cxSplitterGap)
        + lines[static_cast<std::size_t>(index)].current;
    m_tracking = true;
    m_trackRow = rowBar;
    m_trackIndex = index;
    m_trackPos = bar;
    // The offset keeps the line from jumping to the pointer: pressed at 105 on a bar at 102, a
    // move to 155 puts it at 152.
    m_trackGrip = (rowBar ? point.y : point.x) - bar;
    showTracker();
}

void CSplitterWnd::OnMouseMove(UINT, POINT point)
{
    if (!m_tracking)
        return;
    const int border = m_trackRow ? m_cyBorder : m_cxBorder;
    const int gap = m_trackRow ? m_cySplitterGap : m_cxSplitterGap;
    const int start = lineStart(m_trackRow ? m_rows : m_cols, m_trackIndex, border, gap);
    const int end = (m_trackRow ? height() : width()) - border - gap;
    // The line stays between the start of its own row or column and the last place where a bar
    // fits inside the border. std::max keeps the bounds in order when the splitter is very small,
    // as std::clamp needs low <= high.
    m_trackPos = std::clamp((m_trackRow ? point.y : point.x) - m_trackGrip, start, std::max(start, end));
    showTracker();
}

void CSplitterWnd::OnLButtonUp(UINT, POINT)
{
    if (!m_tracking)
        return;
    // Cleared before showTracker, which hides the line when no drag runs.
    m_tracking = false;
    std::vector<Line>& lines = m_trackRow ? m_rows : m_cols;
    const int start = lineStart(
        lines, m_trackIndex, m_trackRow ? m_cyBorder : m_cxBorder, m_trackRow ? m_cySplitterGap : m_cxSplitterGap);
    // A line starting at 2 with the tracker at 152 gets an ideal size of 150. The other lines keep
    // their ideal sizes, and the last one takes up the difference.
    lines[static_cast<std::size_t>(m_trackIndex)].ideal = m_trackPos - start;
    m_trackPos = -1;
    showTracker();
    RecalcLayout();
}

void CSplitterWnd::OnDrawSplitter(QPainter* dc, ESplitType type, const QRect* rect)
{
    if (!dc || !rect || type != splitBar)
        return;
    dc->fillRect(*rect, palette().mid());
}

void CSplitterWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (int r = 0; r < GetRowCount(); ++r) {
        for (int c = 0; c < GetColumnCount(); ++c) {
            const QWidget* p = GetPane(r, c);
            if (!p || !p->isVisible() || (m_cxBorder <= 0 && m_cyBorder <= 0))
                continue;
            const QRect border = p->geometry().adjusted(-m_cxBorder, -m_cyBorder, m_cxBorder, m_cyBorder);
            OnDrawSplitter(&painter, splitBorder, &border);
        }
    }
    // The bars are collected before they are drawn because the crossings need both lists; the
    // crossings come last, over the bars.
    std::vector<QRect> rowBars;
    for (int r = 0; r + 1 < GetRowCount(); ++r) {
        if (m_rows[static_cast<std::size_t>(r + 1)].current <= 0)
            continue;
        const int y = lineStart(m_rows, r, m_cyBorder, m_cySplitterGap) + m_rows[static_cast<std::size_t>(r)].current;
        rowBars.emplace_back(0, y, width(), m_cySplitterGap);
    }
    std::vector<QRect> colBars;
    for (int c = 0; c + 1 < GetColumnCount(); ++c) {
        if (m_cols[static_cast<std::size_t>(c + 1)].current <= 0)
            continue;
        const int x = lineStart(m_cols, c, m_cxBorder, m_cxSplitterGap) + m_cols[static_cast<std::size_t>(c)].current;
        colBars.emplace_back(x, 0, m_cxSplitterGap, height());
    }
    for (const QRect& bar : rowBars)
        OnDrawSplitter(&painter, splitBar, &bar);
    for (const QRect& bar : colBars)
        OnDrawSplitter(&painter, splitBar, &bar);
    for (const QRect& row : rowBars) {
        for (const QRect& col : colBars) {
            const QRect cross = row.intersected(col);
            OnDrawSplitter(&painter, splitIntersection, &cross);
        }
    }
}

void CSplitterWnd::showTracker()
{
    if (!m_tracking) {
        if (m_tracker)
            m_tracker->hide();
        return;
    }
    if (!m_tracker) {
        // A child of its own, as the panes cover the splitter's face.
        m_tracker = new QWidget(this);
        // The line can lie under the pointer during a drag; mouse events pass through it to the
        // splitter.
        m_tracker->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_tracker->setAutoFillBackground(true);
        QPalette colours = m_tracker->palette();
        colours.setColor(QPalette::Window, Qt::darkGray);
        m_tracker->setPalette(colours);
    }
    m_tracker->setGeometry(m_trackRow ? QRect(0, m_trackPos, width(), std::max(m_cySplitter, 1))
                                      : QRect(m_trackPos, 0, std::max(m_cxSplitter, 1), height()));
    m_tracker->show();
    // Panes set after the tracker was made would otherwise lie above it.
    m_tracker->raise();
}

void CSplitterWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RecalcLayout();
}

void CSplitterWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(mouseFlags(event), toPoint(event));
    else
        QWidget::mousePressEvent(event);
}

void CSplitterWnd::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(mouseFlags(event), toPoint(event));
}

void CSplitterWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(mouseFlags(event), toPoint(event));
    else
        QWidget::mouseReleaseEvent(event);
}
