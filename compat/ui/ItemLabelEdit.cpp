// The in-place edit of an item's text in a tree view or a report list: the
// view's own editor on the item, and the begin and end notifications that
// let the owner refuse the edit or the new text.
#include "compat/ui/CWnd.h"
#include "compat/ui/ControlNotifier.h"

#include <QAbstractItemDelegate>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <string>

namespace compat::ui {

namespace {

// One edit at a time per view: the item, its text before, whether it is a
// list row.
// A child of the view, so an edit the view outlives is freed with it.
struct LabelEdit : QObject
{
    using QObject::QObject;
    QTreeWidgetItem* item = nullptr;
    // Tells whether the item still exists when the edit ends.
    QPersistentModelIndex index;
    QString before;
    Qt::ItemFlags flags;
    bool list = false;
    LPARAM data = 0; // the item's data, told even when the item went
};

bool itemOfView(QTreeWidget* view, QTreeWidgetItem* item)
{
    return item && item->treeWidget() == view;
}

// item null: the edited item went (row -1, no handle).
LRESULT sendLabelNotify(QTreeWidget* view, const LabelEdit& edit, QTreeWidgetItem* item, bool begin, char16_t* text)
{
    if (edit.list) {
        NMLVDISPINFO record{};
        record.hdr.code = begin ? LVN_BEGINLABELEDIT : LVN_ENDLABELEDIT;
        record.item.iItem = item ? view->indexOfTopLevelItem(item) : -1;
        record.item.pszText = text;
        record.item.lParam = edit.data;
        return notifyParent(view, &record.hdr);
    }
    NMTVDISPINFO record{};
    record.hdr.code = begin ? TVN_BEGINLABELEDIT : TVN_ENDLABELEDIT;
    record.item.hItem = treeItemHandle(item);
    record.item.pszText = text;
    record.item.lParam = edit.data;
    return notifyParent(view, &record.hdr);
}

// Ends the view's edit: the item gets its text back, the owner hears of
// the new one and keeps it by answering non-zero.
void finishLabelEdit(QTreeWidget* view, QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    auto* edit = static_cast<LabelEdit*>(view->property("verdigo.labelEdit").value<void*>());
    if (!edit)
        return;
    view->setProperty("verdigo.labelEdit", QVariant());
    // The key that ended the edit may still travel on to the view: it was
    // the editor's, not the view's.
    view->setProperty("verdigo.labelEditEnding", true);
    QTimer::singleShot(0, view, [view] { view->setProperty("verdigo.labelEditEnding", QVariant()); });
    const std::unique_ptr<LabelEdit> owned(edit);
    if (!edit->index.isValid() || view->itemFromIndex(edit->index) != edit->item) {
        // The item went while it was edited: the edit ends as cancelled.
        sendLabelNotify(view, *edit, nullptr, false, nullptr);
        return;
    }
    // An editor the view closed by itself (the current item moved) handed
    // its text to the item first.
    const auto* line = qobject_cast<QLineEdit*>(editor);
    const QString typed = line ? line->text() : edit->item->text(0);
    const bool cancelled = hint == QAbstractItemDelegate::RevertModelCache;
    edit->item->setText(0, edit->before);
    edit->item->setFlags(edit->flags);
    std::u16string text = fromQString(typed);
    if (sendLabelNotify(view, *edit, edit->item, false, cancelled ? nullptr : text.data()) && !cancelled)
        edit->item->setText(0, typed);
}

} // namespace

bool editItemLabel(QTreeWidget* view, QTreeWidgetItem* item, const QString& text, bool list)
{
    if (!view || !itemOfView(view, item) || view->property("verdigo.labelEdit").isValid())
        return false;
    auto edit = std::make_unique<LabelEdit>(view);
    edit->item = item;
    edit->before = item->text(0);
    edit->flags = item->flags();
    edit->list = list;
    edit->index = QPersistentModelIndex(view->indexFromItem(item, 0));
    edit->data = static_cast<LPARAM>(item->data(0, Qt::UserRole).toLongLong());
    if (sendLabelNotify(view, *edit, item, true, nullptr))
        return false;
    if (!view->property("verdigo.labelEditWired").toBool()) {
        view->setProperty("verdigo.labelEditWired", true);
        QObject::connect(view->itemDelegate(), &QAbstractItemDelegate::closeEditor, view,
            [view](QWidget* editor, QAbstractItemDelegate::EndEditHint hint) { finishLabelEdit(view, editor, hint); });
    }
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setText(0, text);
    LabelEdit* started = edit.get();
    view->setProperty("verdigo.labelEdit", QVariant::fromValue(static_cast<void*>(edit.release())));
    view->setFocus();
    view->editItem(item, 0);
    // The view closes an editor by itself (handing its text to the item)
    // when the current item moves; the edit ends then too.
    QObject::connect(view, &QTreeWidget::currentItemChanged, started, [view, started] {
        const auto* open = static_cast<LabelEdit*>(view->property("verdigo.labelEdit").value<void*>());
        if (open == started && !view->indexWidget(started->index))
            finishLabelEdit(view, nullptr, QAbstractItemDelegate::NoHint);
    });
    // Items taken away close their editors without a word: the edit ends.
    const auto itemGone = [view, started] {
        const auto* open = static_cast<LabelEdit*>(view->property("verdigo.labelEdit").value<void*>());
        if (open == started && !started->index.isValid())
            finishLabelEdit(view, nullptr, QAbstractItemDelegate::RevertModelCache);
    };
    QObject::connect(view->model(), &QAbstractItemModel::rowsRemoved, started, itemGone);
    QObject::connect(view->model(), &QAbstractItemModel::modelReset, started, itemGone);
    return true;
}

} // namespace compat::ui
