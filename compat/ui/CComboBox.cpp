/*
 * Gives a QComboBox the calls and return values of a Win32 combo box. Create builds and attaches
 * the widget; each other method fetches it through control() and has a fallback for when there is
 * none. Item positions start at 0, and -1 stands for failure or no selection.
 */
#include "compat/ui/CComboBox.h"

#include "compat/ui/DialogBuilder.h"

#include <QComboBox>

#include <algorithm>

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!parent || !parent->widget() || widget())
        return FALSE;
    compat::DialogControl description;
    description.kind = compat::ControlKind::ComboBox;
    description.id = static_cast<int>(id);

    // The low two bits hold the type: 2 is CBS_DROPDOWN, with an edit field, while 3,
    // CBS_DROPDOWNLIST, doesn't get the DropDown style.
    if ((style & 0x3) == 2)
        description.addStyle(compat::ControlStyle::DropDown);
    QWidget* made = compat::ui::createControlAt(parent->widget(), description, style, rect);
    return made && Attach(made);
}

QComboBox* CComboBox::control() const
{
    return qobject_cast<QComboBox*>(widget());
}

int CComboBox::AddString(const char16_t* text)
{
    QComboBox* c = control();
    if (!c)
        return -1;
    c->addItem(compat::ui::toQString(text ? text : u""));
    return c->count() - 1;
}

int CComboBox::InsertString(int index, const char16_t* text)
{
    QComboBox* c = control();
    if (!c)
        return -1;
    // An index of -1, or one past the end, appends; the return value is the position really used.
    if (index < 0 || index > c->count())
        index = c->count();
    c->insertItem(index, compat::ui::toQString(text ? text : u""));
    return index;
}

int CComboBox::DeleteString(UINT index)
{
    QComboBox* c = control();
    // As the index is unsigned, -1 arrives as 4294967295 and is refused by the same test.
    if (!c || index >= static_cast<UINT>(c->count()))
        return -1;
    c->removeItem(static_cast<int>(index));
    // Returns the number of items left, so deleting one of three gives 2.
    return c->count();
}

void CComboBox::ResetContent()
{
    if (QComboBox* c = control())
        c->clear();
}

int CComboBox::GetCount() const
{
    return control() ? control()->count() : 0;
}

int CComboBox::GetCurSel() const
{
    return control() ? control()->currentIndex() : -1;
}

int CComboBox::SetCurSel(int index)
{
    QComboBox* c = control();
    if (!c)
        return -1;
    const bool valid = index >= 0 && index < c->count();
    // An invalid index still has an effect: it clears the selection before -1 is returned.
    c->setCurrentIndex(valid ? index : -1);
    return valid ? index : -1;
}

int CComboBox::GetLBText(int index, std::u16string& text) const
{
    QComboBox* c = control();
    if (!c || index < 0 || index >= c->count())
        return -1;
    // Reached only for a valid index, so on failure the caller's text stays as it was. The result
    // counts UTF-16 units.
    text = compat::ui::fromQString(c->itemText(index));
    return static_cast<int>(text.size());
}

int CComboBox::FindStringExact(int start, const char16_t* text) const
{
    QComboBox* c = control();
    if (!c || !text || c->count() == 0)
        return -1;
    const QString wanted = compat::ui::toQString(text);
    const int count = c->count();
    // With 4 items and start 2, the search visits 3, 0, 1 and 2, so the start item comes last.
    // Start 3 gives first 4, which the remainder below turns into 0.
    const int first = start < 0 || start >= count ? 0 : start + 1;
    for (int n = 0; n < count; ++n) {
        const int i = (first + n) % count;
        if (c->itemText(i).compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int CComboBox::SetItemData(int index, DWORD_PTR data)
{
    QComboBox* c = control();
    if (!c || index < 0 || index >= c->count())
        return -1;
    // Stored as qulonglong so that GetItemData reads the full value back with toULongLong.
    c->setItemData(index, QVariant::fromValue<qulonglong>(data));
    return 0;
}

DWORD_PTR CComboBox::GetItemData(int index) const
{
    QComboBox* c = control();
    // An item without data and an index out of range both give 0, the same as a stored 0.
    return c ? static_cast<DWORD_PTR>(c->itemData(index).toULongLong()) : 0;
}
