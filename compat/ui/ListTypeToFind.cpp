#include "compat/ui/ListTypeToFind.h"

#include "compat/ui/CListCtrl.h"
#include "compat/ui/CWnd.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QStringView>
#include <QTreeWidget>

namespace compat::ui {

namespace {

class ListViewTree : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

    void keyboardSearch(const QString& search) override
    {
        // Dialog lists nobody attached a list control to search their own texts.
        if (const auto* list = dynamic_cast<const CListCtrl*>(CWnd::fromWidget(this)))
            m_find.search(*this, *list, search);
        else
            QTreeWidget::keyboardSearch(search);
    }

private:
    ListTypeToFind m_find;
};

} // namespace

void ListTypeToFind::search(QAbstractItemView& view, const CListCtrl& list, const QString& typed)
{
    const bool running = m_lastKey.isValid();
    const qint64 since = running ? m_lastKey.restart() : 0;
    if (!running)
        m_lastKey.start();
    const QModelIndex current = view.currentIndex();
    // A new search starts below the current row; a key that adds to the
    // search looks again from the current row on.
    bool skipRow = false;
    if (typed.isEmpty() || !running || since > QApplication::keyboardInputInterval()) {
        m_input = typed;
        skipRow = current.isValid();
    } else {
        m_input += typed;
    }
    QAbstractItemModel* model = view.model();
    const int rows = list.GetItemCount();
    if (m_input.isEmpty() || !model || rows <= 0)
        return;
    // "aaa" steps on through the rows that start with "a".
    QString wanted = m_input;
    if (m_input.size() > 1 && m_input.count(m_input.back()) == m_input.size()) {
        wanted = m_input.left(1);
        skipRow = true;
    }
    const int cell = current.isValid() ? current.column() : 0;
    const int column = list.SearchColumn() >= 0 ? list.SearchColumn() : cell;
    const int first = current.isValid() ? (current.row() + (skipRow ? 1 : 0)) % rows : 0;
    for (int i = 0; i < rows; ++i) {
        const int row = (first + i) % rows;
        const std::u16string shown = list.ShownText(row, column);
        if (QStringView(shown).startsWith(wanted, Qt::CaseInsensitive)) {
            view.setCurrentIndex(model->index(row, cell, view.rootIndex()));
            return;
        }
    }
}

QTreeWidget* newListViewTree(QWidget* parent)
{
    return new ListViewTree(parent);
}

} // namespace compat::ui
