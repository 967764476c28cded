// The missing mark of the song lists: a library row whose file is gone, a
// phone row whose song has no copy on the PC (in the library list or either
// imported library). The rows are checked as they are drawn, so a file that
// goes or comes while its row is shown changes the mark the next time the
// list paints; the playing and paused marks are left alone.
#include "modules/Tunewick/view/CTunewickView.h"

#include "datamodel/CAudioFile.h"
#include "modules/Tunewick/import/LibraryImport.h"
#include "modules/Tunewick/player/ViewPlayback.h"

#include <QEvent>
#include <QTreeWidget>

#include <filesystem>

using namespace tunewick;

namespace {

bool songFileExists(const CMusicTrack* track)
{
    std::error_code error;
    return track && !track->pName.empty() && std::filesystem::is_regular_file(track->pName, error);
}

// A known size that differs rules a track out without touching its file.
bool maybeSameSong(const CAudioFile* song, CMusicTrack* track)
{
    if (track && track->m_nFileSize != 0 && song->m_nSize >= 0
        && track->m_nFileSize != static_cast<std::uint64_t>(song->m_nSize))
        return false;
    return CTunewickView::IsSameSong(song, track);
}

// Marks the rows a list is about to draw.
class MarkOnPaint : public QObject
{
public:
    MarkOnPaint(CTunewickView& view, CListCtrl& list)
        : QObject(list.control())
        , m_view(view)
        , m_list(list)
    { }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_view.MarkMissingRows(m_list);
        return false;
    }

private:
    CTunewickView& m_view;
    CListCtrl& m_list;
};

} // namespace

bool CTunewickView::HasLocalCopy(const CAudioFile* song) const
{
    if (!song)
        return true;
    for (int row = 0; row < m_listLibrary.GetItemCount(); ++row) {
        if (maybeSameSong(song, reinterpret_cast<CMusicTrack*>(m_listLibrary.GetItemData(row))))
            return true;
    }
    std::vector<CMusicTrack*> imported;
    WmpLibrary().GetAllTracks(imported);
    ITunesLibrary().GetAllTracks(imported);
    for (CMusicTrack* track : imported) {
        if (maybeSameSong(song, track))
            return true;
    }
    return false;
}

void CTunewickView::MarkMissingRows(CListCtrl& list)
{
    const QTreeWidget* tree = list.control();
    const int count = list.GetItemCount();
    // A hidden list is marked when it is drawn.
    if (!tree || count == 0 || !tree->isVisible())
        return;
    // The rows in sight.
    const QModelIndex top = tree->indexAt(QPoint(1, 1));
    const QModelIndex bottom = tree->indexAt(QPoint(1, tree->viewport()->height() - 1));
    MarkMissingRows(list, top.isValid() ? top.row() : 0, bottom.isValid() ? bottom.row() : count - 1);
}

void CTunewickView::MarkMissingRows(CListCtrl& list, int first, int last)
{
    const bool handset = &list == &m_listHandset || &list == &m_listHandsetFolder;
    for (int row = std::max(first, 0); row <= last && row < list.GetItemCount(); ++row) {
        const DWORD_PTR data = list.GetItemData(row);
        if (!data)
            continue;
        const bool missing = handset ? !HasLocalCopy(reinterpret_cast<const CAudioFile*>(data))
                                     : !songFileExists(reinterpret_cast<const CMusicTrack*>(data));
        const int mark = GetRowMark(list, row);
        // Only a change is written: the list paints again after each.
        if (missing && mark == kMarkNone)
            SetRowMark(list, row, kMarkMissing);
        else if (!missing && mark == kMarkMissing)
            SetRowMark(list, row, kMarkNone);
    }
}

void CTunewickView::SetUpMissingMarks()
{
    for (CListCtrl* list : {&m_listLibrary, &m_listTracks, &m_listHandset, &m_listHandsetFolder}) {
        if (QTreeWidget* tree = list->control())
            tree->viewport()->installEventFilter(new MarkOnPaint(*this, *list));
    }
}
