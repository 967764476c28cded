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
    explicit DropFilter(CView* view)
        : m_view(view)
    { }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Only a drag this process started has a source object.
            COleDataObject data(drag->mimeData(), drag->source() != nullptr);
            const QPoint at = drag->position().toPoint();
            const POINT point{at.x(), at.y()};
            m_effect = event->type() == QEvent::DragEnter ? m_view->OnDragEnter(&data, keyState(drag), point)
                                                          : m_view->OnDragOver(&data, keyState(drag), point);
            if (m_effect == DROPEFFECT_NONE) {
                drag->ignore();
            } else {
                drag->setDropAction(toAction(m_effect));
                drag->accept();
            }
            return true;
        }
        case QEvent::DragLeave:
            m_view->OnDragLeave();
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            COleDataObject data(drop->mimeData(), drop->source() != nullptr);
            const QPoint at = drop->position().toPoint();
            if (m_view->OnDrop(&data, m_effect, POINT{at.x(), at.y()})) {
                drop->setDropAction(toAction(m_effect));
                drop->accept();
            } else {
                drop->ignore();
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    CView* m_view;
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
    if (!view || m_view)
        return FALSE;
    m_view = view;
    m_filter = std::make_unique<DropFilter>(view);
    view->setAcceptDrops(true);
    view->installEventFilter(m_filter.get());
    return TRUE;
}

void COleDropTarget::Revoke()
{
    if (!m_view)
        return;
    m_view->removeEventFilter(m_filter.get());
    m_view->setAcceptDrops(false);
    m_filter.reset();
    m_view = nullptr;
}
