#include "compat/ui/CStatic.h"

#include "compat/ui/DialogBuilder.h"

#include <QLabel>

#include <algorithm>

BOOL CStatic::Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!parent || !parent->widget() || widget())
        return FALSE;
    compat::DialogControl spec;
    spec.kind = compat::ControlKind::Static;
    spec.id = static_cast<int>(id);
    spec.text = text ? text : u"";
    if (style & 0x0100)
        spec.styles.push_back("NOTIFY");
    if ((style & 0x3) == 1)
        spec.styles.push_back("CENTER");
    if ((style & 0x3) == 2)
        spec.styles.push_back("RIGHT");
    QWidget* made = compat::ui::createControlAt(parent->widget(), spec, style, rect);
    return made && Attach(made);
}

QLabel* CStatic::control() const
{
    return qobject_cast<QLabel*>(widget());
}
