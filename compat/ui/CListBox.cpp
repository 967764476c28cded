/*
 * Gives a Qt list widget the calls of a Win32 list box, with rows addressed from 0. The widget's
 * items hold the text, the selection and the caller's data value, so nothing is cached here. An
 * index out of range fails in reads and deletions, but appends in InsertString and clears the
 * selection in SetCurSel.
 */
#include "compat/ui/CListBox.h"

#include "compat/ui/DialogBuilder.h"

#include <QListWidget>

#include <algorithm>

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!parent || !parent->widget() || widget())
        return FALSE;
    compat::DialogControl description;
    description.kind = compat::ControlKind::ListBox;
    description.id = static_cast<int>(id);

    QWidget* made = compat::ui::createControlAt(parent->widget(), description, style, rect);
    return made && Attach(made);
}

QListWidget* CListBox::control() const
{
    return qobject_cast<QListWidget*>(widget());
}

int CListBox::AddString(const char16_t* text)
{
    QListWidget* l = control();
    if (!l)
        return -1;
    l->addItem(compat::ui::toQString(text ? text : u""));
    return l->count() - 1;
}

int CListBox::InsertString(int index, const char16_t* text)
{
    QListWidget* l = control();
    if (!l)
        return -1;
    if (index < 0 || index > l->count())
        index = l->count();
    l->insertItem(index, compat::ui::toQString(text ? text : u""));
    return index;
}

int CListBox::DeleteString(UINT index)
{
    QListWidget* l = control();
    // The index is unsigned, so a negative argument turns into a huge value and fails this check.
    if (!l || index >= static_cast<UINT>(l->count()))
        return -1;
    // takeItem passes ownership to the caller, so the item must be deleted here.
    delete l->takeItem(static_cast<int>(index));
    return l->count();
}

void CListBox::ResetContent()
{
    if (QListWidget* l = control())
        l->clear();
}

int CListBox::GetCount() const
{
    return control() ? control()->count() : 0;
}

int CListBox::GetCurSel() const
{
    QListWidget* l = control();
    // clearSelection leaves the current item in place, so after SetCurSel(-1) the current row
    // alone would still name a row.
    return l && l->currentItem() && l->currentItem()->isSelected() ? l->currentRow() : -1;
}

int CListBox::SetCurSel(int index)
{
    QListWidget* l = control();
    if (!l)
        return -1;
    // Qt emits its selection signals during the calls below, so the flag must be set before them
    // and cleared after.
    l->setProperty("verdigo.quiet", true);
    if (index < 0 || index >= l->count()) {
        l->clearSelection();
        index = -1;
    } else {
        l->setCurrentRow(index);
    }
    l->setProperty("verdigo.quiet", false);
    return index;
}

int CListBox::GetText(int index, std::u16string& text) const
{
    QListWidget* l = control();
    if (!l || index < 0 || index >= l->count())
        return -1;
    text = compat::ui::fromQString(l->item(index)->text());
    // Counts UTF-16 units, so a character stored as a surrogate pair adds two.
    return static_cast<int>(text.size());
}

int CListBox::SetItemData(int index, DWORD_PTR data)
{
    QListWidget* l = control();
    if (!l || index < 0 || index >= l->count())
        return -1;
    l->item(index)->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return 0;
}

DWORD_PTR CListBox::GetItemData(int index) const
{
    QListWidget* l = control();
    if (!l || index < 0 || index >= l->count())
        return 0;
    // An item whose data was never set also reads as 0, the same answer as for a bad index.
    return static_cast<DWORD_PTR>(l->item(index)->data(Qt::UserRole).toULongLong());
}
