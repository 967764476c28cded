/*
 * Draws the folder tree's items and supplies their pictures. InstallLook gives the attached tree
 * its colours and a delegate, which paints unselected rows through Qt and selected ones by hand,
 * reading the selection bitmap from the control at each paint. One table of folder kinds drives
 * both BuildFolderImages and FolderIconIndex, so an index from the second fits the list filled by
 * the first as long as both walk the rows in the same order.
 */
#include "modules/Dossola/view/CHandSetTreeCtrl.h"

#include "compat/trellis/ViewPictures.h"
#include "compat/ui/CImageList.h"

#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>
#include <iterator>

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
        // The whole row is cleared first, since the selected case below paints just the name's
        // rectangle and the picture.
        painter->fillRect(option.rect, fromColorRef(CHandSetTreeCtrl::kBackground));
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        const bool selected = option.state & QStyle::State_Selected;
        // Without these states the style draws no highlight, focus frame or hover of its own; the
        // selection is painted by the code below, which looks at the saved flag.
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
        plain.palette.setColor(QPalette::Text, fromColorRef(CHandSetTreeCtrl::kText));
        if (!selected) {
            QStyledItemDelegate::paint(painter, plain, index);
            return;
        }
        // The name's own rectangle, as the view lays the text out.
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : nullptr;
        // Without a style the whole item rectangle stands in for the text's, and the picture is
        // left out further down.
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
        // The open picture of the selected folder.
        if (!plain.icon.isNull() && style) {
            const QRect place = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &plain, view);
            // The Selected mode picks the open picture of the icon; the normal mode would give the
            // closed one.
            painter->drawPixmap(place.topLeft(), plain.icon.pixmap(plain.decorationSize, QIcon::Selected));
        }
        painter->setPen(fromColorRef(CHandSetTreeCtrl::kText));
        painter->setFont(plain.font);
        painter->drawText(text, Qt::AlignCenter | Qt::TextSingleLine, plain.text);
    }

    // The name being typed shows as an edit box with its text chosen: the
    // tree's own selection colours are the background's.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            QPalette colours = line->palette();
            colours.setColor(QPalette::Base, fromColorRef(CHandSetTreeCtrl::kBackground));
            colours.setColor(QPalette::Text, fromColorRef(CHandSetTreeCtrl::kText));
            colours.setColor(QPalette::Highlight, fromColorRef(CHandSetTreeCtrl::kSelectedBack));
            colours.setColor(QPalette::HighlightedText, fromColorRef(CHandSetTreeCtrl::kText));
            line->setPalette(colours);
            line->setAutoFillBackground(true);
            line->setFrame(true);
        }
        return editor;
    }

private:
    // A reference, not a copy: a bitmap set after InstallLook still shows, and the control object
    // must outlive the painting of its tree.
    const CHandSetTreeCtrl& m_tree;
};

struct FolderKindImages
{
    std::uint32_t kind;
    UINT closed, open;
};

// In list order: row 2k is the closed picture, 2k + 1 the open one.
constexpr FolderKindImages kFolderKinds[dossola::kFolderImageCount / 2] = {
    {9, 6001, 6002},
    {2, 6011, 6013},
    {1, 6007, 6008},
    {3, 6005, 6006},
    {7, 6015, 6014},
    {8, 6015, 6014},
    {4, 6003, 6004},
    {6, 6018, 6016},
    {5, 6012, 6000},
    {0, 6009, 6010},
    {12, 6009, 6010},
    {10, 6043, 6042},
    {11, 6043, 6042},
};

constexpr COLORREF kFolderImageKey = 0xFF00FF;
constexpr int kFolderImageSide = 16;

} // namespace

namespace dossola {

int FolderIconIndex(std::uint32_t kind)
{
    // Kind 2 stands in row 1, so its closed picture is 2 and its open one 3. An unknown kind gets
    // 0, the same pictures as kind 9 in row 0.
    for (std::size_t i = 0; i < std::size(kFolderKinds); ++i)
        if (kFolderKinds[i].kind == kind)
            return static_cast<int>(2 * i);
    return 0;
}

bool BuildFolderImages(CImageList& list)
{
    list.Create(kFolderImageSide, kFolderImageSide, 0, 50, 4);
    QImage blank(kFolderImageSide, kFolderImageSide, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    bool all = true;
    for (const FolderKindImages& row : kFolderKinds) {
        for (const UINT id : {row.closed, row.open}) {
            const QImage image = compat::ui::loadImage(id);
            const bool fits = !image.isNull() && image.width() >= kFolderImageSide;
            // A picture that is missing or too narrow makes the result false, but the loop goes
            // on, because skipping an entry would shift the index of those after it. The blank is
            // transparent already and needs no key colour.
            all = all && fits;
            // One picture per id, whatever the bitmap's width.
            list.Add(
                fits ? image.copy(0, 0, kFolderImageSide, kFolderImageSide) : blank, fits ? kFolderImageKey : CLR_NONE);
        }
    }
    return all;
}

} // namespace dossola

bool CHandSetTreeCtrl::SetSelectionBitmap(UINT id)
{
    // A failed load also drops the previous bitmap, and the delegate then falls back to the plain
    // band.
    m_bitmap = QPixmap::fromImage(compat::ui::loadImage(id));
    return !m_bitmap.isNull();
}

void CHandSetTreeCtrl::InstallLook()
{
    QTreeWidget* tree = control();
    // Does nothing until the control is attached, so it has to be called after that.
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
    // The view does not take ownership of a delegate; as the tree's child it is freed with the
    // tree.
    tree->setItemDelegate(new HandsetTreeDelegate(tree, *this));
}
