/*
 * Turns Qt drag events on a widget into calls on a drop target. Register installs an event filter
 * as a child of the widget; the filter wraps the event's data, calls the virtual handlers and
 * answers Qt with the effect they return. The filter remembers the last effect between events,
 * because the drop depends on it. Revoke undoes the registration and also runs from the
 * destructor, since the filter holds a plain pointer to the target.
 */
#include "compat/ui/COleDropTarget.h"

#include "compat/ui/COleDataObject.h"
#include "compat/ui/CView.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

namespace {

constexpr DWORD MK_LBUTTON = 0x0001;
constexpr DWORD MK_RBUTTON = 0x0002;
constexpr DWORD MK_SHIFT = 0x0004;
constexpr DWORD MK_CONTROL = 0x0008;

// Takes the QDropEvent base, so move events fit too. The left button with Ctrl held gives 0x0001 |
// 0x0008 = 0x0009.
DWORD keyState(const QDropEvent* event)
{
    DWORD state = 0;
    if (event->buttons() & Qt::LeftButton)
        state |= MK_LBUTTON;
    if (event->buttons() & Qt::RightButton)
        state |= MK_RBUTTON;
    if (event->modifiers() & Qt::ShiftModifier)
        state |= MK_SHIFT;
    if (event->modifiers() & Qt::ControlModifier)
        state |= MK_CONTROL;
    return state;
}

// Qt wants a single action, so when several bits are set, move wins over copy and copy over link.
Qt::DropAction toAction(DROPEFFECT effect)
{
    if (effect & DROPEFFECT_MOVE)
        return Qt::MoveAction;
    if (effect & DROPEFFECT_COPY)
        return Qt::CopyAction;
    if (effect & DROPEFFECT_LINK)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

class DropFilter : public QObject
{
public:
    DropFilter(COleDropTarget* target, QObject* parent)
        : QObject(parent)
        , m_target(target)
    { }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Only a drag this process started has a source object.
            COleDataObject data(drag->mimeData(), drag->source() != nullptr);
            const QPoint at = drag->position().toPoint();
            const POINT point{at.x(), at.y()};
            const bool entering = event->type() == QEvent::DragEnter;
            // Kept for the drop, which passes it to OnDrop and is refused when it is none.
            m_effect = entering ? m_target->OnDragEnter(&data, keyState(drag), point)
                                : m_target->OnDragOver(&data, keyState(drag), point);
            if (m_effect != DROPEFFECT_NONE) {
                drag->setDropAction(toAction(m_effect));
                drag->accept();
            } else if (entering) {
                // Taken all the same, so the moves that follow are asked.
                drag->accept();
            } else {
                drag->ignore();
            }
            // Returning true stops the event here, so the widget's own drag handlers do not run as
            // well.
            return true;
        }
        case QEvent::DragLeave:
            m_target->OnDragLeave();
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            COleDataObject data(drop->mimeData(), drop->source() != nullptr);
            const QPoint at = drop->position().toPoint();
            // The last enter or move refused, so the target is told the drag left and OnDrop is
            // not called.
            if (m_effect == DROPEFFECT_NONE) {
                m_target->OnDragLeave();
                drop->ignore();
            } else if (m_target->OnDrop(&data, m_effect, POINT{at.x(), at.y()})) {
                drop->setDropAction(toAction(m_effect));
                drop->accept();
            } else {
                drop->ignore();
            }
            // Reset so that an effect from this drag cannot carry over into the next one.
            m_effect = DROPEFFECT_NONE;
            return true;
        }
        default:
            return false;
        }
    }

private:
    COleDropTarget* m_target;
    DROPEFFECT m_effect = DROPEFFECT_NONE;
};

} // namespace

COleDropTarget::COleDropTarget() = default;

COleDropTarget::~COleDropTarget()
{
    Revoke();
}

BOOL COleDropTarget::Register(CView* view)
{
    // The cast picks the QWidget overload; without it the call would choose this one again and
    // never end. m_view is set only after success, so a failed attempt leaves an earlier
    // registration as it was.
    if (!view || !Register(static_cast<QWidget*>(view)))
        return FALSE;
    m_view = view;
    return TRUE;
}

BOOL COleDropTarget::Register(QWidget* widget)
{
    // One target serves one widget at a time; Revoke must come before registering another.
    if (!widget || m_widget || m_filter)
        return FALSE;
    m_widget = widget;
    auto* filter = new DropFilter(this, widget);
    widget->setAcceptDrops(true);
    widget->installEventFilter(filter);
    m_filter = filter;
    return TRUE;
}

void COleDropTarget::Revoke()
{
    if (m_widget)
        m_widget->setAcceptDrops(false);
    // Deleting the filter also removes it from the widget's event filters and child list, so no
    // later event reaches this target.
    delete m_filter.data(); // null when the widget went first
    m_filter = nullptr;
    m_widget = nullptr;
    m_view = nullptr;
}

DROPEFFECT COleDropTarget::OnDragEnter(COleDataObject* data, DWORD keyState, POINT point)
{
    // Without a view, as after registering a plain widget, the base handlers refuse everything, so
    // a subclass has to override them to accept a drop.
    return m_view ? m_view->OnDragEnter(data, keyState, point) : DROPEFFECT_NONE;
}

DROPEFFECT COleDropTarget::OnDragOver(COleDataObject* data, DWORD keyState, POINT point)
{
    return m_view ? m_view->OnDragOver(data, keyState, point) : DROPEFFECT_NONE;
}

BOOL COleDropTarget::OnDrop(COleDataObject* data, DROPEFFECT effect, POINT point)
{
    return m_view ? m_view->OnDrop(data, effect, point) : FALSE;
}

void COleDropTarget::OnDragLeave()
{
    if (m_view)
        m_view->OnDragLeave();
}
