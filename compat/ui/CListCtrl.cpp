#include "compat/ui/CListCtrl.h"

#include "compat/ui/ControlNotifier.h"
#include "compat/ui/DialogBuilder.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeWidget>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The model index of a list's item. QTreeWidget keeps it to itself
// (protected); its model finds the row from the item's last known place,
// where a search of the rows would walk the list for every text set.
struct TreeIndex : QTreeWidget
{
    static QModelIndex of(const QTreeWidget& tree, const QTreeWidgetItem* item, int column)
    {
        return (tree.*(&TreeIndex::indexFromItem))(item, column);
    }
};

// A list row keeps its texts in one array sized to the list's columns, and
// its other roles (item data, image, marks) in one array of just those roles.
// The base item's lists grow a cell at a time: to room for 31 texts in a row
// of 18 columns, and about 170 bytes for a row's first role, where a music
// library or a phone book fills thousands of rows at start.
class ListRow final : public QTreeWidgetItem
{
public:
    // Rows that show texts of their own make the array at their first text;
    // a row drawn from its item data (a phone book's) never does.
    explicit ListRow(int columns)
        : m_columns(static_cast<std::uint16_t>(std::clamp(columns, 0, kMaxColumns)))
    { }
    ListRow(const ListRow& other)
        : QTreeWidgetItem(other)
        , m_columns(other.m_columns)
    {
        resize(other.m_count);
        std::copy_n(other.m_texts.get(), other.m_count, m_texts.get());
        if (other.m_roleCount != 0) {
            m_roles = std::make_unique<Role[]>(other.m_roleCount);
            std::copy_n(other.m_roles.get(), other.m_roleCount, m_roles.get());
            m_roleCount = other.m_roleCount;
        }
    }

    QTreeWidgetItem* clone() const override { return new ListRow(*this); }

    QVariant data(int column, int role) const override
    {
        if (isText(role)) {
            if (column >= 0 && column < m_count)
                return m_texts[column];
        } else if (const Role* held = findRole(column, role)) {
            return held->value;
        }
        return QTreeWidgetItem::data(column, role);
    }

    void setData(int column, int role, const QVariant& value) override
    {
        // The check state stays with the base item, which ties it to its
        // children's.
        if (column < 0 || column >= kMaxColumns || role == Qt::CheckStateRole) {
            QTreeWidgetItem::setData(column, role, value);
            return;
        }
        if (isText(role)) {
            if (column >= m_count) {
                resize(std::max<int>(column + 1, m_columns));
            } else if (m_texts[column] == value) {
                return;
            }
            m_texts[column] = value;
            changed(column, {Qt::DisplayRole, Qt::EditRole});
            return;
        }
        if (Role* held = findRole(column, role)) {
            if (held->value == value)
                return;
            held->value = value;
        } else if (m_roleCount < kMaxRoles) {
            addRole(column, role, value);
        } else {
            QTreeWidgetItem::setData(column, role, value);
            return;
        }
        changed(column, {role});
    }

    // Qt reserves room for each column's roles when a row joins a list; a
    // row holds its roles here, so that room (24 bytes a column) is given
    // back. Assigning an item gives this one its roles, flags and indicator
    // policy and nothing else.
    void giveBackColumnRoom()
    {
        if (columnCount() != 0)
            return;
        QTreeWidgetItem blank;
        blank.setFlags(flags());
        blank.setChildIndicatorPolicy(childIndicatorPolicy());
        QTreeWidgetItem::operator=(blank);
    }

private:
    struct Role
    {
        int role = 0;
        std::uint16_t column = 0;
        QVariant value;
    };

    static constexpr int kMaxColumns = 0xFFFF;
    static constexpr int kMaxRoles = 0xFFFF;
    static bool isText(int role) { return role == Qt::DisplayRole || role == Qt::EditRole; }

    // The cell changed, as Qt's own item says it: the view repaints it.
    void changed(int column, const QList<int>& roles)
    {
        if (const QTreeWidget* tree = treeWidget()) {
            const QModelIndex cell = TreeIndex::of(*tree, this, column);
            if (cell.isValid())
                Q_EMIT tree->model()->dataChanged(cell, cell, roles);
        }
    }

    const Role* findRole(int column, int role) const
    {
        const Role* first = m_roles.get();
        const Role* end = first + m_roleCount;
        const Role* found
            = std::find_if(first, end, [&](const Role& r) { return r.role == role && r.column == column; });
        return found == end ? nullptr : found;
    }
    Role* findRole(int column, int role) { return const_cast<Role*>(std::as_const(*this).findRole(column, role)); }

    // A row sets its few roles once: the array grows by one each time.
    void addRole(int column, int role, const QVariant& value)
    {
        auto roles = std::make_unique<Role[]>(m_roleCount + 1u);
        std::move(m_roles.get(), m_roles.get() + m_roleCount, roles.get());
        roles[m_roleCount] = Role{role, static_cast<std::uint16_t>(column), value};
        m_roles = std::move(roles);
        ++m_roleCount;
    }

    void resize(int count)
    {
        auto texts = std::make_unique<QVariant[]>(static_cast<std::size_t>(count));
        std::move(m_texts.get(), m_texts.get() + std::min<int>(count, m_count), texts.get());
        m_texts = std::move(texts);
        m_count = static_cast<std::uint16_t>(count);
    }

    // The two counts first: they fit in the base item's tail padding.
    std::uint16_t m_count = 0;
    std::uint16_t m_columns = 0;
    std::unique_ptr<QVariant[]> m_texts;
    std::unique_ptr<Role[]> m_roles;
    std::uint16_t m_roleCount = 0;
};
static_assert(sizeof(ListRow) <= sizeof(QTreeWidgetItem) + 3 * sizeof(void*));

} // namespace

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!parent || !parent->widget() || widget())
        return FALSE;
    compat::DialogControl description;
    description.kind = compat::ControlKind::ListView;
    description.id = static_cast<int>(id);
    if (style & 0x0004)
        description.addStyle(compat::ControlStyle::SingleSel);
    if (style & 0x4000)
        description.addStyle(compat::ControlStyle::NoColumnHeader);
    QWidget* made = compat::ui::createControlAt(parent->widget(), description, style, rect);
    return made && Attach(made);
}

QTreeWidget* CListCtrl::control() const
{
    return qobject_cast<QTreeWidget*>(widget());
}

int CListCtrl::InsertColumn(int column, const char16_t* heading, int, int width)
{
    QTreeWidget* list = control();
    if (!list || column < 0)
        return -1;
    QStringList labels;
    for (int i = 0; i < list->columnCount(); ++i)
        labels << list->headerItem()->text(i);
    // A fresh list has one numbered column ("1") of its own: the first
    // column inserted replaces it.
    if (!list->property("verdigo.columns").toBool())
        labels.clear();
    column = std::min<int>(column, static_cast<int>(labels.size()));
    labels.insert(column, compat::ui::toQString(heading ? heading : u""));
    list->setProperty("verdigo.columns", true);
    list->setColumnCount(static_cast<int>(labels.size()));
    list->setHeaderLabels(labels);
    if (width >= 0)
        list->setColumnWidth(column, width);
    return column;
}

int CListCtrl::InsertItem(int index, const char16_t* text)
{
    QTreeWidget* list = control();
    if (!list)
        return -1;
    if (index < 0 || index > list->topLevelItemCount())
        index = list->topLevelItemCount();
    auto* item = new ListRow(list->columnCount());
    // An empty text is kept as no text: a row's first value costs memory.
    if (text && *text)
        item->setText(0, compat::ui::toQString(text));
    list->insertTopLevelItem(index, item);
    item->giveBackColumnRoom();
    return index;
}

BOOL CListCtrl::SetItemText(int index, int column, const char16_t* text)
{
    QTreeWidget* list = control();
    QTreeWidgetItem* item = list ? list->topLevelItem(index) : nullptr;
    if (!item || column < 0 || column >= std::max(list->columnCount(), 1))
        return FALSE;
    // An empty cell holds no string of its own: a converted empty text is
    // an allocation, and most rows leave some columns empty.
    item->setText(column, text && *text ? compat::ui::toQString(text) : QString());
    return TRUE;
}

std::u16string CListCtrl::GetItemText(int index, int column) const
{
    if (std::u16string text; CallbackText(index, column, text))
        return text;
    QTreeWidget* list = control();
    QTreeWidgetItem* item = list ? list->topLevelItem(index) : nullptr;
    return item ? compat::ui::fromQString(item->text(column)) : std::u16string();
}

BOOL CListCtrl::DeleteItem(int index)
{
    QTreeWidget* list = control();
    QTreeWidgetItem* item = list ? list->takeTopLevelItem(index) : nullptr;
    delete item;
    return item ? TRUE : FALSE;
}

BOOL CListCtrl::DeleteAllItems()
{
    if (QTreeWidget* list = control()) {
        list->clear();
        list->setProperty("verdigo.selected", QVariantList());
    }
    return TRUE;
}

int CListCtrl::GetItemCount() const
{
    return control() ? control()->topLevelItemCount() : 0;
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data)
{
    QTreeWidget* list = control();
    QTreeWidgetItem* item = list ? list->topLevelItem(index) : nullptr;
    if (!item)
        return FALSE;
    item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int index) const
{
    QTreeWidget* list = control();
    QTreeWidgetItem* item = list ? list->topLevelItem(index) : nullptr;
    return item ? static_cast<DWORD_PTR>(item->data(0, Qt::UserRole).toULongLong()) : 0;
}

BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask)
{
    QTreeWidget* list = control();
    if (!list)
        return FALSE;
    // -1 applies to every row, as on Win32.
    const int first = index < 0 ? 0 : index;
    const int last = index < 0 ? list->topLevelItemCount() - 1 : index;
    for (int i = first; i <= last; ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (!item)
            return FALSE;
        if (mask & LVIS_SELECTED)
            item->setSelected((state & LVIS_SELECTED) != 0);
        if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
            list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    }
    return TRUE;
}

UINT CListCtrl::GetItemState(int index, UINT mask) const
{
    QTreeWidget* list = control();
    QTreeWidgetItem* item = list ? list->topLevelItem(index) : nullptr;
    if (!item)
        return 0;
    UINT state = 0;
    if (item->isSelected())
        state |= LVIS_SELECTED;
    if (list->currentItem() == item)
        state |= LVIS_FOCUSED;
    return state & mask;
}

// What selectedItems().size() is, without the list of every selected cell
// and the items made of them: the rows the selection's ranges cover whose
// cell can be selected, shown rows only, each row once.
UINT CListCtrl::GetSelectedCount() const
{
    QTreeWidget* list = control();
    const QItemSelectionModel* selectionModel = list ? list->selectionModel() : nullptr;
    if (!selectionModel || !selectionModel->hasSelection())
        return 0;
    const QItemSelection ranges = selectionModel->selection();
    const QAbstractItemModel* model = list->model();
    // Ranges may share rows (a row and one of its cells picked apart): then
    // the rows are gathered and counted once each.
    const bool overlapping = ranges.size() > 1;
    std::vector<QModelIndex> rows;
    UINT count = 0;
    for (const QItemSelectionRange& range : ranges) {
        const QModelIndex parent = range.parent();
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (list->isRowHidden(row, parent))
                continue;
            bool selectable = false;
            for (int column = range.left(); column <= range.right() && !selectable; ++column) {
                const Qt::ItemFlags flags = model->flags(model->index(row, column, parent));
                selectable = flags.testFlag(Qt::ItemIsSelectable) && flags.testFlag(Qt::ItemIsEnabled);
            }
            if (!selectable)
                continue;
            if (overlapping)
                rows.push_back(model->index(row, 0, parent));
            else
                ++count;
        }
    }
    if (overlapping) {
        std::sort(rows.begin(), rows.end());
        count = static_cast<UINT>(std::unique(rows.begin(), rows.end()) - rows.begin());
    }
    return count;
}

int CListCtrl::GetNextItem(int start, int flags) const
{
    QTreeWidget* list = control();
    if (!list)
        return -1;
    for (int i = start + 1; i < list->topLevelItemCount(); ++i) {
        const UINT state = GetItemState(i, LVIS_SELECTED | LVIS_FOCUSED);
        if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED))
            continue;
        if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED))
            continue;
        return i;
    }
    return -1;
}

BOOL CListCtrl::EnsureVisible(int index, BOOL)
{
    QTreeWidget* list = control();
    QTreeWidgetItem* item = list ? list->topLevelItem(index) : nullptr;
    if (!item)
        return FALSE;
    list->scrollToItem(item);
    return TRUE;
}

BOOL CListCtrl::RedrawItems(int first, int last)
{
    QTreeWidget* list = control();
    if (!list || first < 0 || last < first || last >= list->topLevelItemCount())
        return FALSE;
    QRect area;
    for (int row = first; row <= last; ++row)
        area |= list->visualItemRect(list->topLevelItem(row));
    // A row scrolled out of sight has an empty rectangle: nothing to paint.
    if (!area.isEmpty())
        list->viewport()->update(QRect(0, area.top(), list->viewport()->width(), area.height()));
    return TRUE;
}

int CListCtrl::GetTopIndex() const
{
    QTreeWidget* list = control();
    if (!list)
        return 0;
    QTreeWidgetItem* top = list->itemAt(0, 0);
    return top ? list->indexOfTopLevelItem(top) : 0;
}

BOOL CListCtrl::EditLabel(int index)
{
    QTreeWidget* list = control();
    QTreeWidgetItem* item = list && index >= 0 ? list->topLevelItem(index) : nullptr;
    if (!item)
        return FALSE;
    return compat::ui::editItemLabel(list, item, compat::ui::toQString(LabelText(index)), true) ? TRUE : FALSE;
}
