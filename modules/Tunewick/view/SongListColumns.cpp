// The song lists' columns and their sorting: all columns are made, the
// first ones shown in their order; a header click sorts by that column.
#include "modules/Tunewick/player/ViewPlayback.h"
#include "modules/Tunewick/store/MusicTrack.h"
#include "modules/Tunewick/view/CTunewickView.h"

#include "compat/ui/UiStrings.h"
#include "datamodel/CAudioFile.h"

#include <QApplication>
#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>

using namespace tunewick;

namespace {

// Rows of the two handset lists carry CAudioFile pointers, those of the other lists CMusicTrack
// pointers. SortList picks its casts by this answer, so a wrong one would read the row data as the
// wrong type.
bool isHandsetList(const CListCtrl& list)
{
    const UINT id = static_cast<UINT>(list.GetDlgCtrlID());
    return id == CTunewickView::kListHandset || id == CTunewickView::kListHandsetFolder;
}

// Clicks and the sort mark index this span by column position, so it has to match, in content and
// order, the columns SetUpColumns inserted for the list.
std::span<const MusicColumn> columnsOf(const CListCtrl& list)
{
    if (isHandsetList(list))
        return kHandsetColumns;
    return kTrackColumns;
}

} // namespace

void CTunewickView::SetUpColumns(MusicSongList& list, std::span<const MusicColumn> columns, std::span<const int> shown)
{
    int index = 0;
    for (const MusicColumn& column : columns)
        list.InsertColumn(index++, column.text ? compat::ui::loadString(column.text).c_str() : u"", 0, column.width);
    QTreeWidget* tree = list.control();
    if (!tree)
        return;
    // The user's saved layout wins over the first columns.
    if (const std::u16string profile = HeaderProfilePath(static_cast<UINT>(list.GetDlgCtrlID())); !profile.empty())
        list.SetHeaderProfile(profile.c_str());
    list.InitColumn(shown.data(), static_cast<int>(shown.size()));
    tree->header()->setSectionsClickable(true);
    // Moving a section changes only its visual place. Its logical index stays, and that is what
    // SyncSortMark counts in.
    tree->header()->setSectionsMovable(true);
}

CTunewickView::SortState* CTunewickView::sortStateOf(const CListCtrl& list)
{
    // m_sort has one entry per list, at the id's distance from kListLibrary, so the list ids must
    // stay consecutive. An id outside the range has no sort state.
    const UINT id = static_cast<UINT>(list.GetDlgCtrlID());
    return id >= kListLibrary && id <= kListHandsetFolder ? &m_sort[id - kListLibrary] : nullptr;
}

CTunewickView::SortState CTunewickView::SortStatus(const CListCtrl& list) const
{
    // The cast lets this const method share the lookup. The caller gets a copy, or a default state
    // for a list without an entry.
    const SortState* state = const_cast<CTunewickView*>(this)->sortStateOf(list);
    return state ? *state : SortState{};
}

void CTunewickView::OnListColumnClick(UINT id, NMHDR* header, LRESULT* result)
{
    *result = 0;
    auto* record = reinterpret_cast<NMLISTVIEW*>(header);
    // The order must follow the control ids, since the id's distance from kListLibrary picks the
    // entry; the range check below comes before that use.
    CListCtrl* lists[] = {&m_listLibrary, &m_listTracks, &m_listHandset, &m_listHandsetFolder};
    if (!record || id < kListLibrary || id > kListHandsetFolder)
        return;
    CListCtrl& list = *lists[id - kListLibrary];
    const auto columns = columnsOf(list);
    if (record->iSubItem < 0 || record->iSubItem >= static_cast<int>(columns.size()))
        return;
    SortByColumn(list, columns[static_cast<std::size_t>(record->iSubItem)].id);
}

void CTunewickView::SyncSortMark(CListCtrl& list)
{
    auto* skinned = dynamic_cast<CiList*>(&list);
    const SortState* state = sortStateOf(list);
    if (!skinned || !state)
        return;
    const auto columns = columnsOf(list);
    // If no column has the state's id, the index stays -1, which turns the order to 0 and
    // m_bSorted off below.
    skinned->m_nSortColumn = -1;
    for (int logical = 0; logical < static_cast<int>(columns.size()); ++logical) {
        if (columns[static_cast<std::size_t>(logical)].id == state->column)
            skinned->m_nSortColumn = logical;
    }
    skinned->m_nSortOrder = skinned->m_nSortColumn >= 0 ? state->direction : 0;
    skinned->m_bSorted = skinned->m_nSortOrder != 0;
    if (QTreeWidget* tree = list.control())
        tree->header()->viewport()->update();
}

void CTunewickView::SortByColumn(CListCtrl& list, int column)
{
    SortState* state = sortStateOf(list);
    if (!state || column == kColIcon)
        return;
    // A second click on the same column flips the direction: column 3 clicked three times gives 1,
    // -1, 1, while another column starts at 1 again. This must run before state->column is
    // overwritten, or each click would look like a repeat.
    state->direction = state->column == column && state->direction == 1 ? -1 : 1;
    state->column = column;
    SyncSortMark(list);
    // SortList takes no column; it reads the state stored above.
    SortList(list);
}

void CTunewickView::SortList(CListCtrl& list)
{
    const SortState state = SortStatus(list);
    // Any other direction means no sort is in force, and the rows keep their order.
    if (state.direction != 1 && state.direction != -1)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Row
    {
        DWORD_PTR data;
        bool selected;
        int mark; // the playing and missing marks travel with their rows
    };
    // DeleteAllItems below drops the rows with their selection and marks, so all three values are
    // saved first.
    std::vector<Row> rows;
    for (int row = 0; row < list.GetItemCount(); ++row)
        rows.push_back({list.GetItemData(row), (list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) != 0,
            tunewick::GetRowMark(list, row)});
    const bool handset = isHandsetList(list);
    // Stable, so rows equal in this column keep the order of the previous sort. Rows without data
    // go last in both directions, because that test comes before the direction is used; two such
    // rows count as equal.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        if (!a.data || !b.data)
            return a.data && !b.data;
        if (handset)
            return CompareSongs(*reinterpret_cast<const CAudioFile*>(a.data),
                       *reinterpret_cast<const CAudioFile*>(b.data), state.column, state.direction)
                < 0;
        return CompareTracks(*reinterpret_cast<const CMusicTrack*>(a.data),
                   *reinterpret_cast<const CMusicTrack*>(b.data), state.column, state.direction)
            < 0;
    });
    QWidget* widget = list.widget();
    // Painting is held back while the list is emptied and refilled, which would otherwise show as
    // flicker.
    if (widget)
        widget->setUpdatesEnabled(false);
    list.DeleteAllItems();
    for (const Row& row : rows) {
        if (handset)
            AppendSongRow(list, reinterpret_cast<CAudioFile*>(row.data));
        else
            AppendTrackRow(list, reinterpret_cast<CMusicTrack*>(row.data));
        // The row just appended is the last one, so its saved selection and mark go to
        // GetItemCount() - 1.
        if (row.selected)
            list.SetItemState(list.GetItemCount() - 1, LVIS_SELECTED, LVIS_SELECTED);
        if (row.mark != tunewick::kMarkNone)
            tunewick::SetRowMark(list, list.GetItemCount() - 1, row.mark);
    }
    if (widget)
        widget->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    // Comes last, when the rows have their final places: a row number taken before the sort may
    // now point at another song.
    if (m_playback)
        m_playback->AfterSort(list);
}
