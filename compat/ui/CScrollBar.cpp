/*
 * Drives a QScrollBar through scroll bar calls; without a control, setters do nothing and getters
 * report 0.
 */
#include "compat/ui/CScrollBar.h"

#include "compat/ui/DialogBuilder.h"

#include <QScrollBar>

#include <algorithm>

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!parent || !parent->widget() || widget())
        return FALSE;
    compat::DialogControl description;
    description.kind = compat::ControlKind::ScrollBar;
    description.id = static_cast<int>(id);
    // This style bit makes the bar vertical and must be in the description before the control is
    // made.
    if (style & 0x0001)
        description.addStyle(compat::ControlStyle::Vert);
    QWidget* made = compat::ui::createControlAt(parent->widget(), description, style, rect);
    return made && Attach(made);
}

QScrollBar* CScrollBar::control() const
{
    return qobject_cast<QScrollBar*>(widget());
}

void CScrollBar::SetScrollRange(int minimum, int maximum, BOOL)
{
    if (QScrollBar* s = control())
        s->setRange(minimum, std::max(minimum, maximum));
}

void CScrollBar::GetScrollRange(int* minimum, int* maximum) const
{
    QScrollBar* s = control();
    // Either pointer may be null when the caller wants just one bound.
    if (minimum)
        *minimum = s ? s->minimum() : 0;
    if (maximum)
        *maximum = s ? s->maximum() : 0;
}

int CScrollBar::SetScrollPos(int position, BOOL)
{
    QScrollBar* s = control();
    if (!s)
        return 0;
    const int previous = s->value();
    // QScrollBar bounds the value itself: with range 0 to 50, setting 80 stores 50.
    s->setValue(position);
    return previous;
}

int CScrollBar::GetScrollPos() const
{
    return control() ? control()->value() : 0;
}
