/*
 * Presents a QTreeWidget through a Win32-style list interface, with the tree's top-level items as
 * the rows. An event filter on the tree and on the icon view turns keys, sizes and mouse presses
 * into window messages for the list, while Qt signals lead to the On... methods, which by default
 * tell the parent window. The image index and the check of a row live in item data of column 0, so
 * they travel with the row when it moves. Sorting only works out an order of row indices and
 * leaves the move itself to ArrangeItems. The hooks need an existing widget, so they go in from
 * Create after the base call, or from PreSubclassWindow.
 */
#include "compat/trellis/CxListCtrl.h"

#include "compat/trellis/CxListItemDelegate.h"
#include "compat/trellis/ListDragDrop.h"
#include "compat/trellis/ListIconSet.h"
#include "compat/trellis/SkinScrollBar.h"
#include "compat/trellis/SkinWndScroll.h"
#include "compat/ui/CImageList.h"
#include "compat/ui/ControlNotifier.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Holds a row's image index in column 0. Qt::UserRole is read as the item data in SortItems and
// Qt::UserRole + 2 holds the check, so the three roles must stay distinct.
constexpr int kImageRole = Qt::UserRole + 1;

// Win32 virtual keys for the keys the suite's lists look at.
WPARAM virtualKey(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Control:
        return 0x11;
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Delete:
        return 0x2E;
    // The main Enter key and the keypad's are two keys in Qt but one virtual key.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Right:
        return 0x27;
    default:
        break;
    }
    // Qt numbers letters and digits by their ASCII capitals and digits, as Win32 does, so the code
    // passes through: Key_A is 0x41 in both.
    if ((key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z) || (key.key() >= Qt::Key_0 && key.key() <= Qt::Key_9))
        return static_cast<WPARAM>(key.key());
    // Zero stands for a key with no mapping; eventFilter then sends no message.
    return 0;
}

// Packs a point as mouse and size messages carry it, x in the low 16 bits and y in the high 16:
// (5, 3) gives 0x00030005. The mask on x keeps the sign bits of a negative value out of the y
// half.
LPARAM pointParam(QPoint p)
{
    return static_cast<LPARAM>((static_cast<DWORD>(p.x()) & 0xFFFF) | ((static_cast<DWORD>(p.y()) & 0xFFFF) << 16));
}

} // namespace

// Turns the tree widget's events into the list's own messages.
class CxListCtrlHooks : public QObject
{
public:
    // The tree owns this object, but m_list is a plain pointer. The list's destructor therefore
    // deletes the hooks, as the tree may live longer than the list.
    CxListCtrlHooks(CxListCtrl* list, QTreeWidget* tree)
        : QObject(tree)
        , m_list(list)
        , m_tree(tree)
    {
        // Keys and resizes arrive at the tree itself, mouse events at its viewport, so both need
        // the filter.
        tree->installEventFilter(this);
        tree->viewport()->installEventFilter(this);
    }

    // Another view of the same rows (the icon view) reports like the tree.
    void watch(QAbstractItemView* view)
    {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(view, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { m_list->OnRowDoubleClicked(index.row()); });
        QObject::connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
            // The point is in viewport coordinates, as indexAt expects. A click beside the rows is
            // reported as row -1.
            const QModelIndex index = view->indexAt(at);
            m_list->OnRowRightClicked(index.isValid() ? index.row() : -1, view->viewport()->mapToGlobal(at));
        });
    }

    // Adds messages to Qt's own handling and does not replace it: every path returns false,
    // toggleCheck's included, so the widget still gets the event.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (watched == m_tree || watched == m_list->m_iconView) {
                if (const WPARAM key = virtualKey(*static_cast<QKeyEvent*>(event)))
                    m_list->SendMessage(WM_KEYDOWN, key, 0);
            }
            break;
        case QEvent::Resize:
            // No layout holds the icon view, so it is fitted to the tree by hand. This comes
            // before WM_SIZE so that a handler already finds the new geometry.
            if (watched == m_tree && m_list->m_iconView)
                m_list->m_iconView->setGeometry(m_tree->rect());
            if (watched == m_tree)
                m_list->SendMessage(WM_SIZE, 0, pointParam(QPoint(m_tree->width(), m_tree->height())));
            break;
        case QEvent::MouseButtonDblClick:
            // Sends only the list's own mouse message. The parent hears of a double click on a row
            // by another path, the view's signal and OnRowDoubleClicked.
            if (watched == m_tree->viewport() || (m_list->m_iconView && watched == m_list->m_iconView->viewport()))
                m_list->SendMessage(
                    WM_LBUTTONDBLCLK, 0, pointParam(static_cast<QMouseEvent*>(event)->position().toPoint()));
            break;
        case QEvent::MouseButtonPress:
            // Only the report view toggles checks; a press in the icon view passes by.
            if (watched == m_tree->viewport() && (m_list->m_dwExStyle & LVS_EX_CHECKBOXES))
                return toggleCheck(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        default:
            break;
        }
        return false;
    }

private:
    // A press on the check box of the first column toggles it.
    bool toggleCheck(QPoint at)
    {
        QTreeWidgetItem* item = m_tree->itemAt(at);
        if (!item)
            return false;
        const QRect cell = m_tree->visualItemRect(item);
        // The header gives the first column's place after horizontal scrolling, so the hit area
        // moves with the column.
        const int left = m_tree->header()->sectionViewportPosition(0);
        // The box takes x from left + 2 to left + 15 and 7 pixels above and below the row's
        // middle. With left 0 and a middle of 30, that is x 2 to 15 and y 23 to 37.
        if (at.x() < left + 2 || at.x() > left + 2 + 13 || std::abs(at.y() - cell.center().y()) > 7)
            return false;
        const int row = m_tree->indexOfTopLevelItem(item);
        // The new state is stored before the notice goes out, so a handler that calls GetCheck
        // reads the toggled value. SetCheck itself sends no notice.
        m_list->SetCheck(row, !m_list->GetCheck(row));
        NMLISTVIEW record{};
        record.hdr.code = LVN_ITEMCHANGED;
        record.iItem = row;
        record.uChanged = LVIF_STATE;
        compat::ui::notifyParent(m_tree, &record.hdr);
        // The press goes on to the tree, which can still select the row.
        return false;
    }

    CxListCtrl* m_list;
    QTreeWidget* m_tree;
};

// The icon set exists from the start, empty, so the other methods use m_icons without a null
// check.
CxListCtrl::CxListCtrl()
    : m_icons(std::make_unique<compat::trellis::ListIconSet>())
{ }

CxListCtrl::~CxListCtrl()
{
    // The widget may outlive this object (its parent deletes it later).
    delete m_iconView;
    // These are QPointers: if the tree has gone first and taken its children along, they read null
    // and the delete does nothing.
    delete m_dragDrop;
    // The signal connections use the hooks object as their context, so deleting it also ends the
    // lambdas that captured this list.
    delete m_hooks;
    // The delegate belongs to the tree and stays with it, so it is told to let go of the list
    // instead of being deleted.
    if (auto* rows = static_cast<CxListItemDelegate*>(m_rowDelegate.data()))
        rows->detach();
}

BOOL CxListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CListCtrl::Create(style, rect, parent, id))
        return FALSE;
    InstallHooks();
    return TRUE;
}

void CxListCtrl::PreSubclassWindow()
{
    InstallHooks();
}

// The header knows the hooks only as a QObject, since their class is defined in this source file;
// hence the cast. Without hooks the call does nothing.
void CxListCtrl::watchView(QAbstractItemView* view)
{
    if (auto* hooks = static_cast<CxListCtrlHooks*>(m_hooks.data()))
        hooks->watch(view);
}

void CxListCtrl::InstallHooks()
{
    QTreeWidget* tree = control();
    // A second call, say from both Create and PreSubclassWindow, stops here; otherwise each signal
    // would be connected twice and the parent told twice.
    if (!tree || m_hooks)
        return;
    m_hooks = new CxListCtrlHooks(this, tree);
    installViewHooks();
    // A list made in code starts with Qt's default caption "1"; the first
    // InsertColumn replaces an empty one.
    if (!tree->property("verdigo.columns").toBool() && tree->columnCount() == 1)
        tree->headerItem()->setText(0, QString());
    // Qt emits customContextMenuRequested only under this policy.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(tree, &QTreeWidget::itemSelectionChanged, m_hooks, [this] { OnSelectionChanged(); });
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, m_hooks,
        [this, tree](QTreeWidgetItem* item) { OnRowDoubleClicked(tree->indexOfTopLevelItem(item)); });
    QObject::connect(tree, &QTreeWidget::customContextMenuRequested, m_hooks, [this, tree](const QPoint& at) {
        QTreeWidgetItem* item = tree->itemAt(at);
        OnRowRightClicked(item ? tree->indexOfTopLevelItem(item) : -1, tree->viewport()->mapToGlobal(at));
    });
}

// The parent learns which list changed from the control id, not which rows; it has to ask the list
// for those.
void CxListCtrl::OnSelectionChanged()
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_CXLIST_SELCHANGED, static_cast<WPARAM>(GetDlgCtrlID()), 0);
}

// The parent gets the list's window handle in the last parameter, not the row. An override
// receives the row.
void CxListCtrl::OnRowDoubleClicked(int)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_CXLIST_DBLCLK, 0, static_cast<LPARAM>(reinterpret_cast<std::uintptr_t>(m_hWnd)));
}

// Sends the control id and the row, -1 for a click beside the rows. The screen point is for
// overrides; the default leaves it out of the message.
void CxListCtrl::OnRowRightClicked(int row, QPoint)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_CXLIST_RCLICK, static_cast<WPARAM>(GetDlgCtrlID()), static_cast<LPARAM>(row));
}

int CxListCtrl::InsertItem(int index, const char16_t* text, int image)
{
    // The image goes to the row the base class reports, which need not be the index asked for. A
    // negative result means nothing was inserted, so there is no item to mark.
    const int row = CListCtrl::InsertItem(index, text);
    if (row >= 0)
        control()->topLevelItem(row)->setData(0, kImageRole, image);
    return row;
}

BOOL CxListCtrl::SetItem(
    int index, int subItem, UINT mask, const char16_t* text, int image, UINT state, UINT stateMask, LPARAM data)
{
    QTreeWidget* tree = control();
    QTreeWidgetItem* item = tree ? tree->topLevelItem(index) : nullptr;
    if (!item)
        return FALSE;
    // Text goes first because it can fail: then image, data and state stay as they were. The image
    // belongs to the row, so it goes to column 0 whatever subItem says.
    if ((mask & LVIF_TEXT) && !SetItemText(index, subItem, text))
        return FALSE;
    if (mask & LVIF_IMAGE)
        item->setData(0, kImageRole, image);
    if (mask & LVIF_PARAM)
        SetItemData(index, static_cast<DWORD_PTR>(data));
    if (mask & LVIF_STATE)
        SetItemState(index, state, stateMask);
    tree->viewport()->update();
    return TRUE;
}

int CxListCtrl::GetItemImage(int index) const
{
    QTreeWidget* tree = control();
    QTreeWidgetItem* item = tree ? tree->topLevelItem(index) : nullptr;
    if (!item)
        return -1;
    const QVariant image = item->data(0, kImageRole);
    // A row that never had an image must give -1. Without the test, toInt() would turn the missing
    // value into 0, which is a real image index.
    return image.isValid() ? image.toInt() : -1;
}

CImageList* CxListCtrl::SetImageList(CImageList* list, int type)
{
    // A reference to the chosen slot lets one piece of code swap either list. Any type other than
    // LVSIL_NORMAL means the small images. The old pointer goes back to the caller, as the lists
    // are not owned.
    CImageList*& slot = type == LVSIL_NORMAL ? m_pNormalImages : m_pSmallImages;
    CImageList* old = slot;
    slot = list;
    if (QTreeWidget* tree = control())
        tree->viewport()->update();
    return old;
}

CImageList* CxListCtrl::GetImageList(int type) const
{
    return type == LVSIL_NORMAL ? m_pNormalImages : m_pSmallImages;
}

DWORD CxListCtrl::SetExtendedStyle(DWORD style)
{
    const DWORD old = m_dwExStyle;
    // The whole style is replaced, so bits left out are cleared. Check boxes need nothing more for
    // the mouse: eventFilter reads the flag at each press.
    m_dwExStyle = style;
    if (QTreeWidget* tree = control())
        tree->setSelectionBehavior(
            (style & LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    return old;
}

BOOL CxListCtrl::SetCheck(int index, BOOL checked)
{
    QTreeWidget* tree = control();
    QTreeWidgetItem* item = tree ? tree->topLevelItem(index) : nullptr;
    if (!item)
        return FALSE;
    // Clearing Qt's own check role keeps Qt from drawing a second box; the state the list uses is
    // in Qt::UserRole + 2.
    item->setData(0, Qt::CheckStateRole, QVariant());
    item->setData(0, Qt::UserRole + 2, checked ? 1 : 0);
    tree->viewport()->update();
    return TRUE;
}

BOOL CxListCtrl::GetCheck(int index) const
{
    QTreeWidget* tree = control();
    QTreeWidgetItem* item = tree ? tree->topLevelItem(index) : nullptr;
    // A row whose check was never set reads as 0, thus unchecked, and so does a row that does not
    // exist.
    return item && item->data(0, Qt::UserRole + 2).toInt() != 0;
}

BOOL CxListCtrl::SortItems(PFNLVCOMPARE compare, DWORD_PTR data)
{
    QTreeWidget* tree = control();
    if (!tree || !compare)
        return FALSE;
    const int count = tree->topLevelItemCount();
    std::vector<std::pair<int, LPARAM>> rows;
    rows.reserve(static_cast<std::size_t>(count));
    // The comparator works on item data, so each row's data is read out beside its present index
    // before the sort.
    for (int i = 0; i < count; ++i)
        rows.emplace_back(i, static_cast<LPARAM>(tree->topLevelItem(i)->data(0, Qt::UserRole).toULongLong()));
    std::stable_sort(rows.begin(), rows.end(),
        [&](const auto& a, const auto& b) { return compare(a.second, b.second, static_cast<LPARAM>(data)) < 0; });
    std::vector<int> order;
    order.reserve(rows.size());
    for (const auto& row : rows)
        order.push_back(row.first);
    // With an ascending comparator, rows holding 30, 10 and 20 give the order {1, 2, 0}: the old
    // row 1 comes first.
    return ArrangeItems(order);
}

BOOL CxListCtrl::ArrangeItems(const std::vector<int>& order)
{
    QTreeWidget* tree = control();
    if (!tree)
        return FALSE;
    const int count = tree->topLevelItemCount();
    // All checks come before the first change, so a refused order leaves the list untouched.
    if (order.size() != static_cast<std::size_t>(count))
        return FALSE;
    std::vector<bool> seen(order.size(), false);
    for (const int from : order) {
        // With the right length, every index in range and none twice, the order must name each row
        // once. {0, 0, 2} fails at the second 0.
        if (from < 0 || from >= count || seen[static_cast<std::size_t>(from)])
            return FALSE;
        seen[static_cast<std::size_t>(from)] = true;
    }
    // Moving rows is not a selection change: the selection and the focus
    // ride along with their rows.
    const QSignalBlocker blockTree(tree);
    const QSignalBlocker blockSelection(tree->selectionModel());
    // Taking the items out loses the focus and the selection, so both are noted first. The item
    // pointer stays valid because the items are moved, not deleted.
    QTreeWidgetItem* current = tree->currentItem();
    std::vector<bool> selected(order.size(), false);
    for (int i = 0; i < count; ++i)
        selected[static_cast<std::size_t>(i)] = tree->topLevelItem(i)->isSelected();
    // One removal and one insertion: row by row, every move was a model
    // change the view and the selection had to follow.
    const QList<QTreeWidgetItem*> taken = tree->invisibleRootItem()->takeChildren();
    QList<QTreeWidgetItem*> arranged;
    arranged.reserve(count);
    for (const int from : order)
        arranged.append(taken[from]);
    tree->addTopLevelItems(arranged);
    QItemSelection selection;
    const int lastColumn = std::max(tree->columnCount(), 1) - 1;
    // Joins neighbouring selected rows into one range. The flags are indexed by old row: with
    // order {2, 0, 1} and old rows 0 and 1 selected, new rows 1 and 2 make a single range.
    for (int row = 0; row < count;) {
        if (!selected[static_cast<std::size_t>(order[static_cast<std::size_t>(row)])]) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < count && selected[static_cast<std::size_t>(order[static_cast<std::size_t>(row)])])
            ++row;
        // row already stands one past the run, so the last selected row is row - 1.
        selection.select(tree->model()->index(first, 0), tree->model()->index(row - 1, lastColumn));
    }
    tree->selectionModel()->clearSelection();
    if (!selection.isEmpty())
        tree->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves the focus without touching the selection just restored.
    if (current)
        tree->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    // The selection model's signals are blocked, so the view is not told what to redraw and needs
    // a full repaint.
    tree->viewport()->update();
    return TRUE;
}

void CxListCtrl::SetCurSel(int index)
{
    SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EnsureVisible(index, FALSE);
}

void CxListCtrl::SetCurUnSel(int index)
{
    // Only the selected bit is in the mask, so the focus stays where it is.
    SetItemState(index, 0, LVIS_SELECTED);
}

BOOL CxListCtrl::InitSkinScrollBar(HINSTANCE skin, UINT trackV, UINT up, UINT upDown, UINT down, UINT downDown,
    UINT thumb, UINT thumbDown, UINT trackH, UINT corner)
{
    // The bars go on once: a later call returns FALSE and keeps the first skin.
    if (!control() || m_pScrollWrapper)
        return FALSE;
    m_pScrollWrapper = SkinWndScroll(this, skin, trackV, up, upDown, down, downDown, thumb, thumbDown, trackH, corner);
    // The icon view scrolls on its own: it takes the same bars.
    if (auto* bar = dynamic_cast<SkinScrollBar*>(control()->verticalScrollBar()); bar && m_iconView)
        SetSkinScrollBars(m_iconView, bar->pieces());
    return m_pScrollWrapper != nullptr;
}

BOOL CxListCtrl::IsSkinScrollBarVisible(BOOL vertical) const
{
    QTreeWidget* tree = control();
    // Answers for skinned bars only: without the wrapper it is FALSE even when a plain bar shows.
    if (!tree || !m_pScrollWrapper)
        return FALSE;
    QScrollBar* bar = vertical ? tree->verticalScrollBar() : tree->horizontalScrollBar();
    return bar && bar->isVisible();
}

void CxListCtrl::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    // Once skinned, the wrapper is the outer window to place; the list moves itself only while
    // there is no wrapper or the wrapper has no widget.
    if (m_pScrollWrapper && m_pScrollWrapper->widget())
        m_pScrollWrapper->MoveWindow(x, y, width, height, repaint);
    else
        CWnd::MoveWindow(x, y, width, height, repaint);
}
