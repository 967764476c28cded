/*
 * Presents a QScrollBar as an up-down control: Create builds and attaches it, and the other
 * methods work on it through control(). Without one, setters change nothing and positions read as
 * 0.
 */
#include "compat/ui/CSpinButtonCtrl.h"

#include "compat/ui/DialogBuilder.h"

#include <QScrollBar>

#include <algorithm>

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!parent || !parent->widget() || widget())
        return FALSE;
    compat::DialogControl description;
    description.kind = compat::ControlKind::Spin;
    description.id = static_cast<int>(id);
    QWidget* made = compat::ui::createControlAt(parent->widget(), description, style, rect);
    return made && Attach(made);
}

QScrollBar* CSpinButtonCtrl::control() const
{
    return qobject_cast<QScrollBar*>(widget());
}

void CSpinButtonCtrl::SetRange32(int lower, int upper)
{
    // The bounds may come in either order: SetRange32(100, 0) sets 0 to 100.
    if (QScrollBar* s = control())
        s->setRange(std::min(lower, upper), std::max(lower, upper));
}

int CSpinButtonCtrl::SetPos32(int position)
{
    QScrollBar* s = control();
    if (!s)
        return 0;
    // Read before setValue overwrites it, as the caller gets the old position back.
    const int previous = s->value();
    s->setValue(position);
    return previous;
}

int CSpinButtonCtrl::GetPos32() const
{
    return control() ? control()->value() : 0;
}

void CSpinButtonCtrl::SetBuddy(CWnd* buddy)
{
    QScrollBar* s = control();
    if (!s || !buddy)
        return;
    // The text is written when the value changes, not at this call.
    QObject::connect(s, &QScrollBar::valueChanged, s,
        [buddy](int value) { buddy->SetWindowText(compat::ui::fromQString(QString::number(value))); });
}
