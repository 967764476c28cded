/*
 * Drives a QProgressBar through progress control calls, keeping positions inside the range.
 */
#include "compat/ui/CProgressCtrl.h"

#include "compat/ui/DialogBuilder.h"

#include <QProgressBar>

#include <algorithm>

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!parent || !parent->widget() || widget())
        return FALSE;
    compat::DialogControl description;
    description.kind = compat::ControlKind::Progress;
    description.id = static_cast<int>(id);

    QWidget* made = compat::ui::createControlAt(parent->widget(), description, style, rect);
    return made && Attach(made);
}

QProgressBar* CProgressCtrl::control() const
{
    return qobject_cast<QProgressBar*>(widget());
}

void CProgressCtrl::SetRange32(int lower, int upper)
{
    if (QProgressBar* p = control())
        p->setRange(lower, std::max(lower, upper));
}

int CProgressCtrl::SetPos(int position)
{
    QProgressBar* p = control();
    if (!p)
        return 0;
    // A QProgressBar that was never set or was reset holds a value below its minimum, so callers
    // get the minimum instead: with range 0 to 100, a stored -1 reads as 0.
    const int previous = std::max(p->value(), p->minimum());
    p->setValue(std::clamp(position, p->minimum(), p->maximum()));
    return previous;
}

int CProgressCtrl::GetPos() const
{
    QProgressBar* p = control();
    return p ? std::max(p->value(), p->minimum()) : 0;
}
