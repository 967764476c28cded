#include "modules/Dossola/view/CHandSetTreeCtrl.h"

#include "compat/trellis/ViewPictures.h"
#include "compat/ui/CImageList.h"

#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>

namespace {

using compat::trellis::fromColorRef;

class HandsetTreeDelegate : public QStyledItemDelegate
{
public:
    HandsetTreeDelegate(QObject* parent, const CHandSetTreeCtrl& tree)
        : QStyledItemDelegate(parent)
        , m_tree(tree)
    { }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->fillRect(option.rect, fromColorRef(CHandSetTreeCtrl::kBackground));
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        const bool selected = option.state & QStyle::State_Selected;
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
        plain.palette.setColor(QPalette::Text, fromColorRef(CHandSetTreeCtrl::kText));
        if (!selected) {
            QStyledItemDelegate::paint(painter, plain, index);
            return;
        }
        // The name's own rectangle, as the view lays the text out.
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : nullptr;
        QRect text = style ? style->subElementRect(QStyle::SE_ItemViewItemText, &plain, view) : option.rect;
        // Only the name's width, as the tree's own item rectangle of the text.
        text.setWidth(std::min(text.width(), plain.fontMetrics.horizontalAdvance(plain.text) + 8));
        const QPixmap& bitmap = m_tree.SelectionBitmap();
        if (bitmap.isNull()) {
            painter->fillRect(text, fromColorRef(CHandSetTreeCtrl::kSelectedBack));
        } else {
            painter->save();
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawPixmap(text, bitmap);
            painter->restore();
        }
        painter->setPen(fromColorRef(CHandSetTreeCtrl::kText));
        painter->setFont(plain.font);
        painter->drawText(text, Qt::AlignCenter | Qt::TextSingleLine, plain.text);
    }

private:
    const CHandSetTreeCtrl& m_tree;
};

} // namespace

bool CHandSetTreeCtrl::SetSelectionBitmap(UINT id)
{
    m_bitmap = QPixmap::fromImage(compat::ui::loadImage(id));
    return !m_bitmap.isNull();
}

void CHandSetTreeCtrl::InstallLook()
{
    QTreeWidget* tree = control();
    if (!tree)
        return;
    QPalette colours = tree->palette();
    colours.setColor(QPalette::Base, compat::trellis::fromColorRef(kBackground));
    colours.setColor(QPalette::Text, compat::trellis::fromColorRef(kText));
    // The row outside the name stays white when selected, as do the
    // branch marks' cells.
    colours.setColor(QPalette::Highlight, compat::trellis::fromColorRef(kBackground));
    colours.setColor(QPalette::HighlightedText, compat::trellis::fromColorRef(kText));
    tree->setPalette(colours);
    tree->setItemDelegate(new HandsetTreeDelegate(tree, *this));
}
