/*
 * Works a QTextEdit through edit control calls, with positions counted in characters of its plain
 * text.
 */
#include "compat/ui/CRichEditCtrl.h"

#include "compat/ui/DialogBuilder.h"

#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>

BOOL CRichEditCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!parent || !parent->widget() || widget())
        return FALSE;
    compat::DialogControl description;
    description.kind = compat::ControlKind::RichEdit;
    description.id = static_cast<int>(id);
    QWidget* made = compat::ui::createControlAt(parent->widget(), description, style, rect);
    return made && Attach(made);
}

QTextEdit* CRichEditCtrl::control() const
{
    return qobject_cast<QTextEdit*>(widget());
}

void CRichEditCtrl::LimitText(long count)
{
    // Kept for the length checks of the callers; QTextEdit has no limit.
    if (QTextEdit* e = control())
        e->setProperty("verdigo.limit", static_cast<qlonglong>(count));
}

long CRichEditCtrl::GetTextLength() const
{
    return control() ? static_cast<long>(control()->toPlainText().size()) : 0;
}

BOOL CRichEditCtrl::SetReadOnly(BOOL readOnly)
{
    if (QTextEdit* e = control())
        e->setReadOnly(readOnly != FALSE);
    return TRUE;
}

void CRichEditCtrl::SetSel(long start, long end)
{
    QTextEdit* e = control();
    if (!e)
        return;
    QTextCursor cursor = e->textCursor();
    const long length = static_cast<long>(e->toPlainText().size());
    // A negative or too large end means the end of the text. It is settled before start, whose
    // upper bound it is. With 10 characters, (0, -1) selects everything, (4, 99) gives 4 to 10 and
    // (12, 5) an empty selection at 5.
    if (end < 0 || end > length)
        end = length;
    start = std::clamp(start, 0L, end);
    cursor.setPosition(static_cast<int>(start));
    // The first setPosition moves the anchor too; KeepAnchor then stretches the selection from
    // there.
    cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
    // textCursor() returned a copy, so the selection shows only once it is set back.
    e->setTextCursor(cursor);
}

void CRichEditCtrl::ReplaceSel(const char16_t* text)
{
    // insertText replaces the selected text, or inserts at the caret when nothing is selected.
    if (QTextEdit* e = control())
        e->textCursor().insertText(compat::ui::toQString(text ? text : u""));
}
