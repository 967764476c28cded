/*
 * Holds the splitter position m_nPos and turns each change of it into geometry for the bar and its
 * panes in layoutPanes. Drags and toggles both go through Animate, which stores a list of
 * positions that timerEvent applies one per tick. Create supplies the bar's thickness and Layout
 * the rectangle whose height is extent(), so both must run before positions mean anything. The
 * arithmetic is left to the keystone::Splitter functions.
 */
#include "host/panes/CBarSplitter.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/ui/ResourceImages.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

namespace {

QPixmap chainBitmap(UINT id)
{
    if (const compat::ImageEntry* image = compat::ResourceChain::process().findImage(id))
        return compat::ui::loadResourcePixmap(*image);
    return {};
}

} // namespace

CBarSplitter::CBarSplitter(QWidget* owner)
    : QWidget(owner)
{ }

CBarSplitter::~CBarSplitter() = default;

bool CBarSplitter::Create(const QRect& rect, UINT barBitmap, UINT secondBitmap, int capStart, int capEnd)
{
    m_bmpBar = chainBitmap(barBitmap);
    m_bmpSecond = chainBitmap(secondBitmap);
    // Only the bar picture is required. Without it the caps, thickness and geometry stay as they
    // were.
    if (m_bmpBar.isNull())
        return false;
    m_nCapStart = capStart;
    m_nCapEnd = capEnd;
    m_limits.thick = rect.height();
    setGeometry(rect);
    updateCursor();
    show();
    return true;
}

void CBarSplitter::updateCursor()
{
    // Runs from Create only, so the two fixed flags must be set before Create for the arrow to
    // appear. The mouse press reads them afresh.
    setCursor(m_bFixedFirst && m_bFixedSecond ? Qt::ArrowCursor : Qt::SizeVerCursor);
}

void CBarSplitter::Layout(const QRect& rect)
{
    // Only a position above 0 is rescaled, and only after a first layout. The initial -1 passes
    // through and is replaced by the fallback below.
    if (rect != m_rcLayout && m_bLaidOut && m_nPos > 0)
        m_nPos = keystone::SplitterScaledPosition(m_nPos, m_rcLayout.height(), rect.height(), m_bFixedSecond, m_limits);
    m_rcLayout = rect;
    m_bLaidOut = true;
    if (m_nPos < 0)
        m_nPos = keystone::kSplitterFallback;
    layoutPanes();
}

void CBarSplitter::layoutPanes()
{
    const QRect& r = m_rcLayout;
    const auto e = keystone::SplitterPanes(m_nPos, r.height(), m_limits.thick, m_open);
    // A QPointer becomes null when its widget is deleted, so panes that are gone are skipped.
    // First panes are resized but not moved, while second panes get a full rectangle.
    for (const auto& pane : m_firstPanes) {
        if (pane) {
            pane->resize(r.width(), e.first);
            pane->show();
        }
    }
    setGeometry(r.left(), r.top() + e.first, r.width(), e.bar);
    setVisible(e.bar > 0);
    for (const auto& pane : m_secondPanes) {
        if (pane)
            pane->setGeometry(r.left(), r.top() + e.secondStart, r.width(), e.second);
    }
}

void CBarSplitter::Animate(int from, int to, int type)
{
    const auto steps = keystone::SplitterAnimationSteps(from, to, type);
    if (steps.empty())
        return;
    // A new call replaces the steps of a running animation and starts again at the first. The
    // interval, 0 or 200 ms, is chosen only when the timer is idle.
    m_steps = steps;
    m_nStep = 0;
    if (!m_timer.isActive())
        m_timer.start(type == 1 ? 0 : 200, this);
}

void CBarSplitter::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // At most ten steps are applied, however long the list is.
    if (m_nStep >= m_steps.size() || m_nStep >= 10) {
        m_timer.stop();
        return;
    }
    m_nPos = m_steps[m_nStep++];
    if (m_nStep >= m_steps.size())
        m_timer.stop();
    m_nPos = keystone::SplitterApplyStep(m_nPos, extent(), m_open);
    layoutPanes();
}

void CBarSplitter::TogglePane(int open, int immediate, int pairHeight, int firstWants)
{
    // m_nPosAtPress is shared with dragging: closing stores the position there for the next
    // opening to use, and a drag in between overwrites it and leaves -1 on release.
    const int type = immediate ? 1 : 3;
    if (!open) {
        if (m_open.second) {
            m_nPosAtPress = m_nPos;
            Animate(m_nPos, extent(), type);
        }
    } else if (!m_open.second) {
        Animate(
            extent(), keystone::SplitterOpenTarget(m_nPosAtPress, extent(), pairHeight, firstWants, m_limits), type);
    } else {
        layoutPanes();
    }
}

void CBarSplitter::paintEvent(QPaintEvent*)
{
    if (m_bmpBar.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int w = width();
    const int h = height();
    const int pw = m_bmpBar.width();
    const int ph = m_bmpBar.height();
    if (m_nCapStart > 0)
        painter.drawPixmap(QRect(0, 0, m_nCapStart, h), m_bmpBar, QRect(0, 0, m_nCapStart, ph));
    if (m_nCapEnd > 0)
        painter.drawPixmap(QRect(w - m_nCapEnd, 0, m_nCapEnd, h), m_bmpBar, QRect(pw - m_nCapEnd, 0, m_nCapEnd, ph));
    // The middle is stretched between the unstretched-width caps: with caps of 10 and a picture
    // 100 wide, 80 source pixels fill 280 on a bar 300 wide.
    painter.drawPixmap(QRect(m_nCapStart, 0, std::max(0, w - m_nCapStart - m_nCapEnd), h), m_bmpBar,
        QRect(m_nCapStart, 0, std::max(1, pw - m_nCapStart - m_nCapEnd), ph));
}

void CBarSplitter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || (m_bFixedFirst && m_bFixedSecond))
        return;
    m_nDragStart = static_cast<int>(event->globalPosition().y());
    m_nPosAtPress = m_nPos;
    grabMouse();
}

void CBarSplitter::mouseMoveEvent(QMouseEvent* event)
{
    if (m_nDragStart < 0 || !(event->buttons() & Qt::LeftButton))
        return;
    // Travel is counted from the press, not from the last move, so the result of one move does not
    // feed into the next.
    const int travel = static_cast<int>(event->globalPosition().y()) - m_nDragStart;
    const int pos = keystone::SplitterDragPosition(m_nPosAtPress, travel, extent(), m_limits);
    Animate(m_nPos, pos, 1);
}

void CBarSplitter::mouseReleaseEvent(QMouseEvent*)
{
    if (m_nDragStart < 0)
        return;
    m_nDragStart = -1;
    m_nPosAtPress = -1;
    releaseMouse();
}
