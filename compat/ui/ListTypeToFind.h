// Type-to-find over a list control's rows: what is typed in the focused list
// selects the next row whose shown text (CListCtrl::ShownText) starts with
// it, case aside, as QAbstractItemView does with the texts its rows hold, so
// lists that draw their texts from elsewhere find rows too. Keys typed within
// the keyboard input interval add up; one key typed again steps through the
// rows it starts. Each row's text is asked for as the search passes it:
// nothing is kept per row. GUI thread only.
#pragma once

#include "verdigoui_export.h"

#include <QElapsedTimer>
#include <QString>

class CListCtrl;
class QAbstractItemView;
class QTreeWidget;
class QWidget;

namespace compat::ui {

class VERDIGOUI_EXPORT ListTypeToFind
{
public:
    // view shows list's rows in the model's row order, one level.
    void search(QAbstractItemView& view, const CListCtrl& list, const QString& typed);

private:
    QString m_input;
    QElapsedTimer m_lastKey;
};

// The report view a list control is made on: its keyboard search goes to
// the attached CListCtrl's shown texts (Qt's own search without one).
VERDIGOUI_EXPORT QTreeWidget* newListViewTree(QWidget* parent);

} // namespace compat::ui
