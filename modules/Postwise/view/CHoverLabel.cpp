/*
 * Switches a label's text colour on hover. A filter object on the label's widget forwards moves
 * and leaving to the label, which sets its flags and asks for a repaint; Paint then picks the
 * colour.
 */
#include "modules/Postwise/view/CHoverLabel.h"

#include <QEvent>
#include <QWidget>

namespace {

// Hands the label's mouse moves and its leaving to the label.
class HoverLabelMouse : public QObject
{
public:
    HoverLabelMouse(CHoverLabel* label, QWidget* widget)
        : QObject(widget)
        , m_label(label)
    { }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove)
            m_label->OnMouseMove();
        else if (event->type() == QEvent::Leave)
            m_label->OnMouseLeave();
        return false;
    }

private:
    CHoverLabel* m_label;
};

} // namespace

CHoverLabel::CHoverLabel() = default;

CHoverLabel::~CHoverLabel()
{
    // The widget owns the filter and may outlive this label, so the filter must go first or it
    // would call a dead label. If the widget went first, the pointer is already null and the
    // delete does nothing.
    delete m_mouse.data();
}

void CHoverLabel::PreSubclassWindow()
{
    CLabel::PreSubclassWindow();
    watch();
}

void CHoverLabel::watch()
{
    QWidget* w = widget();
    if (!w || m_mouse)
        return;
    // Moves without a button pressed are what start the hover.
    w->setMouseTracking(true);
    auto* filter = new HoverLabelMouse(this, w);
    w->installEventFilter(filter);
    m_mouse = filter;
}

void CHoverLabel::Paint(QPainter& painter)
{
    m_textColour = m_bHover ? kHoverText : kPlainText;
    CLabel::Paint(painter);
}

void CHoverLabel::OnMouseMove()
{
    if (m_bTracking)
        return;
    m_bTracking = true;
    m_bHover = true;
    if (QWidget* w = widget())
        w->update();
}

void CHoverLabel::OnMouseLeave()
{
    m_bTracking = false;
    m_bHover = false;
    if (QWidget* w = widget())
        w->update();
}
