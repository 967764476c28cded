/*
 * Fills, sorts and empties the list of recipients. Each row's item data is a bare pointer to a
 * record held in m_records, and sorting compares those records, not the cells on show. A column
 * click settles the direction and column, then sorts through SortRows, which passes the list
 * itself to the comparison.
 */
#include "modules/Postwise/view/RecipientPickList.h"

#include "compat/win/Locale.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(RecipientPickList, CiList)
ON_MESSAGE(WM_LIST_COLUMN_CLICK, &RecipientPickList::OnColumnClickMsg)
END_MESSAGE_MAP()

namespace {

int comparePickRows(LPARAM a, LPARAM b, LPARAM list)
{
    const auto* first = reinterpret_cast<const PickRow*>(a);
    const auto* second = reinterpret_cast<const PickRow*>(b);
    if (!first || !second)
        return 0;
    return reinterpret_cast<const RecipientPickList*>(list)->CompareRows(*first, *second);
}

} // namespace

RecipientPickList::RecipientPickList() = default;
RecipientPickList::~RecipientPickList() = default;

int RecipientPickList::AppendRow(
    const std::u16string& name, const std::u16string& number, const std::u16string& type, int image)
{
    auto record = std::make_unique<PickRow>();
    record->texts[0] = name;
    record->texts[1] = number;
    record->texts[2] = type;
    const int row = InsertItem(GetItemCount(), name.c_str(), image);
    // A refused insert leaves before the record is stored, so the unique_ptr frees it.
    if (row < 0)
        return row;
    SetItemText(row, 1, number.c_str());
    SetItemText(row, 2, type.c_str());
    SetItemData(row, reinterpret_cast<DWORD_PTR>(record.get()));
    // Growing the vector moves the unique_ptrs, not the records, so the pointers in the rows stay
    // good.
    m_records.push_back(std::move(record));
    return row;
}

void RecipientPickList::ClearRows()
{
    // Cleared first, so RowAt gives null and not a freed record once m_records is emptied.
    for (int row = 0; row < GetItemCount(); ++row)
        SetItemData(row, 0);
    DeleteAllItems();
    m_records.clear();
}

const PickRow* RecipientPickList::RowAt(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return nullptr;
    return reinterpret_cast<const PickRow*>(GetItemData(row));
}

int RecipientPickList::CompareRows(const PickRow& a, const PickRow& b) const
{
    const int column = std::clamp(m_nPickColumn, 0, 2);
    const int order = compat::foldNoCase(a.texts[column]).compare(compat::foldNoCase(b.texts[column]));
    const int result = order < 0 ? -1 : (order > 0 ? 1 : 0);
    // Any order but -1 sorts ascending: "Ann" against "bob" gives -1, and 1 when the order is -1.
    return m_nSortOrder == -1 ? -result : result;
}

void RecipientPickList::SortRows()
{
    SortItems(&comparePickRows, reinterpret_cast<DWORD_PTR>(this));
}

void RecipientPickList::SortByFirstColumn()
{
    m_nPickColumn = 0;
    SortRows();
}

LRESULT RecipientPickList::OnColumnClickMsg(WPARAM column, LPARAM lParam)
{
    const LRESULT result = OnColumnClick(column, lParam);
    if (m_nSortOrder == 0)
        m_nSortOrder = 1;
    m_nPickColumn = std::clamp(static_cast<int>(column), 0, 2);
    SortRows();
    return result;
}
