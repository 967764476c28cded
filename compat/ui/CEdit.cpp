/*
 * Gives a QLineEdit the calls of an edit box: Create makes and attaches it, and the others turn
 * limits and start and end positions into Qt's terms.
 */
#include "compat/ui/CEdit.h"

#include "compat/ui/DialogBuilder.h"

#include <QLineEdit>

#include <algorithm>

BOOL CEdit::Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!parent || !parent->widget() || widget())
        return FALSE;
    compat::DialogControl description;
    description.kind = compat::ControlKind::Edit;
    description.id = static_cast<int>(id);
    description.text = text ? text : u"";
    if (style & 0x0020)
        description.addStyle(compat::ControlStyle::Password);
    if (style & 0x2000)
        description.addStyle(compat::ControlStyle::Number);
    QWidget* made = compat::ui::createControlAt(parent->widget(), description, style, rect);
    return made && Attach(made);
}

QLineEdit* CEdit::control() const
{
    return qobject_cast<QLineEdit*>(widget());
}

void CEdit::SetLimitText(UINT count)
{
    if (QLineEdit* e = control()) {
        // setMaxLength cuts longer text, so the limit never drops below the present length: a
        // count of 10 with 12 characters gives 12, while 0 or 40000 gives 32767 for shorter text.
        const int limit = count == 0 ? 32767 : static_cast<int>(std::min<UINT>(count, 32767));
        e->setMaxLength(std::max(limit, static_cast<int>(e->text().size())));
    }
}

UINT CEdit::GetLimitText() const
{
    return control() ? static_cast<UINT>(control()->maxLength()) : 0;
}

void CEdit::SetSel(int start, int end)
{
    QLineEdit* e = control();
    if (!e)
        return;
    if (start < 0) {
        e->deselect();
        return;
    }
    const int length = static_cast<int>(e->text().size());
    // A negative end means the end of the text: SetSel(0, -1) on "hello" selects 5 characters from
    // 0.
    if (end < 0 || end > length)
        end = length;
    e->setSelection(start, end - start);
}

void CEdit::GetSel(int& start, int& end) const
{
    QLineEdit* e = control();
    start = end = 0;
    if (!e)
        return;
    // With "ell" of "hello" selected this gives 1 and 4, the end being one past the last
    // character; with no selection both are the cursor position.
    if (e->hasSelectedText()) {
        start = e->selectionStart();
        end = start + static_cast<int>(e->selectedText().size());
    } else {
        start = end = e->cursorPosition();
    }
}

void CEdit::ReplaceSel(const char16_t* text)
{
    if (QLineEdit* e = control())
        e->insert(compat::ui::toQString(text ? text : u""));
}

BOOL CEdit::SetReadOnly(BOOL readOnly)
{
    if (QLineEdit* e = control())
        e->setReadOnly(readOnly != FALSE);
    return TRUE;
}
