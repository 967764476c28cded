/*
 * Puts a Win32-style slider interface over a QSlider that createControlAt builds and Attach ties
 * to the object. The other methods reach the widget through control(); with no slider attached,
 * setters do nothing and getters return 0.
 */
#include "compat/ui/CSliderCtrl.h"

#include "compat/ui/DialogBuilder.h"

#include <QSlider>

#include <algorithm>

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // A second call fails once a widget is attached, so the first slider is not replaced.
    if (!parent || !parent->widget() || widget())
        return FALSE;
    compat::DialogControl description;
    description.kind = compat::ControlKind::Slider;
    description.id = static_cast<int>(id);

    if (style & 0x0002)
        description.addStyle(compat::ControlStyle::Vert);
    QWidget* made = compat::ui::createControlAt(parent->widget(), description, style, rect);
    return made && Attach(made);
}

QSlider* CSliderCtrl::control() const
{
    return qobject_cast<QSlider*>(widget());
}

void CSliderCtrl::SetRange(int minimum, int maximum, BOOL)
{
    // A maximum below the minimum is raised to it: SetRange(10, 3) gives the range 10 to 10.
    if (QSlider* s = control())
        s->setRange(minimum, std::max(minimum, maximum));
}

int CSliderCtrl::GetRangeMin() const
{
    return control() ? control()->minimum() : 0;
}

int CSliderCtrl::GetRangeMax() const
{
    return control() ? control()->maximum() : 0;
}

void CSliderCtrl::SetPos(int position)
{
    if (QSlider* s = control())
        s->setValue(position);
}

int CSliderCtrl::GetPos() const
{
    return control() ? control()->value() : 0;
}

void CSliderCtrl::SetPageSize(int size)
{
    if (QSlider* s = control())
        s->setPageStep(size);
}

void CSliderCtrl::SetLineSize(int size)
{
    if (QSlider* s = control())
        s->setSingleStep(size);
}
