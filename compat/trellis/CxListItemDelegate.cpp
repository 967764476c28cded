/*
 * Paints and measures list view items in two layouts, chosen on each call by isTileView, and hands
 * edited labels back to the list. Colours, icons and icon sizes are read from the list control at
 * each call, so nothing is cached here. tileSize, sizeHint and paintTile share one geometry: 2
 * pixels above the icon, kIconGap below it, then up to kLabelLines lines of text. Once detach()
 * has cleared m_list, the three overrides fall back to QStyledItemDelegate, so the null check has
 * to come before any use of the pointer.
 */
#include "compat/trellis/CxListItemDelegate.h"

#include "compat/trellis/CxListCtrl.h"
#include "compat/trellis/ListIconSet.h"
#include "compat/trellis/ViewPictures.h"

#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

using compat::trellis::fromColorRef;

namespace {

// The suite's selection colour, the report lists' too.
constexpr COLORREF kSelectionFill = 0xFDCE92;
constexpr COLORREF kSelectionFrame = 0xCD865A; // RGB(90, 134, 205)
constexpr int kIconGap = 4;
constexpr int kLabelLines = 2;

bool isTileView(const QWidget* widget)
{
    const auto* view = qobject_cast<const QListView*>(widget);
    return view && view->viewMode() == QListView::IconMode;
}

// Breaks the label into at most maxLines lines of the width; the last line ends
// in "..." when the text goes on.
QStringList labelLines(const QString& text, const QFont& font, const QFontMetrics& metrics, int width, int maxLines)
{
    QStringList lines;
    QTextLayout layout(text);
    layout.setFont(font);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides how many characters the line takes, so it has to be set before
        // textStart() and textLength() are used and before the next createLine().
        line.setLineWidth(width);
        // The last permitted line takes all the remaining text rather than its wrapped part, and
        // elidedText shortens it only if it is too wide. With maxLines 2, the first line is
        // wrapped and the second holds the whole rest.
        if (lines.size() == maxLines - 1) {
            lines << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

CxListItemDelegate::CxListItemDelegate(CxListCtrl* list, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_list(list)
{ }

QSize CxListItemDelegate::tileSize(const CxListCtrl& list, const QFontMetrics& metrics)
{
    QSize icon = list.iconSet().largeSize();
    if (icon.isEmpty())
        icon = QSize(32, 32);
    // A 32x32 icon and a font 16 pixels high give max(32, 64) + 8 = 72 wide and 32 + 4 + 2 * 16 +
    // 6 = 74 high.
    const int width = std::max(icon.width(), 64) + 8;
    return QSize(width, icon.height() + kIconGap + kLabelLines * metrics.height() + 6);
}

QSize CxListItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (m_list && isTileView(option.widget)) {
        // A tile never spills out of the cell the owner gave it.
        const QSize grid = static_cast<const QListView*>(option.widget)->gridSize();
        const QSize tile = tileSize(*m_list, option.fontMetrics);
        // boundedTo takes the smaller value in each direction: a 72x74 tile in an 80x70 grid
        // becomes 72x68. paintTile then fits fewer label lines if the height runs short.
        return grid.isValid() ? tile.boundedTo(grid - QSize(2, 2)) : tile;
    }
    QSize hint = QStyledItemDelegate::sizeHint(option, index);
    // The row icon is drawn in column 0 alone, so that column's hint is the one that makes room
    // for it.
    if (m_list && index.column() == 0 && !m_list->iconSet().isEmpty())
        hint.setHeight(std::max(hint.height(), m_list->iconSet().smallSize().height() + 2));
    return hint;
}

void CxListItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    // Column 0 text goes to EndLabelEdit and is not written to the model here. Other columns,
    // other editors and a detached delegate take the ordinary path into the model.
    if (!m_list || !line || index.column() != 0) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    m_list->EndLabelEdit(index.row(), compat::ui::fromQString(line->text()));
}

void CxListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!m_list) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    if (isTileView(option.widget)) {
        paintTile(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    // This fills the option from the model, so it must run before the changes below. The list's
    // text colour thus replaces a foreground colour the model supplies.
    initStyleOption(&opt, index);
    opt.palette.setColor(QPalette::Text, fromColorRef(m_list->GetTextColor()));
    if (index.column() == 0 && opt.icon.isNull()) {
        const QPixmap icon = m_list->rowIcon(index.row(), false, option.state & QStyle::State_Selected);
        if (!icon.isNull()) {
            opt.icon = QIcon(icon);
            opt.decorationSize = icon.size();
            // The style leaves the icon out unless this flag is set, even when opt.icon is filled.
            opt.features |= QStyleOptionViewItem::HasDecoration;
        }
    }
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : nullptr;
    // The style is called directly because the base paint() runs initStyleOption again, which
    // could put model values back over the ones set above.
    if (style)
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    else
        QStyledItemDelegate::paint(painter, opt, index);
}

// Needs a non-null m_list, which paint() has checked. There must be no early return between save()
// and restore(), or the clip and pen would leak into the next item.
void CxListItemDelegate::paintTile(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const QRect cell = option.rect;
    painter->save();
    painter->setClipRect(cell);
    painter->fillRect(cell, fromColorRef(m_list->GetBkColor()));

    const QPixmap icon = m_list->rowIcon(index.row(), true, selected);
    QSize iconBox = m_list->iconSet().largeSize();
    if (iconBox.isEmpty())
        iconBox = icon.isNull() ? QSize(32, 32) : icon.size();
    const QRect iconRect(
        cell.left() + (cell.width() - iconBox.width()) / 2, cell.top() + 2, iconBox.width(), iconBox.height());
    if (!icon.isNull())
        painter->drawPixmap(iconRect.left() + (iconRect.width() - icon.width()) / 2,
            iconRect.top() + (iconRect.height() - icon.height()) / 2, icon);
    if (selected) {
        painter->setPen(fromColorRef(kSelectionFrame));
        // A one-pixel pen draws along the right and bottom edges just past the rectangle, so
        // growing it by one to the left and top puts the frame outside the icon box on all four
        // sides: a box over x 20 to 51 gets lines at 19 and 52.
        painter->drawRect(iconRect.adjusted(-1, -1, 0, 0));
    }

    const QFontMetrics& metrics = option.fontMetrics;
    const QString text = index.data(Qt::DisplayRole).toString();
    const int labelWidth = cell.width() - 4;
    // In the 74 pixel tile above, cell.bottom() is 73 and iconRect.bottom() is 33, so (73 - 33 -
    // 4) / 16 gives 2 lines. The lower bound of 1 matters: with maxLines 0, labelLines would never
    // reach its last-line test and would return the whole text.
    const int room = std::max(1, (cell.bottom() - iconRect.bottom() - kIconGap) / std::max(1, metrics.height()));
    const QStringList lines = labelLines(text, option.font, metrics, labelWidth, std::min(room, kLabelLines));
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // The fill hugs the widest line with 2 pixels on each side: a 50 pixel line in a 72 pixel cell
    // gives a box 54 wide starting at 11 - 2 = 9.
    const QRect label(cell.left() + (cell.width() - widest) / 2 - 2, iconRect.bottom() + kIconGap, widest + 4,
        static_cast<int>(lines.size()) * metrics.height() + 2);
    if (!text.isEmpty()) {
        painter->fillRect(label, fromColorRef(selected ? kSelectionFill : m_list->GetTextBkColor()));
        const bool enabled = option.state & QStyle::State_Enabled;
        painter->setPen(enabled ? fromColorRef(m_list->GetTextColor()) : QColor(0xA8, 0xA8, 0xA8));
        int y = label.top() + 1;
        for (const QString& line : lines) {
            painter->drawText(
                QRect(cell.left() + 2, y, labelWidth, metrics.height()), Qt::AlignHCenter | Qt::AlignTop, line);
            y += metrics.height();
        }
    }
    if (option.state & QStyle::State_HasFocus && selected) {
        QPen dotted(fromColorRef(kSelectionFrame));
        dotted.setStyle(Qt::DotLine);
        painter->setPen(dotted);
        painter->drawRect(label.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}
