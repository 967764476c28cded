// The mouse and drop side of a CxListCtrl's drag and drop: a press on a row
// followed by a move past the drag distance starts the list's drag; drags
// of files over the list are offered to it, shown by a frame while it would
// take them. Owned by the list's tree widget; GUI thread only.
#pragma once

#include "compat/win/WinMessages.h"
#include "trellisu_export.h"

#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>

#include <string>

class CxListCtrl;
class QMimeData;
class QAbstractItemView;
class QWidget;

namespace compat::trellis {

// The data of a drag of a list's rows: the paths (each followed by "\n")
// as local files, and the source list's window in a format only this
// process can read back.
TRELLISU_EXPORT QMimeData* makeListDragData(const std::u16string& paths, HWND source);
// The source list of a drag this process started; null for any other.
TRELLISU_EXPORT HWND listDragSource(const QMimeData* data);
// The picture under the cursor: the first selected row's icon and text,
// with the number of rows when there are more.
TRELLISU_EXPORT QPixmap listDragPixmap(const CxListCtrl& list);

class ListDragDrop : public QObject
{
public:
    ListDragDrop(CxListCtrl* list, QObject* parent);

    // Handles the mouse and drops of one view of the list's rows.
    void watch(QAbstractItemView* view);
    // Follows the list's drop switch.
    void refresh();
    void detach() { m_list = nullptr; }

    // The frame shown while a drop would be taken; null when none.
    QWidget* dropFrame() const { return m_frame; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFrame(QWidget* viewport, bool show);

    CxListCtrl* m_list;
    QPoint m_pressAt;
    bool m_pressed = false;
    QPointer<QWidget> m_frame;
};

} // namespace compat::trellis
