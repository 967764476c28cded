// CxListCtrl: dragging rows out as files and taking dropped files.
#include "compat/trellis/CxListCtrl.h"

#include "compat/trellis/ListDragDrop.h"
#include "compat/ui/COleDataObject.h"

#include <QDrag>
#include <QTreeWidget>

#include <cstdint>

void CxListCtrl::EnableDrag(BOOL on, void* parameter, ListDragCallback callback)
{
    // The flag and callback are read when a drag starts, so nothing needs refreshing here.
    m_bDrag = on;
    m_dragParameter = parameter;
    m_dragCallback = callback;
}

void CxListCtrl::EnableDrop(BOOL on, void* parameter, ListDropCallback callback)
{
    m_bDrop = on;
    m_dropParameter = parameter;
    m_dropCallback = callback;
    // The drag helper must follow the new setting. Before the hooks are installed there is none.
    if (m_dragDrop)
        m_dragDrop->refresh();
}

BOOL CxListCtrl::_ComposeList(std::u16string& paths, std::u16string& names)
{
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) {
        std::u16string path;
        // A skipped row adds to neither text, so line n of the names always belongs to line n of
        // the paths.
        if (!m_dragCallback || m_dragCallback(m_dragParameter, this, row, path) == 0 || path.empty())
            continue;
        // Either slash ends the folder part: "C:/a/b.txt" gives "b.txt". A path without one is its
        // own name.
        const std::size_t cut = path.find_last_of(u"/\\");
        paths += path + u'\n';
        names += (cut == std::u16string::npos ? path : path.substr(cut + 1)) + u'\n';
    }
    // Two paths a and b become "a\nb\n\n"; no paths leave the text empty.
    if (!paths.empty())
        paths += u'\n';
    if (!names.empty())
        names += u'\n';
    return !paths.empty();
}

void CxListCtrl::BeginDrag()
{
    QAbstractItemView* view = itemView();
    if (!m_bDrag || !view)
        return;
    // The parent gets this member's address, not the handle itself, so it must hold its value
    // until the end message has been sent.
    m_dragSource = m_hWnd;
    CWnd* parent = GetParent();
    if (parent)
        parent->SendMessage(WM_CXLIST_BEGINDRAG, 0, reinterpret_cast<LPARAM>(&m_dragSource));
    std::u16string paths;
    std::u16string names;
    if (_ComposeList(paths, names)) {
        // The drag owns its data; a drop on one of our own lists reads the
        // source back from it.
        auto* drag = new QDrag(view->viewport());
        drag->setMimeData(compat::trellis::makeListDragData(paths, m_hWnd));
        const QPixmap picture = compat::trellis::listDragPixmap(*this);
        if (!picture.isNull()) {
            drag->setPixmap(picture);
            drag->setHotSpot(QPoint(-12, -8));
        }
        // exec returns only when the drag is over.
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    }
    // The end follows every begin, even when no row gave a path and no drag took place.
    if (parent)
        parent->SendMessage(WM_CXLIST_ENDDRAG, reinterpret_cast<WPARAM>(&m_dragSource), 0);
    m_dragSource = nullptr;
}

BOOL CxListCtrl::CanTakeDrop(COleDataObject* data) const
{
    if (!m_bDrop || !data || data->files().empty())
        return FALSE;
    // Without a check function any non-empty file drop is taken.
    return !m_dropCheck || m_dropCheck(data) != 0;
}

int CxListCtrl::TakeDrop(COleDataObject* data)
{
    if (!CanTakeDrop(data))
        return 0;
    // The callbacks run over a copy of the list. The count goes back even when no callback is set.
    const std::vector<std::u16string> files = data->files();
    const HWND source = compat::trellis::listDragSource(data->mimeData());
    const int count = static_cast<int>(files.size());
    if (m_dropCallback)
        for (int i = 0; i < count; ++i)
            m_dropCallback(m_dropParameter, source, files[static_cast<std::size_t>(i)].c_str(), i, count);
    return count;
}
