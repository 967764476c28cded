/*
 * Builds a text label through createControlAt, turning Win32 style bits into the description's
 * style flags, and attaches the result; control() gives it back as a QLabel.
 */
#include "compat/ui/CStatic.h"

#include "compat/ui/DialogBuilder.h"

#include <QLabel>

#include <algorithm>

BOOL CStatic::Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!parent || !parent->widget() || widget())
        return FALSE;
    compat::DialogControl description;
    description.kind = compat::ControlKind::Static;
    description.id = static_cast<int>(id);
    description.text = text ? text : u"";
    if (style & 0x0100)
        description.addStyle(compat::ControlStyle::Notify);
    // The low two bits are compared as one number, so 3 selects neither Center nor Right.
    if ((style & 0x3) == 1)
        description.addStyle(compat::ControlStyle::Center);
    if ((style & 0x3) == 2)
        description.addStyle(compat::ControlStyle::Right);
    QWidget* made = compat::ui::createControlAt(parent->widget(), description, style, rect);
    return made && Attach(made);
}

QLabel* CStatic::control() const
{
    return qobject_cast<QLabel*>(widget());
}
