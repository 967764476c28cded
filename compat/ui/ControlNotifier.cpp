/*
 * Turns what a user does to a Qt widget into synchronous SendMessage calls on the nearest
 * enclosing CWnd. wireNotifications picks a branch by the widget's class and connects lambdas;
 * these choose a code or fill a record and pass it to notifyCommand, notifyParent or sendScroll,
 * which look up the parent window at the moment of sending. What varies per control is held in
 * dynamic properties on the widget. Those that choose what gets connected must be set before
 * wiring, while the others are read each time a signal arrives.
 */
#include "compat/ui/ControlNotifier.h"

#include "compat/ui/CWnd.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTextEdit>
#include <QTreeWidget>

namespace compat::ui {

namespace {

// The search starts at the control's parent widget, so a CWnd of the control itself is never the
// answer, and plain Qt containers in between are passed over. The result is null for a null
// control or when no ancestor has a CWnd; the senders then send nothing.
CWnd* parentWindow(QWidget* control)
{
    for (QWidget* p = control ? control->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (CWnd* wnd = CWnd::fromWidget(p))
            return wnd;
    }
    return nullptr;
}

HWND handleOf(QWidget* control)
{
    CWnd* wnd = CWnd::ensureFor(control);
    return wnd ? wnd->m_hWnd : nullptr;
}

// Focus changes of edits and combo boxes, and clicks on notifying statics.
class FocusWatcher : public QObject
{
public:
    FocusWatcher(QObject* parent, WORD setCode, WORD killCode)
        : QObject(parent)
        , m_set(setCode)
        , m_kill(killCode)
    { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cast holds because wireNotifications installs this filter on widgets only.
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::FocusIn)
            notifyCommand(widget, m_set);
        else if (event->type() == QEvent::FocusOut)
            notifyCommand(widget, m_kill);
        // False lets the event go on to the widget, which still has to draw its caret and focus
        // frame; the watcher only observes.
        return false;
    }

private:
    WORD m_set;
    WORD m_kill;
};

// QLabel has no clicked signal, so the mouse release is watched instead.
class ClickWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease)
            notifyCommand(static_cast<QWidget*>(watched), STN_CLICKED);
        return false;
    }
};

// Gives -1 for a null item and also for one nested below the top level, which indexOfTopLevelItem
// does not find.
int rowOf(QTreeWidget* tree, QTreeWidgetItem* item)
{
    return item ? tree->indexOfTopLevelItem(item) : -1;
}

// Clicks leave both states at 0, so uChanged is 0. A row losing its selection passes 0 and
// LVIS_SELECTED, which differ, so uChanged becomes LVIF_STATE.
void sendListNotify(QTreeWidget* list, UINT code, int row, UINT newState = 0, UINT oldState = 0)
{
    NMLISTVIEW record{};
    record.hdr.code = code;
    record.iItem = row;
    record.uNewState = newState;
    record.uOldState = oldState;
    record.uChanged = newState != oldState ? LVIF_STATE : 0;
    // Row -1 (no row) skips the lookup, and a row past the end yields a null item; in both cases
    // lParam keeps the 0 it was initialised with.
    if (QTreeWidgetItem* item = row >= 0 ? list->topLevelItem(row) : nullptr)
        record.lParam = static_cast<LPARAM>(item->data(0, Qt::UserRole).toLongLong());
    notifyParent(list, &record.hdr);
}

// Either item may be null: its handle and lParam are then 0. The record lives on this stack frame,
// so a handler may use its address only until the send returns.
void sendTreeNotify(QTreeWidget* tree, UINT code, QTreeWidgetItem* item, QTreeWidgetItem* old, UINT action)
{
    NMTREEVIEW record{};
    record.hdr.code = code;
    record.action = action;
    record.itemNew.hItem = treeItemHandle(item);
    record.itemNew.lParam = item ? static_cast<LPARAM>(item->data(0, Qt::UserRole).toLongLong()) : 0;
    record.itemOld.hItem = treeItemHandle(old);
    record.itemOld.lParam = old ? static_cast<LPARAM>(old->data(0, Qt::UserRole).toLongLong()) : 0;
    notifyParent(tree, &record.hdr);
}

void sendScroll(QAbstractSlider* slider, int action)
{
    WORD code = SB_ENDSCROLL;
    switch (action) {
    // The LINE and PAGE codes have the same values as their LEFT and RIGHT counterparts in Win32,
    // so one mapping serves both orientations.
    case QAbstractSlider::SliderSingleStepAdd:
        code = SB_LINEDOWN;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        code = SB_LINEUP;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = SB_PAGEDOWN;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = SB_PAGEUP;
        break;
    case QAbstractSlider::SliderMove:
        code = SB_THUMBTRACK;
        break;
    // Other actions, such as jumping to the minimum or maximum, send no message.
    default:
        return;
    }
    CWnd* parent = parentWindow(slider);
    if (!parent)
        return;
    const UINT message = slider->orientation() == Qt::Horizontal ? WM_HSCROLL : WM_VSCROLL;
    // While actionTriggered is being emitted, sliderPosition() already holds the new position but
    // value() still the old one: stepping by 1 from 10 sends 11. Only the low 16 bits travel in
    // the message.
    const WORD position = static_cast<WORD>(slider->sliderPosition());
    parent->SendMessage(message, MAKEWPARAM(code, position), reinterpret_cast<LPARAM>(handleOf(slider)));
}

} // namespace

// The handle is the item's address, so it is good only as long as the item exists. The const is
// cast away because HTREEITEM is not a const pointer.
HTREEITEM treeItemHandle(const void* item)
{
    return static_cast<HTREEITEM>(const_cast<void*>(item));
}

// Returns the parent's answer, or 0 when there is no parent window. The id goes in the low word
// and the code in the high word: id 1001 with code 1 gives 0x000103E9.
LRESULT notifyCommand(QWidget* control, WORD code)
{
    CWnd* parent = parentWindow(control);
    if (!parent)
        return 0;
    const int id = controlId(control);
    return parent->SendMessage(
        WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), reinterpret_cast<LPARAM>(handleOf(control)));
}

// The caller sets code and keeps the record alive for the call. Without a parent window the header
// is left untouched. Unlike WM_COMMAND, the id is not cut to 16 bits here.
LRESULT notifyParent(QWidget* control, NMHDR* header)
{
    CWnd* parent = parentWindow(control);
    if (!parent)
        return 0;
    header->hwndFrom = handleOf(control);
    header->idFrom = static_cast<UINT_PTR>(controlId(control));
    return parent->SendMessage(WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

// No class tested here derives from another, so the order of the branches does not matter. A
// widget that matches none is only marked as wired.
void wireNotifications(QWidget* control)
{
    if (!control || control->property("verdigo.wired").toBool())
        return;
    // Without this mark a second call would connect everything again, and the parent would get
    // each notification twice.
    control->setProperty("verdigo.wired", true);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        // The button is also the connection's context object, so the connection ends with it and
        // the captured pointer is not used afterwards. clicked is not emitted by setChecked, so
        // checking a box from code stays silent.
        QObject::connect(button, &QAbstractButton::clicked, button, [button] { notifyCommand(button, BN_CLICKED); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        // textChanged fires for setText as well, so text set by the program also sends EN_CHANGE.
        QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { notifyCommand(edit, EN_CHANGE); });
        // The edit is the watcher's parent and deletes it.
        edit->installEventFilter(new FocusWatcher(edit, EN_SETFOCUS, EN_KILLFOCUS));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        QObject::connect(plain, &QPlainTextEdit::textChanged, plain, [plain] { notifyCommand(plain, EN_CHANGE); });
    } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
        QObject::connect(rich, &QTextEdit::textChanged, rich, [rich] { notifyCommand(rich, EN_CHANGE); });
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // Only the user's choices notify, as on Win32.
        QObject::connect(combo, &QComboBox::activated, combo, [combo] {
            // The combo's current index has already changed by now, so a handler that reads the
            // selection gets the new one. Picking the entry that is already current notifies too.
            notifyCommand(combo, CBN_SELCHANGE);
            notifyCommand(combo, CBN_SELENDOK);
        });
        // A combo that is not editable has no line edit. Editability counts as it is at wiring
        // time; the connection is not made later.
        if (combo->lineEdit()) {
            QObject::connect(
                combo->lineEdit(), &QLineEdit::textEdited, combo, [combo] { notifyCommand(combo, CBN_EDITCHANGE); });
        }
        combo->installEventFilter(new FocusWatcher(combo, CBN_SETFOCUS, CBN_KILLFOCUS));
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
        QObject::connect(list, &QListWidget::itemSelectionChanged, list, [list] {
            // The signal also fires for selections made in code. The property is checked on each
            // signal, so it can be set around such a change to keep it silent.
            if (list->property("verdigo.quiet").toBool())
                return;
            notifyCommand(list, LBN_SELCHANGE);
        });
        QObject::connect(list, &QListWidget::itemDoubleClicked, list, [list] { notifyCommand(list, LBN_DBLCLK); });
    } else if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
        // Read once, so it must be set before wiring, as createControl does.
        if (tree->property("verdigo.listview").toBool()) {
            // Rows as a report-view list: selection changes per row.
            QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree, [tree] {
                // Qt only says that the selection changed, so the rows are compared with those
                // stored last time. Going from {2} to {2, 5} reports row 5 alone; going from {2}
                // to {5} reports row 2 as deselected, then row 5 as selected.
                QVariantList before = tree->property("verdigo.selected").toList();
                QVariantList now;
                for (QTreeWidgetItem* item : tree->selectedItems())
                    now.push_back(rowOf(tree, item));
                // Stored before anything is sent: a handler that changes the selection re-enters
                // this lambda, which must then compare against the current rows and not the old
                // ones.
                tree->setProperty("verdigo.selected", now);
                for (const QVariant& row : before) {
                    if (!now.contains(row))
                        sendListNotify(tree, LVN_ITEMCHANGED, row.toInt(), 0, LVIS_SELECTED);
                }
                for (const QVariant& row : now) {
                    if (!before.contains(row))
                        sendListNotify(tree, LVN_ITEMCHANGED, row.toInt(), LVIS_SELECTED | LVIS_FOCUSED, 0);
                }
            });
            QObject::connect(tree, &QTreeWidget::itemClicked, tree,
                [tree](QTreeWidgetItem* item) { sendListNotify(tree, NM_CLICK, rowOf(tree, item)); });
            QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree,
                [tree](QTreeWidgetItem* item) { sendListNotify(tree, NM_DBLCLK, rowOf(tree, item)); });
            // Only under this policy does the widget emit customContextMenuRequested.
            tree->setContextMenuPolicy(Qt::CustomContextMenu);
            // For a scroll area the point is in viewport coordinates, which is what itemAt
            // expects. Over blank space there is no item, so row -1 is sent.
            QObject::connect(tree, &QTreeWidget::customContextMenuRequested, tree,
                [tree](const QPoint& at) { sendListNotify(tree, NM_RCLICK, rowOf(tree, tree->itemAt(at))); });
            QObject::connect(tree->header(), &QHeaderView::sectionClicked, tree, [tree](int column) {
                NMLISTVIEW record{};
                record.hdr.code = LVN_COLUMNCLICK;
                // A header click belongs to no row; the column goes in iSubItem, which
                // sendListNotify does not fill.
                record.iItem = -1;
                record.iSubItem = column;
                notifyParent(tree, &record.hdr);
            });
        } else {
            QObject::connect(
                tree, &QTreeWidget::currentItemChanged, tree, [tree](QTreeWidgetItem* now, QTreeWidgetItem* old) {
                    // Either item can be null, for example the old one at the first selection. The
                    // signal does not tell mouse from keyboard, hence TVC_UNKNOWN.
                    sendTreeNotify(tree, TVN_SELCHANGED, now, old, TVC_UNKNOWN);
                });
            // Expanding and collapsing send the same code; the handler tells them apart by action,
            // 2 here and 1 below.
            QObject::connect(tree, &QTreeWidget::itemExpanded, tree,
                [tree](QTreeWidgetItem* item) { sendTreeNotify(tree, TVN_ITEMEXPANDED, item, nullptr, 2); });
            QObject::connect(tree, &QTreeWidget::itemCollapsed, tree,
                [tree](QTreeWidgetItem* item) { sendTreeNotify(tree, TVN_ITEMEXPANDED, item, nullptr, 1); });
            QObject::connect(tree, &QTreeWidget::itemClicked, tree, [tree] {
                // A bare header: it does not say which item was hit, unlike the list's records.
                NMHDR header{};
                header.code = NM_CLICK;
                notifyParent(tree, &header);
            });
            QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree, [tree] {
                NMHDR header{};
                header.code = NM_DBLCLK;
                notifyParent(tree, &header);
            });
            tree->setContextMenuPolicy(Qt::CustomContextMenu);
            QObject::connect(tree, &QTreeWidget::customContextMenuRequested, tree, [tree] {
                NMHDR header{};
                header.code = NM_RCLICK;
                notifyParent(tree, &header);
            });
        }
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
        QObject::connect(slider, &QAbstractSlider::actionTriggered, slider, [slider](int action) {
            // Only single steps count as spin steps; paging and dragging go straight to
            // sendScroll.
            if (slider->property("verdigo.spin").toBool()
                && (action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderSingleStepSub)) {
                // Told before the position moves, as UDN_DELTAPOS is.
                NMUPDOWN record{};
                record.hdr.code = UDN_DELTAPOS;
                // value() is still the old position here. With value 10 and step 1, a step down
                // gives iPos 10 and iDelta -1, and sendScroll below then reports 9.
                record.iPos = slider->value();
                record.iDelta
                    = action == QAbstractSlider::SliderSingleStepAdd ? slider->singleStep() : -slider->singleStep();
                notifyParent(slider, &record.hdr);
            }
            sendScroll(slider, action);
        });
        // Ends a drag: the final position first, then SB_ENDSCROLL, whose position is 0 and
        // carries no meaning. The moves before it went through sendScroll as SB_THUMBTRACK.
        QObject::connect(slider, &QAbstractSlider::sliderReleased, slider, [slider] {
            CWnd* parent = parentWindow(slider);
            if (!parent)
                return;
            const UINT message = slider->orientation() == Qt::Horizontal ? WM_HSCROLL : WM_VSCROLL;
            const LPARAM from = reinterpret_cast<LPARAM>(handleOf(slider));
            parent->SendMessage(message, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(slider->value())), from);
            parent->SendMessage(message, MAKEWPARAM(SB_ENDSCROLL, 0), from);
        });
    } else if (auto* dateTime = qobject_cast<QDateTimeEdit*>(control)) {
        QObject::connect(dateTime, &QDateTimeEdit::dateTimeChanged, dateTime, [dateTime] {
            NMHDR header{};
            header.code = DTN_DATETIMECHANGE;
            notifyParent(dateTime, &header);
        });
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        // Also read only once, so the property has to be in place before wiring; other labels send
        // nothing.
        if (label->property("verdigo.notify").toBool())
            label->installEventFilter(new ClickWatcher(label));
    }
}

} // namespace compat::ui
