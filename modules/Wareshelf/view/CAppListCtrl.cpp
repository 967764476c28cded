/*
 * Paints the rows of an icon list as tiles and lets the user mark them with the mouse.
 * InitPictures loads the skin's pictures, then gives the item view a delegate, which fits and
 * paints the labels, and an event filter, which turns presses into ToggleMark. Painting and hit
 * testing both take their geometry from TilePartsOf, so the box that answers a click is the box
 * that was drawn. The rows' item data are pointers to records that this code does not own, and a
 * changed mark is reported to the owner through the select callback.
 */
#include "modules/Wareshelf/view/CAppListCtrl.h"

#include "compat/ui/ResourceImages.h"
#include "compat/ui/UiStrings.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Wareshelf/dialogs/AskUser.h"
#include "modules/Wareshelf/store/PackageFolders.h"
#include "modules/Wareshelf/view/CAppMgrViewBase.h"
#include "wareshelf_ids.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetrics>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <climits>

using namespace wareshelf;

namespace {

constexpr int kTileWidth = 116;
constexpr int kTileHeight = 114;
constexpr int kIconSide = 48;
constexpr int kStateSide = 13;
const QColor kFrameColour(90, 134, 205);
const QColor kTextColour(48, 48, 48);

// The text as a word-wrapped block of width: words longer than a line
// stand out past it, as they do on the tiles.
QRect measured(const QFontMetrics& metrics, const QString& text, int width)
{
    // The height is practically unlimited, so the width alone shapes the block; half of INT_MAX
    // leaves room for sums on the rectangle's edges.
    return metrics.boundingRect(QRect(0, 0, width, INT_MAX / 2), Qt::TextWordWrap | Qt::AlignHCenter, text);
}

int lineCount(const QFontMetrics& metrics, const QString& text, int width)
{
    // Rounds to the nearest whole line, as a block can be a few pixels short of full spacings:
    // with a spacing of 16, a height of 30 gives (30 + 8) / 16 = 2. The first floor of 1 prevents
    // a division by zero, the second lets empty text count as one line.
    const int line = std::max(1, metrics.lineSpacing());
    return std::max(1, (measured(metrics, text, width).height() + line / 2) / line);
}

} // namespace

namespace wareshelf {

FittedLabel FitAppLabel(const std::u16string& label, const QFontMetrics& metrics, int width)
{
    QString text = QString::fromStdU16String(label);
    FittedLabel fitted;
    // Counted before the text is changed, so a label that wraps here keeps a two-line place even
    // if shortening leaves less of it.
    fitted.lines = lineCount(metrics, text, width) > 1 ? 2 : 1;
    // A word wider than a line: broken once where the most of it fits, then
    // ended with "..." as often as it still stands out.
    for (int pass = 0; !text.isEmpty() && measured(metrics, text, width).width() > width; ++pass) {
        // Looks for the fewest characters to drop from the end so that the rest fits. At least one
        // character is kept, however narrow the width.
        qsizetype cut = 1;
        while (cut < text.size() && measured(metrics, text.left(text.size() - cut), width).width() > width)
            ++cut;
        // The first pass drops nothing: of a ten-letter word with room for six, cut is 4 and the
        // space goes in at 6, leaving six letters above four.
        if (pass == 0) {
            text.insert(text.size() - cut, QLatin1Char(' '));
            continue;
        }
        // Three more characters go to make room for the dots: 20 characters with a cut of 5 become
        // the first 12 and "...", 15 in all.
        const QString shorter = text.left(std::max<qsizetype>(0, text.size() - cut - 3)) + QStringLiteral("...");
        // A text of three characters or fewer cannot get shorter this way; without this test a
        // very narrow width would loop for ever.
        const bool gaining = shorter.size() < text.size();
        text = shorter;
        if (!gaining)
            break;
    }
    // Ordinary words can still wrap to a third line; they lose characters from the end, without
    // dots, until two lines remain.
    while (text.size() > 1 && lineCount(metrics, text, width) > 2)
        text.chop(1);
    fitted.text = text.toStdU16String();
    fitted.lines = std::max(fitted.lines, std::min(2, lineCount(metrics, text, width)));
    return fitted;
}

// The label alone depends on lines. For a 116 x 114 cell at the origin and a line height of 16,
// the icon starts at (34, 9), the state box at (13, 13), and the label at x 12 with a width of 92;
// its top is 80 - 8 = 72 for one line and 80 - 16 = 64 for two.
TileParts TilePartsOf(const QRect& cell, int lineHeight, int lines)
{
    TileParts parts;
    parts.frame = cell.adjusted(10, 10, -10, -10);
    // The icon's square sits in the top of the cell, five pixels up.
    const QRect iconArea(cell.left(), cell.top() + 10, cell.width(), 56);
    parts.icon = QRect(iconArea.left() + (iconArea.width() - kIconSide) / 2,
        iconArea.top() + (iconArea.height() - kIconSide) / 2 - 5, kIconSide, kIconSide);
    parts.stateBox = QRect(parts.frame.topLeft() + QPoint(3, 3), QSize(kStateSide, kStateSide));
    QRect label = QRect(cell.left(), cell.top() + 90, cell.width(), cell.height() - 90).adjusted(2, 0, -2, -2);
    label.translate(0, -10);
    label.adjust(10, 0, -10, 0);
    if (label.width() < parts.frame.width() - 4) {
        const int grow = (parts.frame.width() - 6 - label.width()) / 2;
        label.adjust(-grow, 0, grow, 0);
    }
    // One line stands half a line up, two lines a whole line.
    label.moveTop(label.top() - (lines > 1 ? lineHeight : lineHeight / 2));
    label.setHeight(lines * lineHeight);
    parts.label = label;
    return parts;
}

} // namespace wareshelf

// Draws the tiles: the cell white, the frame of a chosen row, the icon, the
// state picture and the fitted label.
class AppTileDelegate : public QStyledItemDelegate
{
public:
    AppTileDelegate(CAppListCtrl* list, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_list(list)
    { }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(kTileWidth, kTileHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect cell = option.rect;
        painter->save();
        painter->setClipRect(cell);
        painter->fillRect(cell, Qt::white);
        const APP_LIST_ITEM* item = m_list->itemAt(index.row());
        const QFontMetrics& metrics = option.fontMetrics;
        const int lineHeight = metrics.lineSpacing();
        const QString rowText = index.data(Qt::DisplayRole).toString();
        // The label is equally wide for one line and two, so its width can be had before the
        // fitting tells how many lines there are.
        const int width = TilePartsOf(cell, lineHeight, 1).label.width();
        const FittedLabel fitted = FitAppLabel(rowText.toStdU16String(), metrics, width);
        const TileParts parts = TilePartsOf(cell, lineHeight, fitted.lines);

        QColor text = kTextColour;
        if (option.state & QStyle::State_Selected) {
            QRect frame = parts.frame;
            // The frame closes five pixels below the label and so grows with its line count. The
            // outline is drawn one pixel smaller because the pen adds a pixel to the right and
            // bottom.
            frame.setBottom(parts.label.bottom() + 5);
            painter->setPen(kFrameColour);
            painter->setBrush(Qt::white);
            painter->drawRect(frame.adjusted(0, 0, -1, -1));
            const QAbstractItemView* view = m_list->itemView();
            if (!view || !view->hasFocus())
                text = option.palette.color(QPalette::ButtonText);
        }
        QImage icon = item ? RowIcon(*item) : QImage();
        // A row without an icon, or with one that could not be decoded, gets the default picture.
        // Larger icons are shrunk to the square; smaller ones keep their size.
        if (icon.isNull())
            icon = m_list->picture(CAppListCtrl::kDefaultIconSlot);
        if (!icon.isNull()) {
            if (icon.width() > kIconSide || icon.height() > kIconSide)
                icon = icon.scaled(kIconSide, kIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            painter->drawImage(parts.icon.left() + (kIconSide - icon.width()) / 2, parts.icon.top() + 2, icon);
        }
        if (item) {
            const QImage& state = m_list->picture(ShownState(item->installed, item->mark));
            if (!state.isNull())
                painter->drawImage(parts.stateBox, state);
        }
        // Clears what lies under the text, such as the icon's lower edge when the font is tall.
        // The label is narrower than the frame, so the frame's sides survive.
        painter->fillRect(parts.label, Qt::white);
        painter->setPen(text);
        painter->setFont(option.font);
        const QString shown = QString::fromStdU16String(fitted.text);
        // A line's descenders may reach past its share of the rectangle.
        painter->drawText(parts.label, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextDontClip, shown);
        painter->restore();
        // The row keeps the shortened text; its record keeps the whole label.
        if (shown != rowText) {
            // The text is changed after painting, not during it. By then rows may have been
            // removed or moved, so a persistent index finds the row again or turns invalid; with
            // the delegate as context, the call is dropped if the delegate is gone.
            const QPersistentModelIndex row(index);
            CAppListCtrl* list = m_list;
            QMetaObject::invokeMethod(
                const_cast<AppTileDelegate*>(this),
                [list, row, shown] {
                    if (row.isValid())
                        list->SetItemText(row.row(), 0, shown.toStdU16String().c_str());
                },
                Qt::QueuedConnection);
        }
    }

private:
    CAppListCtrl* m_list;
};

// A left press on a row's state picture toggles its mark; the press goes on
// to select the row.
class CAppListCtrl::ClickFilter : public QObject
{
public:
    ClickFilter(CAppListCtrl* list, QObject* parent)
        : QObject(parent)
        , m_list(list)
    { }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        const auto* press = static_cast<QMouseEvent*>(event);
        QAbstractItemView* view = m_list->itemView();
        if (press->button() != Qt::LeftButton || !view || watched != view->viewport())
            return false;
        const QModelIndex index = view->indexAt(press->position().toPoint());
        // The filter sits on the viewport, so the press and the state box are in the same
        // coordinates and need no mapping.
        if (index.isValid() && m_list->stateBoxOf(index.row()).contains(press->position().toPoint()))
            m_list->ToggleMark(index.row());
        return false;
    }

private:
    CAppListCtrl* m_list;
};

CAppListCtrl::CAppListCtrl() = default;

CAppListCtrl::~CAppListCtrl() = default;

// Call once: a second call would add another filter, and each press on a state picture would then
// toggle the mark twice. Without a skin all pictures stay null and the painting leaves them out.
void CAppListCtrl::InitPictures()
{
    static constexpr std::pair<int, UINT> kSlots[]
        = {{0, 7612}, {1, 7611}, {2, 7613}, {3, 7619}, {kDefaultIconSlot, 7610}};
    for (const auto& [slot, id] : kSlots)
        m_pictures[std::size_t(slot)]
            = g_hSkinInstance ? compat::ui::loadModuleBitmap(g_hSkinInstance, id).toImage() : QImage();
    SetIconSpacing(kTileWidth, kTileHeight);
    QAbstractItemView* view = itemView();
    if (!view || view == static_cast<QAbstractItemView*>(control()))
        return;
    // A view does not own its delegate or its filters, so both get the view as parent and go with
    // it. They keep a plain pointer to this list, which must outlive their use.
    view->setItemDelegate(new AppTileDelegate(this, view));
    view->viewport()->installEventFilter(new ClickFilter(this, view));
    // No tool tips over the tiles.
    view->setToolTip(QString());
}

void CAppListCtrl::SetSelectCallback(SelectCallback callback, void* parameter)
{
    m_callback = callback;
    m_callbackParameter = parameter;
}

// Gives null for a row out of range, which lets callers pass -1 or a row that has since gone.
const APP_LIST_ITEM* CAppListCtrl::itemAt(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return nullptr;
    return reinterpret_cast<const APP_LIST_ITEM*>(GetItemData(row));
}

QRect CAppListCtrl::stateBoxOf(int row) const
{
    QAbstractItemView* view = itemView();
    if (!view || !itemAt(row))
        return {};
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    // The box does not depend on the label's line count, so one line will do here.
    return cell.isValid() ? TilePartsOf(cell, view->fontMetrics().lineSpacing(), 1).stateBox : QRect();
}

int CAppListCtrl::ToggleMark(int row)
{
    auto* item = const_cast<APP_LIST_ITEM*>(itemAt(row));
    if (!item)
        return -1;
    // The agent's packages are refused before anything changes: neither the redraw nor the
    // callback happens, and the unchanged state is returned.
    if (IsAgentPackage(item->package)) {
        ShowModuleMessage(
            compat::ui::loadString(ids::kAgentNotRemovable), MB_OK | MB_ICONEXCLAMATION, ids::kAgentNotRemovable);
        return ShownState(item->installed, item->mark);
    }
    item->mark = ToggledMark(item->installed, item->mark);
    RedrawRow(row);
    // The callback comes after the new mark is in the record, as its receiver reads the mark from
    // there.
    if (m_callback)
        m_callback(m_callbackParameter, row);
    return ShownState(item->installed, item->mark);
}

void CAppListCtrl::RedrawRow(int row)
{
    if (QAbstractItemView* view = itemView(); view && row >= 0 && row < GetItemCount())
        view->update(view->model()->index(row, 0));
}

void CAppListCtrl::OnRowDoubleClicked(int row)
{
    // The mark changes before the base class handles the double click, so whatever that sets off
    // finds the new mark.
    ToggleMark(row);
    CxListCtrl::OnRowDoubleClicked(row);
}
