/*
 * Turns Qt signals and events of control widgets into the WM_COMMAND, WM_NOTIFY, scroll and
 * WM_CONTEXTMENU messages a Win32 parent expects, and reads or sets a control's text by its kind.
 * A fixed table of descriptions is searched in order, and the first one that matches the widget
 * supplies its text, typing and wiring functions. Wiring runs once per widget; from then on a
 * signal builds its message, finds the nearest ancestor bound to a CWnd and sends it there. State
 * is kept on the widgets as dynamic "verdigo." properties. Those that decide the kind or whether a
 * label notifies are read while wiring, so they must be set before it.
 */
#include "compat/ui/ControlClasses.h"

#include "compat/ui/CWnd.h"
#include "compat/ui/ControlNotifier.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTreeWidget>

#include <array>

namespace compat::ui {

namespace {

// A null widget gives false. Subclasses of W match too, which is why the order of the table
// decides between kinds that overlap.
template<class W>
bool isA(const QWidget* widget)
{
    return qobject_cast<const W*>(widget) != nullptr;
}

template<class W>
const W* as(const QWidget* widget)
{
    // Unchecked, so it may be used only on a widget that the kind's matches function has already
    // accepted.
    return static_cast<const W*>(widget);
}

template<class W>
W* as(QWidget* widget)
{
    return static_cast<W*>(widget);
}

// The search starts at the parent, so a CWnd bound to the control itself is never taken as the
// receiver. Plain layout widgets without a CWnd are stepped over, but a container that has one
// gets the message in place of the windows above it. Null when no ancestor has a CWnd or the
// control is null.
CWnd* owningWindow(QWidget* control)
{
    for (QWidget* p = control ? control->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (CWnd* wnd = CWnd::fromWidget(p))
            return wnd;
    }
    return nullptr;
}

// A control without a CWnd gets a companion here, at its first notification, so the receiver has a
// handle it can answer to.
HWND controlHandle(QWidget* control)
{
    CWnd* wnd = CWnd::ensureFor(control);
    return wnd ? wnd->m_hWnd : nullptr;
}

// Focus changes of edits and combo boxes, and clicks on notifying statics.
class FocusWatcher : public QObject
{
public:
    // The codes are parameters because edits and combo boxes use different ones for the same focus
    // change. The parent given is the watched control, so the filter dies with it.
    FocusWatcher(QObject* parent, WORD setCode, WORD killCode)
        : QObject(parent)
        , m_set(setCode)
        , m_kill(killCode)
    { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cast holds because the filter is installed on widgets alone.
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::FocusIn)
            notifyCommand(widget, m_set);
        else if (event->type() == QEvent::FocusOut)
            notifyCommand(widget, m_kill);
        // An event filter runs before the watched object, so the parent hears of the focus change
        // before the control has handled it; false then lets the control go on.
        return false;
    }

private:
    WORD m_set;
    WORD m_kill;
};

class ClickWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    // The click is told on release, not on press, and before the label handles the event itself.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease)
            notifyCommand(static_cast<QWidget*>(watched), STN_CLICKED);
        return false;
    }
};

// Keys pressed in a list or tree view, for the keys a view's owner acts on.
class KeyWatcher : public QObject
{
public:
    KeyWatcher(QObject* parent, UINT code)
        : QObject(parent)
        , m_code(code)
    { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The test is for the presence of the property, not its value: one set to false still
        // silences the keys. Clearing it means setting an invalid QVariant.
        if (event->type() != QEvent::KeyPress || watched->property("verdigo.labelEdit").isValid()
            || watched->property("verdigo.labelEditEnding").isValid())
            return false; // the label editor's keys
        WORD key = 0;
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Delete:
            key = VK_DELETE;
            break;
        case Qt::Key_F2:
            key = VK_F2;
            break;
        // The main Enter key and the keypad's are different keys in Qt but one virtual key in
        // Win32.
        case Qt::Key_Return:
        case Qt::Key_Enter:
            key = VK_RETURN;
            break;
        case Qt::Key_Escape:
            key = VK_ESCAPE;
            break;
        case Qt::Key_F5:
            key = VK_F5;
            break;
        // Key_C lies two past Key_A, so the record carries 'A' + 2, which is 'C'. Keys outside the
        // cases and the letters, such as arrows and digits, go to the view without a notification.
        default:
            // Letters as their virtual keys, which are their capitals; the
            // owner reads Control and Shift itself.
            if (const int letter = static_cast<QKeyEvent*>(event)->key(); letter >= Qt::Key_A && letter <= Qt::Key_Z)
                key = WORD('A' + (letter - Qt::Key_A));
            else
                return false;
        }
        // One record type serves list and tree views, since on Win32 NMLVKEYDOWN and NMTVKEYDOWN
        // have the same layout.
        NMLVKEYDOWN record{};
        record.hdr.code = m_code;
        record.wVKey = key;
        notifyParent(static_cast<QWidget*>(watched), &record.hdr);
        // The parent's answer is not used; the view still acts on the key afterwards.
        return false;
    }

private:
    UINT m_code;
};

// Rows are top-level items. No item gives -1, and so does an item nested under another.
int rowOf(QTreeWidget* tree, QTreeWidgetItem* item)
{
    return item ? tree->indexOfTopLevelItem(item) : -1;
}

void sendListNotify(QTreeWidget* list, UINT code, int row, UINT newState = 0, UINT oldState = 0)
{
    NMLISTVIEW record{};
    record.hdr.code = code;
    record.iItem = row;
    record.uNewState = newState;
    record.uOldState = oldState;
    // A click passes both states as 0 and so reports no change; a row that loses its selection
    // passes 0 and LVIS_SELECTED and reports LVIF_STATE.
    record.uChanged = newState != oldState ? LVIF_STATE : 0;
    // Row -1, a click beside the rows, leaves lParam 0. Otherwise lParam is the number stored
    // under UserRole in the item's first column.
    if (QTreeWidgetItem* item = row >= 0 ? list->topLevelItem(row) : nullptr)
        record.lParam = static_cast<LPARAM>(item->data(0, Qt::UserRole).toLongLong());
    notifyParent(list, &record.hdr);
}

// Either item may be null, as when the tree gets its first current item or loses its last; that
// side then carries a null handle and lParam 0.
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

// For codes sent without a record of the item: the receiver has to ask the tree which item is
// meant.
void sendHeaderOnly(QTreeWidget* tree, UINT code)
{
    NMHDR header{};
    header.code = code;
    notifyParent(tree, &header);
}

void sendScroll(QAbstractSlider* slider, int action)
{
    WORD code = SB_ENDSCROLL;
    // Horizontal sliders use the same codes, because Win32 gives SB_LINERIGHT and SB_LINEDOWN one
    // value, and likewise for the other pairs.
    switch (action) {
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
    // Jumps to the minimum or maximum and the empty action send nothing.
    default:
        return;
    }
    CWnd* parent = owningWindow(slider);
    if (!parent)
        return;
    const UINT message = slider->orientation() == Qt::Horizontal ? WM_HSCROLL : WM_VSCROLL;
    // Qt emits actionTriggered after moving sliderPosition but before changing value, so value
    // would still give the old place here. The message has 16 bits for the position: 70000 would
    // arrive as 4464.
    const WORD position = static_cast<WORD>(slider->sliderPosition());
    parent->SendMessage(message, MAKEWPARAM(code, position), reinterpret_cast<LPARAM>(controlHandle(slider)));
}

// Typing as a person types into an edit box: the whole text replaced.
std::string typeIntoLine(QLineEdit* edit, const QString& text)
{
    // Refused before the focus moves, so a failed call leaves both the text and the focus as they
    // were.
    if (edit->isReadOnly() || !edit->isEnabled())
        return "error the edit box takes no text";
    edit->setFocus();
    edit->selectAll();
    // Inserting over the full selection replaces the text and passes the edit's validator, which
    // setText would skip.
    edit->insert(text);
    return "ok\n";
}

// ---- the kinds

const ControlClass kGroupBox{
    "GroupBox",
    isA<QGroupBox>,
    [](const QWidget* w) { return as<QGroupBox>(w)->title(); },
    [](QWidget* w, const QString& text) {
        as<QGroupBox>(w)->setTitle(text);
        return true;
    },
    nullptr,
    nullptr,
};

// Covers push buttons, check boxes and radio buttons alike, as they share the base class.
const ControlClass kButton{
    "Button",
    isA<QAbstractButton>,
    [](const QWidget* w) { return as<QAbstractButton>(w)->text(); },
    [](QWidget* w, const QString& text) {
        as<QAbstractButton>(w)->setText(text);
        return true;
    },
    nullptr,
    [](QWidget* w) {
        auto* button = as<QAbstractButton>(w);
        // Qt emits clicked for a user's click or a call to click(), not for setChecked, so code
        // that sets a check mark does not notify. The button is also the context object, which
        // ends the connection with it.
        QObject::connect(button, &QAbstractButton::clicked, button, [button] { notifyCommand(button, BN_CLICKED); });
    },
};

const ControlClass kStatic{
    "Static",
    isA<QLabel>,
    [](const QWidget* w) { return as<QLabel>(w)->text(); },
    [](QWidget* w, const QString& text) {
        as<QLabel>(w)->setText(text);
        return true;
    },
    nullptr,
    [](QWidget* w) {
        // Read once, while wiring: a label that gets the property later stays silent.
        if (w->property("verdigo.notify").toBool())
            w->installEventFilter(new ClickWatcher(w));
    },
};

const ControlClass kEdit{
    "Edit",
    isA<QLineEdit>,
    [](const QWidget* w) { return as<QLineEdit>(w)->text(); },
    [](QWidget* w, const QString& text) {
        as<QLineEdit>(w)->setText(text);
        return true;
    },
    [](QWidget* w, const QString& text) { return typeIntoLine(as<QLineEdit>(w), text); },
    [](QWidget* w) {
        auto* edit = as<QLineEdit>(w);
        // textChanged also fires when code sets a different text, so a parent that writes to the
        // edit gets EN_CHANGE too and may be re-entered from its own handler. Setting the same
        // text again sends nothing.
        QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { notifyCommand(edit, EN_CHANGE); });
        edit->installEventFilter(new FocusWatcher(edit, EN_SETFOCUS, EN_KILLFOCUS));
    },
};

// Shares the name "Edit" with the single-line kind, so a name does not identify one description.
const ControlClass kMultiLineEdit{
    "Edit",
    isA<QPlainTextEdit>,
    [](const QWidget* w) { return as<QPlainTextEdit>(w)->toPlainText(); },
    [](QWidget* w, const QString& text) {
        as<QPlainTextEdit>(w)->setPlainText(text);
        return true;
    },
    [](QWidget* w, const QString& text) {
        // Replaces the whole text without moving the focus; EN_CHANGE follows from textChanged.
        as<QPlainTextEdit>(w)->setPlainText(text);
        return std::string("ok\n");
    },
    [](QWidget* w) {
        auto* plain = as<QPlainTextEdit>(w);
        QObject::connect(plain, &QPlainTextEdit::textChanged, plain, [plain] { notifyCommand(plain, EN_CHANGE); });
    },
};

// Text is read and set plain, so setting it drops the formatting. QPlainTextEdit does not derive
// from QTextEdit, so this kind and the multi-line one never compete for a widget.
const ControlClass kRichEdit{
    "RichEdit",
    isA<QTextEdit>,
    [](const QWidget* w) { return as<QTextEdit>(w)->toPlainText(); },
    [](QWidget* w, const QString& text) {
        as<QTextEdit>(w)->setPlainText(text);
        return true;
    },
    [](QWidget* w, const QString& text) {
        as<QTextEdit>(w)->setPlainText(text);
        return std::string("ok\n");
    },
    [](QWidget* w) {
        auto* rich = as<QTextEdit>(w);
        QObject::connect(rich, &QTextEdit::textChanged, rich, [rich] { notifyCommand(rich, EN_CHANGE); });
    },
};

const ControlClass kComboBox{
    "ComboBox",
    isA<QComboBox>,
    [](const QWidget* w) { return as<QComboBox>(w)->currentText(); },
    [](QWidget* w, const QString& text) {
        // Only an edit field takes a text; a drop list keeps its rows.
        auto* combo = as<QComboBox>(w);
        // With false the caller, setControlWindowText, stores the text as the window title
        // instead.
        if (!combo->isEditable())
            return false;
        combo->setEditText(text);
        return true;
    },
    [](QWidget* w, const QString& text) {
        // An editable combo is typed into through its line edit. A drop list instead picks the row
        // whose text equals the whole text, case included, and reports an error when there is
        // none.
        auto* combo = as<QComboBox>(w);
        if (QLineEdit* edit = combo->lineEdit())
            return typeIntoLine(edit, text);
        const int row = combo->findText(text);
        if (row < 0)
            return "error no row \"" + text.toStdString() + "\"";
        combo->setCurrentIndex(row);
        // setCurrentIndex does not emit activated, so without this line the parent would get no
        // CBN_SELCHANGE for the row chosen here.
        emit combo->activated(row);
        return std::string("ok\n");
    },
    [](QWidget* w) {
        auto* combo = as<QComboBox>(w);
        // Only the user's choices notify, as on Win32.
        QObject::connect(combo, &QComboBox::activated, combo, [combo] {
            notifyCommand(combo, CBN_SELCHANGE);
            notifyCommand(combo, CBN_SELENDOK);
        });
        // The line edit exists only while the combo is editable, so the combo must be made
        // editable before wiring to send CBN_EDITCHANGE.
        if (combo->lineEdit()) {
            QObject::connect(
                combo->lineEdit(), &QLineEdit::textEdited, combo, [combo] { notifyCommand(combo, CBN_EDITCHANGE); });
        }
        combo->installEventFilter(new FocusWatcher(combo, CBN_SETFOCUS, CBN_KILLFOCUS));
    },
};

// Has no text of its own, so its window text is the widget's title.
const ControlClass kListBox{
    "ListBox",
    isA<QListWidget>,
    nullptr,
    nullptr,
    nullptr,
    [](QWidget* w) {
        auto* list = as<QListWidget>(w);
        QObject::connect(list, &QListWidget::itemSelectionChanged, list, [list] {
            // Read at each change, so code can set the property around its own selection changes
            // to keep the parent from hearing of them. Double clicks are told regardless.
            if (list->property("verdigo.quiet").toBool())
                return;
            notifyCommand(list, LBN_SELCHANGE);
        });
        QObject::connect(list, &QListWidget::itemDoubleClicked, list, [list] { notifyCommand(list, LBN_DBLCLK); });
    },
};

// Rows as a report-view list: selection changes per row.
const ControlClass kListView{
    "SysListView32",
    [](const QWidget* w) { return isA<QTreeWidget>(w) && w->property("verdigo.listview").toBool(); },
    nullptr,
    nullptr,
    nullptr,
    [](QWidget* w) {
        auto* tree = as<QTreeWidget>(w);
        QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree, [tree] {
            // Qt says only that the selection changed, while Win32 tells each row. The last
            // selection is kept as row numbers and compared: going from rows 1 and 2 to rows 2 and
            // 3 sends a deselection for 1, a selection for 3 and nothing for 2.
            QVariantList before = tree->property("verdigo.selected").toList();
            QVariantList now;
            for (QTreeWidgetItem* item : tree->selectedItems())
                now.push_back(rowOf(tree, item));
            // Stored before anything is sent, so a handler that changes the selection again is
            // compared with the current rows, not the old ones.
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
        // Under this policy Qt emits customContextMenuRequested rather than calling the widget's
        // own context menu handler.
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        // A right click on the empty area finds no item and is sent with row -1.
        QObject::connect(tree, &QTreeWidget::customContextMenuRequested, tree,
            [tree](const QPoint& at) { sendListNotify(tree, NM_RCLICK, rowOf(tree, tree->itemAt(at))); });
        tree->installEventFilter(new KeyWatcher(tree, LVN_KEYDOWN));
        // Qt passes the logical column, so the number stays the same when the user drags columns
        // into another order. No row is involved, hence iItem -1.
        QObject::connect(tree->header(), &QHeaderView::sectionClicked, tree, [tree](int column) {
            NMLISTVIEW record{};
            record.hdr.code = LVN_COLUMNCLICK;
            record.iItem = -1;
            record.iSubItem = column;
            notifyParent(tree, &record.hdr);
        });
    },
};

// This test also accepts report-view lists, so it is right only for widgets the list kind has
// already turned down.
const ControlClass kTreeView{
    "SysTreeView32",
    isA<QTreeWidget>,
    nullptr,
    nullptr,
    nullptr,
    [](QWidget* w) {
        auto* tree = as<QTreeWidget>(w);
        QObject::connect(
            tree, &QTreeWidget::currentItemChanged, tree, [tree](QTreeWidgetItem* now, QTreeWidgetItem* old) {
                // A mouse press moves the current item before the selection;
                // the selection is changed when this is sent, so a handler
                // that opens a box at once shows it under the new item. A tree
                // selects one item.
                if (now && !now->isSelected() && tree->selectionMode() == QAbstractItemView::SingleSelection)
                    tree->selectionModel()->select(
                        tree->currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                // The signal does not say whether mouse, keyboard or code moved the current item,
                // so the action is TVC_UNKNOWN.
                sendTreeNotify(tree, TVN_SELCHANGED, now, old, TVC_UNKNOWN);
            });
        // The action field tells the two apart under the one code: 2 for expanded, 1 for
        // collapsed.
        QObject::connect(tree, &QTreeWidget::itemExpanded, tree,
            [tree](QTreeWidgetItem* item) { sendTreeNotify(tree, TVN_ITEMEXPANDED, item, nullptr, 2); });
        QObject::connect(tree, &QTreeWidget::itemCollapsed, tree,
            [tree](QTreeWidgetItem* item) { sendTreeNotify(tree, TVN_ITEMEXPANDED, item, nullptr, 1); });
        QObject::connect(tree, &QTreeWidget::itemClicked, tree, [tree] { sendHeaderOnly(tree, NM_CLICK); });
        QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree, [tree] { sendHeaderOnly(tree, NM_DBLCLK); });
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        // Unlike the list's, this right-click notification carries no item.
        QObject::connect(
            tree, &QTreeWidget::customContextMenuRequested, tree, [tree] { sendHeaderOnly(tree, NM_RCLICK); });
        tree->installEventFilter(new KeyWatcher(tree, TVN_KEYDOWN));
    },
};

// Track bars, scroll bars and spin buttons.
const ControlClass kSlider{
    "ScrollBar",
    isA<QAbstractSlider>,
    nullptr,
    nullptr,
    nullptr,
    [](QWidget* w) {
        auto* slider = as<QAbstractSlider>(w);
        // Qt emits actionTriggered for steps, pages and drags, not for setValue, so positions set
        // by code send no scroll message.
        QObject::connect(slider, &QAbstractSlider::actionTriggered, slider, [slider](int action) {
            if (slider->property("verdigo.spin").toBool()
                && (action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderSingleStepSub)) {
                // Told before the position moves, as UDN_DELTAPOS is.
                NMUPDOWN record{};
                // With value 10 and a single step of 2, a step down gives iPos 10 and iDelta -2.
                record.hdr.code = UDN_DELTAPOS;
                record.iPos = slider->value();
                record.iDelta
                    = action == QAbstractSlider::SliderSingleStepAdd ? slider->singleStep() : -slider->singleStep();
                notifyParent(slider, &record.hdr);
            }
            // A spin's single step sends this as well, after UDN_DELTAPOS.
            sendScroll(slider, action);
        });
        // Ends a drag: after the SB_THUMBTRACK messages the parent gets the final position, then
        // SB_ENDSCROLL with position 0.
        QObject::connect(slider, &QAbstractSlider::sliderReleased, slider, [slider] {
            CWnd* parent = owningWindow(slider);
            if (!parent)
                return;
            const UINT message = slider->orientation() == Qt::Horizontal ? WM_HSCROLL : WM_VSCROLL;
            const LPARAM from = reinterpret_cast<LPARAM>(controlHandle(slider));
            parent->SendMessage(message, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(slider->value())), from);
            parent->SendMessage(message, MAKEWPARAM(SB_ENDSCROLL, 0), from);
        });
    },
};

// QDateEdit and QTimeEdit derive from QDateTimeEdit and match too.
const ControlClass kDateTime{
    "SysDateTimePick32",
    isA<QDateTimeEdit>,
    nullptr,
    nullptr,
    nullptr,
    [](QWidget* w) {
        auto* dateTime = as<QDateTimeEdit>(w);
        // Fires for changes made by code as well as by the user. The message carries no date, so
        // the receiver reads it from the control.
        QObject::connect(dateTime, &QDateTimeEdit::dateTimeChanged, dateTime, [dateTime] {
            NMHDR header{};
            header.code = DTN_DATETIMECHANGE;
            notifyParent(dateTime, &header);
        });
    },
};

// The report-view list before the tree, which matches any QTreeWidget.
const std::array<const ControlClass*, 12> kClasses{&kGroupBox, &kButton, &kStatic, &kEdit, &kMultiLineEdit, &kRichEdit,
    &kComboBox, &kListBox, &kListView, &kTreeView, &kSlider, &kDateTime};

} // namespace

// The handle is the item's own address, so it is good only while the item lives; null stays null.
HTREEITEM treeItemHandle(const void* item)
{
    return static_cast<HTREEITEM>(const_cast<void*>(item));
}

LRESULT notifyCommand(QWidget* control, WORD code)
{
    CWnd* parent = owningWindow(control);
    if (!parent)
        return 0;
    // An id of 1001 goes in the low word and the code in the high word, so ids must fit 16 bits. A
    // control without an id sends 0.
    const int id = controlId(control);
    return parent->SendMessage(
        WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), reinterpret_cast<LPARAM>(controlHandle(control)));
}

// Callers fill in just the code and their own fields; the sender's handle and id are added here.
// The header must be the first member of its record, because the receiver casts the pointer back
// to the full type by the code. Gives 0 when no window is there to ask.
LRESULT notifyParent(QWidget* control, NMHDR* header)
{
    CWnd* parent = owningWindow(control);
    if (!parent)
        return 0;
    header->hwndFrom = controlHandle(control);
    header->idFrom = static_cast<UINT_PTR>(controlId(control));
    // The records live on the callers' stacks, so this must be a send and cannot become a post.
    return parent->SendMessage(WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

void wireNotifications(QWidget* control)
{
    // A second wiring would connect the signals again, and the parent would get each notification
    // twice.
    if (!control || control->property("verdigo.wired").toBool())
        return;
    // Set for widgets of no known kind too, so a property that changes the kind has no effect on
    // wiring once this has run.
    control->setProperty("verdigo.wired", true);
    if (const ControlClass* kind = controlClassOf(control); kind && kind->wire)
        kind->wire(control);
}

const ControlClass* controlClassOf(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    // The first match wins: a QTreeWidget marked as a list view stops at the list kind, an
    // unmarked one goes on to the tree.
    for (const ControlClass* c : kClasses) {
        if (c->matches(widget))
            return c;
    }
    return nullptr;
}

// The widget must not be null: the lookup allows it, but the title fallback reads from the widget.
QString controlWindowText(const QWidget* widget)
{
    const ControlClass* c = controlClassOf(widget);
    return c && c->text ? c->text(widget) : widget->windowTitle();
}

void setControlWindowText(QWidget* widget, const QString& text)
{
    const ControlClass* c = controlClassOf(widget);
    // The title is used for an unknown kind, for a kind without a setter and when the setter
    // declines, as a drop list does.
    if (!c || !c->setText || !c->setText(widget, text))
        widget->setWindowTitle(text);
}

namespace {

class KeyboardMenuWatcher : public QObject
{
public:
    // The control is kept because the watched object may be its viewport, while the message must
    // name the control.
    KeyboardMenuWatcher(QWidget* control)
        : QObject(control)
        , m_control(control)
    { }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        bool menu = false;
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The keypad flag is no held key and is masked out. Shift must be the only modifier,
            // so Ctrl+Shift+F10 is left alone.
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            menu = key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
        } else if (event->type() == QEvent::ContextMenu) {
            // Context-menu events caused by the mouse are left to the control.
            menu = static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
        }
        if (!menu || m_control->property("verdigo.labelEdit").isValid())
            return false;
        // An lParam of -1 is how Win32 marks a menu asked for by keyboard, where there is no mouse
        // position to give.
        if (CWnd* parent = owningWindow(m_control))
            parent->SendMessage(
                WM_CONTEXTMENU, reinterpret_cast<WPARAM>(controlHandle(m_control)), static_cast<LPARAM>(-1));
        // The event ends here even when no parent window was found, so the control does not open a
        // menu of its own.
        return true;
    }

private:
    QWidget* m_control;
};

} // namespace

void sendKeyboardContextMenu(QWidget* control)
{
    // A second watcher would send WM_CONTEXTMENU again for events the first let through, so the
    // property allows just one.
    if (!control || control->property("verdigo.keyboardMenu").toBool())
        return;
    control->setProperty("verdigo.keyboardMenu", true);
    // Owned by the control and shared with its viewport, so both report as the same control.
    auto* watcher = new KeyboardMenuWatcher(control);
    control->installEventFilter(watcher);
    // Context-menu events of a scrolled view go to its viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
        area->viewport()->installEventFilter(watcher);
}

} // namespace compat::ui
