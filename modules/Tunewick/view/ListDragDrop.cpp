// Songs dragged out of the PC lists and the album grid as files, and music
// files dropped on them: imported, and on a playlist added to it too.
#include "modules/Tunewick/CMusicFunDLLInfo.h"
#include "modules/Tunewick/store/MusicDB.h"
#include "modules/Tunewick/view/CTunewickView.h"

#include "datamodel/CFunItemInfo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QUrl>

#include <filesystem>

namespace fs = std::filesystem;
using namespace tunewick;

namespace {

// An event filter on each list's viewport feeds the view: a left press followed by enough movement
// starts a drag built from DragFiles, while enter, move and drop events pass their local paths to
// DropAccepted and OnFilesDropped. SetUpDragDrop installs the filters on the album grid and two
// song lists. While a drag runs, m_pDragSource holds the list it left, and OnFilesDropped compares
// the drop's source with it. Import comes before the playlist step, and the rows are refilled
// last.
bool isFile(const std::u16string& path)
{
    // With the error_code overload, a path that cannot be queried counts as no file instead of
    // throwing inside an event handler.
    std::error_code error;
    return !path.empty() && fs::is_regular_file(fs::path(path), error);
}

std::u16string withoutTrailingSlash(std::u16string path)
{
    // Just one separator is removed: "a/" becomes "a", but "a//" becomes "a/".
    if (!path.empty() && (path.back() == u'\\' || path.back() == u'/'))
        path.pop_back();
    return path;
}

std::vector<std::u16string> localPaths(const QMimeData* data)
{
    std::vector<std::u16string> paths;
    if (!data)
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdU16String());
    }
    return paths;
}

// Drags start from the list's viewport and drops land there: one filter
// per list turns the viewport's mouse and drop events into the view's calls.
class DragDropFilter : public QObject
{
public:
    // With the list as its parent, the filter is deleted together with the list, so nobody else
    // has to free it.
    DragDropFilter(CTunewickView& view, QAbstractItemView& list)
        : QObject(&list)
        , m_view(view)
        , m_list(list)
    { }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A negative x means that no drag is armed. Pressing another button disarms too, and
            // returning false leaves the press to the list, which still needs it for selecting.
            m_pressed = mouse->button() == Qt::LeftButton ? mouse->position().toPoint() : QPoint(-1, -1);
            return false;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The distance is |dx| + |dy|: with a start distance of 10, a move of 6 right and 3
            // down (9) is still a click, and 6 and 4 (10) starts the drag.
            if (m_pressed.x() < 0 || !(mouse->buttons() & Qt::LeftButton)
                || (mouse->position().toPoint() - m_pressed).manhattanLength() < QApplication::startDragDistance())
                return false;
            // Disarmed before startDrag, because that call blocks in its own event loop; another
            // drag then needs a new press.
            m_pressed = QPoint(-1, -1);
            startDrag();
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Enter and move events both derive from QDropEvent, so one cast serves the two cases.
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData()->hasUrls() && m_view.DropAccepted(localPaths(drag->mimeData())))
                drag->acceptProposedAction();
            else
                drag->ignore();
            // Consumed either way, so that the list's own drag handling cannot replace the answer
            // just given.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QObject* source = drop->source();
            m_view.OnFilesDropped(source, localPaths(drop->mimeData()));
            drop->acceptProposedAction();
            return true;
        }
        default:
            return false;
        }
    }

private:
    void startDrag()
    {
        const auto files = m_view.DragFiles();
        if (files.empty())
            return;
        QList<QUrl> urls;
        for (const auto& path : files)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdU16String(path)));
        // The QDrag takes ownership of the mime data, and Qt disposes of the QDrag after the drag,
        // so neither is deleted here.
        auto* data = new QMimeData;
        data->setUrls(urls);
        auto* drag = new QDrag(&m_list);
        drag->setMimeData(data);
        // Stored as a QObject address because drop->source() yields one and OnFilesDropped
        // compares the two as plain addresses. It must be set before exec, which returns only when
        // the drag has ended, and cleared after it.
        m_view.m_pDragSource = static_cast<QObject*>(&m_list);
        drag->exec(Qt::CopyAction);
        m_view.m_pDragSource = nullptr;
    }

    CTunewickView& m_view;
    QAbstractItemView& m_list;
    QPoint m_pressed{-1, -1};
};

} // namespace

void CTunewickView::SetUpDragDrop()
{
    std::vector<QAbstractItemView*> lists{m_gridAlbums};
    for (CListCtrl* list : {&m_listLibrary, &m_listTracks})
        lists.push_back(list->control());
    for (QAbstractItemView* list : lists) {
        if (!list)
            continue;
        list->setAcceptDrops(true);
        list->viewport()->setAcceptDrops(true);
        list->viewport()->installEventFilter(new DragDropFilter(*this, *list));
    }
    if (m_gridAlbums)
        QObject::connect(m_gridAlbums, &QListWidget::itemDoubleClicked, this, [this] {
            if (m_pCurList == m_gridAlbums && !m_gridAlbums->SelectedRows().empty())
                FillCurrentList(MIT_ALBUM, CurrentNode());
        });
}

std::vector<std::u16string> CTunewickView::DragFiles() const
{
    std::vector<std::u16string> paths;
    for (const CMusicTrack* track : SelectedTracks()) {
        if (track && isFile(track->pName))
            paths.push_back(track->pName);
    }
    return paths;
}

bool CTunewickView::DropAccepted(const std::vector<std::u16string>& paths)
{
    // One unsuitable path refuses the whole drag: two songs and a folder together are turned down.
    for (const auto& path : paths) {
        if (!isFile(withoutTrailingSlash(path)))
            return false;
    }
    return true;
}

void CTunewickView::OnFilesDropped(const void* source, const std::vector<std::u16string>& paths)
{
    // The view's own drag coming back imports nothing.
    if (source && source == m_pDragSource)
        return;
    const int kind = m_nCurKind;
    if (kind != MIT_LIBRARY && kind != MIT_ALBUM_GRID && kind != MIT_PLAYLIST)
        return;
    // Paths are kept as written: a file system that tells case apart would
    // not find a lower-cased one.
    std::vector<std::u16string> pending;
    for (const auto& path : paths) {
        const std::u16string file = withoutTrailingSlash(path);
        if (isFile(file))
            pending.push_back(file);
    }
    if (pending.empty())
        return;
    ImportFiles(pending);
    if (kind == MIT_PLAYLIST) {
        AddToPlaylistOf(CurrentNode(), pending);
        RefillCurrentList();
    }
}
