/*
 * Makes buttons from Win32 button styles and translates their check state to and from 0, 1 and 2.
 * Create fills a control description, has the widget built under the parent and attaches it. The
 * other methods reach the attached widget through control(), and without a QAbstractButton there
 * they answer 0 or do nothing.
 */
#include "compat/ui/CButton.h"

#include "compat/ui/DialogBuilder.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <algorithm>

BOOL CButton::Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // An object that already has a widget is refused, so a second Create can't replace the first
    // control.
    if (!parent || !parent->widget() || widget())
        return FALSE;
    compat::DialogControl description;
    description.kind = compat::ControlKind::Button;
    description.id = static_cast<int>(id);
    description.text = text ? text : u"";
    // The BS_* kind is the low nibble.
    switch (style & 0x0F) {
    // Style 0x50000003 leaves 3 here, a two-state check box; 5 and 6 add the third state.
    case 2:
    case 3:
        description.kind = compat::ControlKind::CheckBox;
        break;
    case 5:
    case 6:
        description.kind = compat::ControlKind::CheckBox;
        description.addStyle(compat::ControlStyle::ThreeState);
        break;
    case 4:
    case 9:
        description.kind = compat::ControlKind::Radio;
        break;
    case 7:
        description.kind = compat::ControlKind::GroupBox;
        break;
    case 1:
        description.addStyle(compat::ControlStyle::Default);
        break;
    default:
        break;
    }
    QWidget* made = compat::ui::createControlAt(parent->widget(), description, style, rect);
    return made && Attach(made);
}

QAbstractButton* CButton::control() const
{
    return qobject_cast<QAbstractButton*>(widget());
}

int CButton::GetCheck() const
{
    QAbstractButton* b = control();
    // Asked first because isChecked() is also true for a partially checked box, which would come
    // out as 1.
    if (auto* box = qobject_cast<QCheckBox*>(b); box && box->checkState() == Qt::PartiallyChecked)
        return 2;
    return b && b->isChecked() ? 1 : 0;
}

void CButton::SetCheck(int check)
{
    QAbstractButton* b = control();
    if (!b)
        return;
    if (auto* box = qobject_cast<QCheckBox*>(b); box && check == 2) {
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
        return;
    }
    // A 2 for a button that is no QCheckBox ends here and simply checks it.
    b->setChecked(check != 0);
}
