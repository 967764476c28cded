/*
 * Hosts a dialog in a frame's bar slot and resizes the bar as the user drags its inner edge.
 * Create stores the style, which decides the orientation and the edge's side for everything after
 * it, then docks the bar and sets its size. SetDockedSize is the one path for size changes, from
 * Create, from each mouse move and from a cancelled drag, and it lays the dialog out again. A
 * press on the edge records the starting size and position and grabs the mouse; the release
 * travels through the message map to StopTracking.
 */
#include "compat/trellis/CCoolDialogBar.h"

#include "compat/trellis/ListDefs.h"
#include "compat/ui/CDialog.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// The width of a resizable bar's drag edge.
constexpr int kEdge = 4;

// Packs x into the low word and y into the high one. The masks keep a negative coordinate,
// possible while the mouse is grabbed, from spilling over: (10, -2) becomes 0xFFFE000A.
LPARAM pointParam(QPoint p)
{
    return static_cast<LPARAM>((static_cast<DWORD>(p.x()) & 0xFFFF) | ((static_cast<DWORD>(p.y()) & 0xFFFF) << 16));
}

} // namespace

BEGIN_MESSAGE_MAP(CCoolDialogBar, CWnd)
ON_MESSAGE(WM_LBUTTONUP, &CCoolDialogBar::OnLButtonUp)
END_MESSAGE_MAP()

CCoolDialogBar::CCoolDialogBar() = default;
CCoolDialogBar::~CCoolDialogBar() = default;

BOOL CCoolDialogBar::Create(CFrameWnd* frame, CWnd* dialog, UINT id, DWORD style, int size, UINT dialogTemplate)
{
    // A set dock site means the bar is already created. It is assigned only after the dialog has
    // its widget, so a failed call can be repeated.
    if (!frame || !dialog || m_pDockSite || size < 0)
        return FALSE;
    if (auto* asDialog = dynamic_cast<CDialog*>(dialog); asDialog && dialogTemplate != 0) {
        if (!asDialog->Create(dialogTemplate, this))
            return FALSE;
    } else if (!dialog->widget()) {
        return FALSE;
    }
    m_pDockSite = frame;
    m_pDialog = dialog;
    m_dwStyle = style;
    SetDlgCtrlID(static_cast<int>(id));
    // Must precede SetDockedSize, which counts the inset in its minimum.
    if (style & CBRS_SIZE_DYNAMIC)
        m_cxInsetFar = kEdge;
    // Changing the parent or the window flags hides a widget, so show comes last. Qt::Widget turns
    // a top-level dialog into a plain child.
    dialog->widget()->setParent(this);
    dialog->widget()->setWindowFlags(Qt::Widget);
    dialog->widget()->show();
    // Top wins if both bits are set, and a style with neither docks left.
    const CFrameWnd::BarSide side = (style & CBRS_ALIGN_TOP) ? CFrameWnd::BarSide::Top
        : (style & CBRS_ALIGN_BOTTOM)                        ? CFrameWnd::BarSide::Bottom
                                                             : CFrameWnd::BarSide::Left;
    frame->AddBar(this, side);
    SetDockedSize(size);
    return TRUE;
}

void CCoolDialogBar::SetDockedSize(int size)
{
    // The bar never gets thinner than its insets: with a 4 pixel edge, a drag to -10 stops at 4
    // and the edge can still be grabbed.
    size = std::max(size, m_cxInsetNear + m_cxInsetFar);
    if (IsHorz()) {
        m_nDockedHorz = size;
        setFixedHeight(size);
    } else {
        m_nDockedVert = size;
        setFixedWidth(size);
    }
    RecalcLayout();
}

void CCoolDialogBar::RecalcLayout()
{
    QWidget* dialog = m_pDialog ? m_pDialog->widget() : nullptr;
    if (!dialog)
        return;
    // The dialog gets what the insets leave: a resizable left bar 200 wide gives it 196, and the
    // last 4 stay free for the edge.
    const int inset = m_cxInsetNear + m_cxInsetFar;
    if (IsHorz()) {
        // A top bar's inner edge is its bottom, a bottom bar's its top.
        const int top = (m_dwStyle & CBRS_ALIGN_BOTTOM) ? m_cxInsetFar : m_cxInsetNear;
        dialog->setGeometry(0, top, width(), std::max(0, height() - inset));
    } else {
        dialog->setGeometry(m_cxInsetNear, 0, std::max(0, width() - inset), height());
    }
    update();
}

QRect CCoolDialogBar::edgeRect() const
{
    // Without a far inset there is no edge, and the empty rectangle also stops DrawNonClient from
    // drawing one.
    if (m_cxInsetFar == 0)
        return {};
    if (!IsHorz())
        return QRect(width() - m_cxInsetFar, 0, m_cxInsetFar, height());
    if (m_dwStyle & CBRS_ALIGN_BOTTOM)
        return QRect(0, 0, width(), m_cxInsetFar);
    return QRect(0, height() - m_cxInsetFar, width(), m_cxInsetFar);
}

bool CCoolDialogBar::onEdge(QPoint at) const
{
    return (m_dwStyle & CBRS_SIZE_DYNAMIC) && edgeRect().contains(at);
}

void CCoolDialogBar::StopTracking(BOOL accept)
{
    if (!m_bTracking)
        return;
    // Returning early when no drag runs makes this harmless on a stray release. Accepting needs no
    // resize, because each move has already applied its size.
    m_bTracking = FALSE;
    releaseMouse();
    if (!accept)
        SetDockedSize(m_nTrackStartSize);
}

LRESULT CCoolDialogBar::OnLButtonUp(WPARAM, LPARAM)
{
    StopTracking(TRUE);
    return 0;
}

void CCoolDialogBar::DrawNonClient(QPainter& painter)
{
    painter.fillRect(rect(), QColor(0xF0, 0xF0, 0xF0));
    const QRect edge = edgeRect();
    if (edge.isEmpty())
        return;
    painter.fillRect(edge, m_bTracking ? QColor(0xD0, 0xD0, 0xD0) : QColor(0xF0, 0xF0, 0xF0));
    painter.setPen(QColor(0xA8, 0xA8, 0xA8));
    if (IsHorz())
        painter.drawLine(edge.left(), edge.center().y(), edge.right(), edge.center().y());
    else
        painter.drawLine(edge.center().x(), edge.top(), edge.center().x(), edge.bottom());
}

void CCoolDialogBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawNonClient(painter);
}

void CCoolDialogBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Covers the direction along the bar, which the frame decides and SetDockedSize leaves alone.
    RecalcLayout();
}

void CCoolDialogBar::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() != Qt::LeftButton || !onEdge(at)) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_bTracking = TRUE;
    m_nTrackStartSize = GetDockedSize();
    // Global coordinates, because a bottom bar's origin moves as it grows and local ones would
    // shift during the drag.
    const QPoint global = event->globalPosition().toPoint();
    m_nTrackStartPos = IsHorz() ? global.y() : global.x();
    grabMouse();
    update();
}

void CCoolDialogBar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (!m_bTracking) {
        if (onEdge(at))
            setCursor(IsHorz() ? Qt::SplitVCursor : Qt::SplitHCursor);
        else
            unsetCursor();
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    // Measured from the start of the drag, so clamped moves add up no error. A bottom bar of 100
    // pressed at y 500 and dragged to 480 has -20, flipped to 20, and becomes 120.
    int delta = (IsHorz() ? global.y() : global.x()) - m_nTrackStartPos;
    // A bottom bar grows when its top edge moves up.
    if (m_dwStyle & CBRS_ALIGN_BOTTOM)
        delta = -delta;
    SetDockedSize(m_nTrackStartSize + delta);
}

void CCoolDialogBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Sent as a message so that a message map entry can handle the end of the drag; OnLButtonUp is
    // the one here.
    SendMessage(WM_LBUTTONUP, 0, pointParam(event->position().toPoint()));
}
