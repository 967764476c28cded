/*
 * Turns a dialog's placeholder control into a draggable bar. BindWithControl comes first: it
 * attaches the control and installs SplitterEvents, whose event filter paints the bar and turns
 * mouse moves into MoveBarTo calls. MoveBarTo does the layout for dragging and RecalcLayout alike:
 * it clamps the position, moves the bar and then places the attached panes against it. Panes are
 * remembered by control id and looked up again at each layout, so one whose control is gone is
 * passed over. Unbind forgets the panes, but the minimum widths and the colour stay.
 */
#include "compat/trellis/CxDlgVerSplitter.h"

#include "compat/trellis/SplitterLimits.h"
#include "compat/trellis/ViewPictures.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// RECT's right and bottom lie one past the last pixel, while QRect::right() is the last one: left
// 10 and width 5 give QRect::right() 14 but a RECT right of 15.
RECT toRect(const QRect& r)
{
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

QRect toQRect(const RECT& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

} // namespace

// Paints the bar and drags it.
class SplitterEvents : public QObject
{
public:
    SplitterEvents(CxDlgVerSplitter* splitter, QWidget* bar)
        : QObject(bar)
        , m_splitter(splitter)
        , m_bar(bar)
    {
        bar->installEventFilter(this);
        bar->setCursor(Qt::SplitHCursor);
        // The paint handler fills the whole bar, so Qt need not erase it first.
        bar->setAttribute(Qt::WA_OpaquePaintEvent);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_bar)
            return false;
        switch (event->type()) {
        case QEvent::Paint: {
            QPainter p(m_bar);
            p.fillRect(m_bar->rect(), compat::trellis::fromColorRef(m_splitter->m_crBk));
            // Ends the event here, so the placeholder control does not paint itself over the fill.
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton)
                return false;
            m_splitter->m_nDragOffset = mouse->position().toPoint().x();
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (m_splitter->m_nDragOffset < 0 || !(mouse->buttons() & Qt::LeftButton))
                return false;
            // Subtracting the grab point keeps the bar from jumping to the pointer: a bar at 200
            // grabbed 3 pixels in, with the pointer now at 13 inside it, goes to 213 - 3 = 210.
            const int x = m_bar->mapToParent(mouse->position().toPoint()).x() - m_splitter->m_nDragOffset;
            m_splitter->MoveBarTo(x);
            return true;
        }
        case QEvent::MouseButtonRelease:
            // A negative offset means that no drag is under way.
            m_splitter->m_nDragOffset = -1;
            return true;
        default:
            return false;
        }
    }

private:
    CxDlgVerSplitter* m_splitter;
    QWidget* m_bar;
};

CxDlgVerSplitter::CxDlgVerSplitter() = default;

CxDlgVerSplitter::~CxDlgVerSplitter()
{
    Unbind();
}

BOOL CxDlgVerSplitter::BindWithControl(CWnd* dialog, UINT id)
{
    if (widget() || !dialog || !dialog->widget())
        return FALSE;
    QWidget* bar = compat::ui::findControl(dialog->widget(), static_cast<int>(id));
    if (!bar || !Attach(bar))
        return FALSE;
    m_pDialog = dialog;
    m_events = new SplitterEvents(this, bar);
    bar->update();
    return TRUE;
}

void CxDlgVerSplitter::Unbind()
{
    // The filter goes before the control is detached, since it reaches into this object when
    // events arrive.
    delete m_events;
    m_events = nullptr;
    if (QWidget* bar = widget()) {
        bar->unsetCursor();
        Detach();
    }
    m_pDialog = nullptr;
    m_left.clear();
    m_right.clear();
}

// Needs a bound dialog that has the control now. The pane is just recorded here and moves at the
// next layout.
BOOL CxDlgVerSplitter::AttachAsLeftPane(UINT id, int offset, int stretch)
{
    if (!m_pDialog || !compat::ui::findControl(m_pDialog->widget(), static_cast<int>(id)))
        return FALSE;
    m_left.push_back(Pane{id, offset, stretch != 0});
    return TRUE;
}

BOOL CxDlgVerSplitter::AttachAsRightPane(UINT id, int offset, int stretch)
{
    if (!m_pDialog || !compat::ui::findControl(m_pDialog->widget(), static_cast<int>(id)))
        return FALSE;
    m_right.push_back(Pane{id, offset, stretch != 0});
    return TRUE;
}

void CxDlgVerSplitter::SetMinWidth(int left, int right)
{
    m_nMinLeft = left;
    m_nMinRight = right;
}

void CxDlgVerSplitter::SetWndBkColor(COLORREF colour)
{
    m_crBk = colour;
    if (QWidget* bar = widget())
        bar->update();
}

void CxDlgVerSplitter::RecalcLayout()
{
    if (QWidget* bar = widget())
        MoveBarTo(bar->x());
}

void CxDlgVerSplitter::MoveBarTo(int x)
{
    QWidget* bar = widget();
    QWidget* dialog = m_pDialog ? m_pDialog->widget() : nullptr;
    if (!bar || !dialog)
        return;
    const int left = compat::trellis::clampSplitterLeft(x, bar->width(), dialog->width(), m_nMinLeft, m_nMinRight);
    bar->move(left, bar->y());
    // Read after the move, because the panes are placed against the bar's new position.
    const RECT barRect = toRect(bar->geometry());
    for (const Pane& pane : m_left)
        if (QWidget* w = compat::ui::findControl(dialog, static_cast<int>(pane.id)))
            w->setGeometry(
                toQRect(compat::trellis::placeLeftPane(toRect(w->geometry()), barRect, pane.offset, pane.stretch)));
    for (const Pane& pane : m_right)
        if (QWidget* w = compat::ui::findControl(dialog, static_cast<int>(pane.id)))
            w->setGeometry(
                toQRect(compat::trellis::placeRightPane(toRect(w->geometry()), barRect, pane.offset, pane.stretch)));
}
