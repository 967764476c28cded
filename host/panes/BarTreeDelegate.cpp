#include "host/panes/BarTreeDelegate.h"

#include "compat/ui/CImageList.h"
#include "compat/ui/CWnd.h"
#include "host/panes/CBarTree.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QTreeWidget>

#include <algorithm>

namespace keystone {

namespace {

const QColor kRow(0xF0, 0xF0, 0xF0);
const QColor kSelected(0x92, 0xCE, 0xFD); // COLORREF 0xFDCE92
const QColor kText(0x30, 0x30, 0x30);
// Room either side of a label's text inside its rectangle.
constexpr int kLabelMargin = 2;

QTreeWidgetItem* itemAt(const CBarTree* tree, const QModelIndex& index)
{
    QTreeWidget* widget = tree->control();
    return widget ? widget->itemFromIndex(index) : nullptr;
}

} // namespace

BarTreeDelegate::BarTreeDelegate(CBarTree* tree, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_tree(tree)
{ }

QSize BarTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    int height = std::max(size.height(), m_tree->m_bmpSelect.height());
    if (const CImageList* images = m_tree->GetImageList())
        height = std::max(height, images->imageSize().height() + 2);
    return QSize(size.width() + 24, height);
}

void BarTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QTreeWidget* widget = m_tree->control();
    const bool selected = option.state & QStyle::State_Selected;
    const QRect cell = option.rect;
    const QRect row(0, cell.top(), widget ? widget->viewport()->width() : cell.right() + 1, cell.height());
    painter->save();
    painter->fillRect(row, kRow);
    if (selected) {
        painter->fillRect(row, kSelected);
        if (!m_tree->m_bmpSelect.isNull())
            painter->drawPixmap(row, m_tree->m_bmpSelect);
    }

    // The item's image, then its label.
    int x = cell.left() + 2;
    if (const CImageList* images = m_tree->GetImageList()) {
        const int image = index.data(selected ? kSelectedImageRole : kImageRole).toInt();
        const QPixmap picture = images->pixmap(image);
        if (!picture.isNull()) {
            painter->drawPixmap(x, cell.top() + (cell.height() - picture.height()) / 2, picture);
            x += picture.width() + 3;
        }
    }
    // The label's own rectangle: its text with a small margin, as the tree
    // control measures it. Centred in it, a selected label stays where the
    // unselected one is drawn. The selection picture covers it again, from
    // the picture's middle, so the accent at its left edge marks the row
    // only once.
    const QString text = index.data().toString();
    const QFontMetrics metrics(option.font);
    const int textWidth = metrics.horizontalAdvance(text);
    const QRect label(
        x, cell.top(), std::min(textWidth + 2 * kLabelMargin, std::max(0, cell.right() + 1 - x)), cell.height());
    // A label wider than the tree is cut at its end: centred whole, it
    // would lose its start.
    const QString shown = textWidth + 2 * kLabelMargin <= label.width()
        ? text
        : metrics.elidedText(text, Qt::ElideRight, std::max(0, label.width() - 2 * kLabelMargin));
    const QPixmap& bar = m_tree->m_bmpSelect;
    if (selected && bar.width() > 2)
        painter->drawPixmap(label, bar, QRect(bar.width() / 4, 0, bar.width() / 2, bar.height()));
    if (!(selected && m_tree->m_bEditing)) {
        painter->setPen(kText);
        painter->setFont(option.font);
        painter->drawText(label, static_cast<int>(Qt::AlignCenter | Qt::TextSingleLine), shown);
    }

    // Only the selected item shows whether it is open.
    if (selected) {
        const QTreeWidgetItem* item = itemAt(m_tree, index);
        if (item && item->childCount() > 0) {
            const QPixmap& glyph = item->isExpanded() ? m_tree->m_bmpExpanded : m_tree->m_bmpCollapsed;
            const int left = cell.left() - (widget ? widget->indentation() : 0);
            painter->drawPixmap(std::max(0, left) + 3, cell.top() + (cell.height() - glyph.height()) / 2, glyph);
        }
    }
    painter->restore();
}

QWidget* BarTreeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    QTreeWidgetItem* item = itemAt(m_tree, index);
    if (!item || !(m_tree->GetItemFlags(reinterpret_cast<HTREEITEM>(item)) & 0x1))
        return nullptr;
    m_tree->BeginLabelEdit(reinterpret_cast<HTREEITEM>(item));
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(m_tree->m_nMaxLabel);
    return edit;
}

void BarTreeDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    QTreeWidgetItem* item = itemAt(m_tree, index);
    if (!edit || !item)
        return;
    // The tree takes the label itself, or leaves the old one.
    m_tree->FinishLabelEdit(reinterpret_cast<HTREEITEM>(item), compat::ui::fromQString(edit->text()));
}

void BarTreeDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    m_tree->CancelLabelEdit();
    QStyledItemDelegate::destroyEditor(editor, index);
}

} // namespace keystone
