// CxFileListCtrl: finding, sorting and dragging the rows' files.
#include "compat/trellis/CxFileListCtrl.h"

#include <QString>
#include <QTreeWidget>

#include <algorithm>

namespace {

int compareNames(const std::u16string& a, const std::u16string& b)
{
    return QString::compare(compat::ui::toQString(a), compat::ui::toQString(b), Qt::CaseInsensitive);
}

} // namespace

// The first row with the name wins when rows from different folders share it. Other selected rows
// are deselected one by one, each search going on from the row just handled.
BOOL CxFileListCtrl::SetCurSelFile(const char16_t* name, BOOL ensureVisible)
{
    if (!name)
        return FALSE;
    for (int row = 0; row < GetItemCount(); ++row) {
        if (compareNames(GetItemFileName(row), name) != 0)
            continue;
        for (int other = GetNextItem(-1, LVNI_SELECTED); other >= 0; other = GetNextItem(other, LVNI_SELECTED))
            if (other != row)
                SetCurUnSel(other);
        SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        if (ensureVisible)
            EnsureVisible(row, FALSE);
        return TRUE;
    }
    return FALSE;
}

// Borrows the item data for the sort: it holds each row's old index while SortItems runs and is
// put back afterwards. Rows "b" and "a" with data 70 and 80 get 0 and 1; sorted ascending they
// read 1 and 0, so saved[1] and saved[0] give back 80 and 70.
void CxFileListCtrl::ReSortAllItems()
{
    QTreeWidget* tree = control();
    if (!tree)
        return;
    // The comparator sees item data; the rows' own data stays untouched by
    // sorting through each row's index into a copy of the names.
    std::vector<std::pair<std::u16string, int>> keyed;
    for (int row = 0; row < GetItemCount(); ++row)
        keyed.emplace_back(GetItemFileName(row), row);
    const bool descending = (GetStyle() & LVS_SORTDESCENDING) != 0;
    std::vector<DWORD_PTR> saved;
    for (int row = 0; row < GetItemCount(); ++row) {
        saved.push_back(GetItemData(row));
        SetItemData(row, static_cast<DWORD_PTR>(row));
    }
    // Passed to the comparator by address from the stack, so it serves only until this method
    // returns.
    struct Context
    {
        const std::vector<std::pair<std::u16string, int>>* names;
        bool descending;
    } context{&keyed, descending};
    SortItems(
        [](LPARAM a, LPARAM b, LPARAM c) {
            const auto* ctx = reinterpret_cast<const Context*>(c);
            const int result = compareNames(
                (*ctx->names)[static_cast<std::size_t>(a)].first, (*ctx->names)[static_cast<std::size_t>(b)].first);
            // Negating swaps the order, while names that differ only in case still compare as
            // equal.
            return ctx->descending ? -result : result;
        },
        reinterpret_cast<DWORD_PTR>(&context));
    for (int row = 0; row < GetItemCount(); ++row) {
        const auto original = static_cast<std::size_t>(GetItemData(row));
        SetItemData(row, saved[original]);
    }
}

// Each file becomes one line in both strings, in the same order, and an empty line closes each.
// Files x and y in /a give the lines "/a/x" and "/a/y" in paths, "x" and "y" in names. A row
// without a folder puts its bare name in both.
BOOL CxFileListCtrl::_ComposeList(std::u16string& paths, std::u16string& names)
{
    if (hasDragCallback())
        return CxListCtrl::_ComposeList(paths, names);
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) {
        const std::u16string name = GetItemFileName(row);
        if (name.empty())
            continue;
        const std::u16string folder = GetItemFileDir(row);
        paths += (folder.empty() ? name : folder + u'/' + name) + u'\n';
        names += name + u'\n';
    }
    // With no file collected the closing line is left out, so paths stays empty and the answer is
    // FALSE.
    if (!paths.empty()) {
        paths += u'\n';
        names += u'\n';
    }
    return !paths.empty();
}
