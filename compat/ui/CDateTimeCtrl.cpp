/*
 * Wraps a QDateTimeEdit that Create makes and attaches, and converts its value to and from
 * SYSTEMTIME, returning FALSE for a missing widget or a null pointer.
 */
#include "compat/ui/CDateTimeCtrl.h"

#include "compat/ui/DialogBuilder.h"

#include <QDateTimeEdit>

#include <algorithm>

BOOL CDateTimeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // An object holds one control at most, so a second Create fails and the first stays.
    if (!parent || !parent->widget() || widget())
        return FALSE;
    compat::DialogControl description;
    description.kind = compat::ControlKind::DateTime;
    description.id = static_cast<int>(id);
    QWidget* made = compat::ui::createControlAt(parent->widget(), description, style, rect);
    return made && Attach(made);
}

QDateTimeEdit* CDateTimeCtrl::control() const
{
    return qobject_cast<QDateTimeEdit*>(widget());
}

BOOL CDateTimeCtrl::GetTime(SYSTEMTIME* time) const
{
    QDateTimeEdit* e = control();
    if (!e || !time)
        return FALSE;
    // Qt counts Monday as 1 to Sunday as 7, while SYSTEMTIME has Sunday as 0; the remainder maps 7
    // to 0 and keeps 1 to 6.
    const QDateTime value = e->dateTime();
    *time = SYSTEMTIME{static_cast<WORD>(value.date().year()), static_cast<WORD>(value.date().month()),
        static_cast<WORD>(value.date().dayOfWeek() % 7), static_cast<WORD>(value.date().day()),
        static_cast<WORD>(value.time().hour()), static_cast<WORD>(value.time().minute()),
        static_cast<WORD>(value.time().second()), static_cast<WORD>(value.time().msec())};
    return TRUE;
}

BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME* time)
{
    QDateTimeEdit* e = control();
    if (!e || !time)
        return FALSE;
    // wDayOfWeek is ignored; a date such as 31 February returns FALSE before the control is
    // touched.
    const QDate date(time->wYear, time->wMonth, time->wDay);
    const QTime clock(time->wHour, time->wMinute, time->wSecond, time->wMilliseconds);
    if (!date.isValid() || !clock.isValid())
        return FALSE;
    e->setDateTime(QDateTime(date, clock));
    return TRUE;
}
