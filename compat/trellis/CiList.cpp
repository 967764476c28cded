/*
 * Draws a list's cells and borders itself on top of a QTreeWidget and tells a separate message
 * window what the user does. InstallHooks puts a custom delegate, header and border filter on the
 * tree; the look setters store a value and ask for a repaint or a new layout. DrawItem paints one
 * cell from those fields. A header click becomes WM_LIST_COLUMN_CLICK, where OnColumnClick updates
 * the sort state before the message window hears of it; selection changes, double clicks and right
 * clicks go out through notifyMsgWnd.
 */
#include "compat/trellis/CiList.h"

#include "compat/trellis/CiListDelegate.h"
#include "compat/trellis/CiListHeader.h"
#include "compat/trellis/ViewPictures.h"
#include "compat/ui/CImageList.h"
#include "compat/ui/ControlNotifier.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <QTreeWidget>
#include <algorithm>

using compat::trellis::fromColorRef;

namespace {

// Draws the list's outer border lines; the frame itself is off.
class CiListFrame : public QObject
{
public:
    // border and colour point into the CiList, so a setter's change shows at the next paint with
    // nothing to pass on. In return the filter must not outlive the list, whose destructor deletes
    // it.
    CiListFrame(QTreeWidget* tree, const bool* border, const COLORREF* colour)
        : QObject(tree)
        , m_tree(tree)
        , m_border(border)
        , m_colour(colour)
    {
        tree->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_tree || event->type() != QEvent::Paint)
            return false;
        QPainter p(m_tree);
        p.setPen(fromColorRef(*m_colour));
        const QRect r = m_tree->rect();
        if (m_border[0])
            p.drawLine(r.topLeft(), r.bottomLeft());
        if (m_border[1])
            p.drawLine(r.topLeft(), r.topRight());
        if (m_border[2])
            p.drawLine(r.topRight(), r.bottomRight());
        if (m_border[3])
            p.drawLine(r.bottomLeft(), r.bottomRight());
        // Ends only the tree's own paint event, which would draw the frame; the cells are painted
        // by the viewport, a different widget.
        return true;
    }

private:
    QTreeWidget* m_tree;
    const bool* m_border;
    const COLORREF* m_colour;
};

// The suite's selection colour, the sidebar tree's too.
constexpr COLORREF kSelectionFill = 0xFDCE92;
constexpr COLORREF kDisabledText = 0xA8A8A8;

} // namespace

BEGIN_MESSAGE_MAP(CiList, CxListCtrl)
ON_MESSAGE(WM_LIST_COLUMN_CLICK, &CiList::OnColumnClick)
ON_MESSAGE(WM_KEYDOWN, &CiList::OnKeyDown)
END_MESSAGE_MAP()

CiList::CiList() = default;
CiList::~CiList()
{
    // A timer still running means a save is due, so it is made now, while the header is attached
    // and before the timer goes.
    if (m_profileTimer && m_profileTimer->isActive())
        SaveHeaderProfile();
    delete m_profileTimer;
    // Delegate and header were built with a pointer to this list and the tree can outlive it, so
    // both are told to let go.
    if (m_delegate)
        m_delegate->detach();
    if (m_header)
        m_header->detach();
    delete m_frame;
}

// Does nothing without a control or when the hooks are in place, so the setters can call it
// freely. SetBorderVisible at the end comes back here, so hooksInstalled() has to be true by then
// or the calls would not end.
void CiList::InstallHooks()
{
    QTreeWidget* tree = control();
    if (!tree || hooksInstalled())
        return;
    CxListCtrl::InstallHooks();
    m_delegate = new CiListDelegate(this, tree);
    tree->setItemDelegate(m_delegate);
    tree->setUniformRowHeights(true);
    tree->setMouseTracking(true);
    tree->setFrameShape(QFrame::NoFrame);
    // Read before the header is replaced, because the flag belongs to the old header view.
    const bool hidden = tree->isHeaderHidden();
    auto* header = new CiListHeader(this, tree);
    m_header = header;
    tree->setHeader(header);
    tree->setHeaderHidden(hidden);
    // The tree view makes a new header clickable only while it sorts by
    // itself; the list sorts through its comparators.
    header->setSectionsClickable(true);
    // The parent gets LVN_COLUMNCLICK before the list's own message changes the sort state, so
    // GetSortStatus still gives the old state during that notification.
    QObject::connect(header, &QHeaderView::sectionClicked, header, [this, tree](int column) {
        NMLISTVIEW record{};
        record.hdr.code = LVN_COLUMNCLICK;
        record.iItem = -1;
        record.iSubItem = column;
        compat::ui::notifyParent(tree, &record.hdr);
        SendMessage(WM_LIST_COLUMN_CLICK, static_cast<WPARAM>(column), 0);
    });
    m_frame = new CiListFrame(tree, m_border, &m_crColumnLine);
    SetBorderVisible(m_border[0], m_border[1], m_border[2], m_border[3]);
}

void CiList::repaint()
{
    InstallHooks();
    if (QTreeWidget* tree = control()) {
        tree->viewport()->update();
        tree->header()->viewport()->update();
        tree->update();
    }
}

QPixmap CiList::picture(UINT id) const
{
    return compat::trellis::viewPicture(id);
}

QPixmap CiList::ColumnPicture(int column) const
{
    const auto it = m_cellPictures.find(column);
    return it == m_cellPictures.end() ? QPixmap() : picture(it->second);
}

void CiList::SetHeaderColor(COLORREF top, COLORREF bottom, COLORREF line)
{
    m_crHeaderTop = top;
    m_crHeaderBottom = bottom;
    m_crHeaderLine = line;
    repaint();
}

void CiList::SetHeaderTextColor(COLORREF color)
{
    m_crHeaderText = color;
    repaint();
}

void CiList::SetCellTextColor(COLORREF color)
{
    m_crText = color;
    m_crSelText = color;
    repaint();
}

void CiList::SetSortImage(UINT ascending, UINT descending)
{
    m_nSortAsc = ascending;
    m_nSortDesc = descending;
    repaint();
}

// Each true flag also becomes a margin of 1 pixel, which leaves room for the line beside the
// viewport: left and top alone give margins 1, 1, 0, 0.
void CiList::SetBorderVisible(bool left, bool top, bool right, bool bottom)
{
    m_border[0] = left;
    m_border[1] = top;
    m_border[2] = right;
    m_border[3] = bottom;
    InstallHooks();
    if (QTreeWidget* tree = control())
        tree->setContentsMargins(left, top, right, bottom);
    repaint();
}

void CiList::SetCellBorderVisible(bool columns, bool rows)
{
    m_bColumnLines = columns;
    m_bRowLines = rows;
    repaint();
}

void CiList::SetRowCellColor(COLORREF even, COLORREF odd)
{
    m_crRowEven = even;
    m_crRowOdd = odd;
    repaint();
}

void CiList::SetCellBorderColor(COLORREF columns, COLORREF rows)
{
    m_crColumnLine = columns;
    m_crRowLine = rows;
    repaint();
}

void CiList::SetHeaderColCellColor(int column, UINT normal, UINT hover, UINT pressed)
{
    m_headerPictures[column] = HeaderPictures{normal, hover, pressed};
    repaint();
}

void CiList::SetColCellColor(int column, UINT pictureId)
{
    m_cellPictures[column] = pictureId;
    repaint();
}

void CiList::SetCellLeftOffset(int pixels)
{
    m_nCellLeftOffset = std::max(0, pixels);
    repaint();
}

void CiList::SetSelRowBkImage(UINT pictureId)
{
    m_nSelRowImage = pictureId;
    repaint();
}

void CiList::SetItemHeight(int pixels)
{
    if (pixels <= 0)
        return;
    m_nItemHeight = pixels;
    InstallHooks();
    // With uniform row heights a repaint would keep the old geometry; the rows have to be laid out
    // again.
    if (QTreeWidget* tree = control())
        tree->doItemsLayout();
}

DWORD CiList::SetExtendedStyle(DWORD style)
{
    InstallHooks();
    const DWORD old = CxListCtrl::SetExtendedStyle(style);
    repaint();
    return old;
}

int CiList::InsertColumn(int column, const char16_t* heading, int format, int width)
{
    InstallHooks();
    const int at = CListCtrl::InsertColumn(column, heading, format, width);
    if (at < 0)
        return at;
    // Formats are keyed by column index, so entries at or after the new column move up by one.
    // Inserting at 1 turns keys 0, 1, 2 into 0, 2, 3 and frees 1 for the new format. Building a
    // second map keeps a shifted entry from overwriting one not yet moved. Header images and
    // column words shift the same way.
    std::map<int, int> moved;
    for (const auto& [c, f] : m_formats)
        moved[c >= at ? c + 1 : c] = f;
    moved[at] = format;
    m_formats = std::move(moved);
    std::map<int, int> images;
    for (const auto& [c, i] : m_headerImages)
        images[c >= at ? c + 1 : c] = i;
    m_headerImages = std::move(images);
    std::map<int, DWORD> words;
    for (const auto& [c, w] : m_colWords)
        words[c >= at ? c + 1 : c] = w;
    m_colWords = std::move(words);
    return at;
}

void CiList::SetColumnImage(int column, int image)
{
    if (image < 0)
        m_headerImages.erase(column);
    else
        m_headerImages[column] = image;
    if (m_header)
        m_header->viewport()->update();
}

int CiList::GetColumnImage(int column) const
{
    const auto it = m_headerImages.find(column);
    return it == m_headerImages.end() ? -1 : it->second;
}

int CiList::GetColumnFormat(int column) const
{
    const auto it = m_formats.find(column);
    return it == m_formats.end() ? LVCFMT_LEFT : it->second;
}

// order lists the logical columns from left to right; those it leaves out are hidden. With three
// columns, {2, 0} shows column 2, then column 0, and hides column 1. The entries are range-checked
// before the header changes.
BOOL CiList::InitColumn(const int* order, int count)
{
    QTreeWidget* tree = control();
    if (!tree || !order || count <= 0 || count > tree->columnCount())
        return FALSE;
    for (int i = 0; i < count; ++i)
        if (order[i] < 0 || order[i] >= tree->columnCount())
            return FALSE;
    // A saved layout is the user's: the order given is only the default.
    if (m_bProfileApplied)
        return TRUE;
    QHeaderView* header = tree->header();
    for (int visual = 0; visual < count; ++visual)
        header->moveSection(header->visualIndex(order[visual]), visual);
    for (int column = 0; column < tree->columnCount(); ++column)
        header->setSectionHidden(column, std::find(order, order + count, column) == order + count);
    return TRUE;
}

// Gives the column's type when GetColType returns 0 or more, else the column index; column may be
// null when only the order is wanted.
int CiList::GetSortStatus(int* column) const
{
    if (column) {
        const int type = GetColType(m_nSortColumn);
        *column = type >= 0 ? type : m_nSortColumn;
    }
    return m_nSortOrder;
}

// A first click on a column gives order 1, the next -1, then 1 again; another column starts at 1.
// With an order of 0, a click gives 1 even on the same column.
LRESULT CiList::OnColumnClick(WPARAM column, LPARAM)
{
    const int clicked = static_cast<int>(column);
    if (clicked == m_nSortColumn && m_nSortOrder != 0) {
        m_nSortOrder = -m_nSortOrder;
    } else {
        m_nSortColumn = clicked;
        m_nSortOrder = 1;
    }
    // Sending to this list itself would land in this handler again and flip the order without end.
    if (m_pMsgWnd && m_pMsgWnd != this) {
        // info lives on the stack and is good only while SendMessage runs; a receiver that needs
        // it later has to copy it.
        LISTMSGINFO info{static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(m_hWnd)), -1, 0, 0, 0};
        m_pMsgWnd->SendMessage(WM_LIST_COLUMN_CLICK, column, reinterpret_cast<LPARAM>(&info));
    }
    repaint();
    return 0;
}

// row may be negative for no row; its selected flag is then 0 and GetItemState is not asked.
void CiList::notifyMsgWnd(UINT message, int row, QPoint screen)
{
    if (!m_pMsgWnd)
        return;
    LISTMSGINFO info{static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(m_hWnd)), row, screen.x(), screen.y(),
        row >= 0 && (GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) ? 1u : 0u};
    m_pMsgWnd->SendMessage(message, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&info));
}

void CiList::OnSelectionChanged()
{
    CxListCtrl::OnSelectionChanged();
    // The focused row when it is selected, else the first selected row.
    int row = GetNextItem(-1, LVNI_FOCUSED | LVNI_SELECTED);
    if (row < 0)
        row = GetNextItem(-1, LVNI_SELECTED);
    notifyMsgWnd(WM_LIST_ITEM_CHANGED, row, QPoint());
}

void CiList::OnRowDoubleClicked(int row)
{
    CxListCtrl::OnRowDoubleClicked(row);
    notifyMsgWnd(WM_LIST_DBLCLK, row, QPoint());
}

void CiList::OnRowRightClicked(int row, QPoint screen)
{
    CxListCtrl::OnRowRightClicked(row, screen);
    notifyMsgWnd(WM_LIST_RCLICK, row, screen);
}

// Paints in layers, each over the last: row colour, column picture, selection or hover, grid
// lines, checkbox, icon, caption. Moving a step changes what covers what. text is the room left
// for the caption; the checkbox, and an icon outside an image column, push its left edge along.
void CiList::DrawItem(CiListDrawItem& item)
{
    QPainter& p = *item.painter;
    const QRect row = item.rcItem;
    const QRect cell = item.rcCell;
    p.fillRect(cell, fromColorRef(item.itemID % 2 == 0 ? m_crRowEven : m_crRowOdd));
    if (const auto it = m_cellPictures.find(item.subItem); it != m_cellPictures.end()) {
        const QPixmap under = picture(it->second);
        if (!under.isNull())
            p.drawPixmap(cell, under);
    }
    if (item.selected) {
        const QPixmap bar = picture(m_nSelRowImage);
        if (!bar.isNull())
            p.drawPixmap(row, bar);
        else
            p.fillRect(row, fromColorRef(kSelectionFill));
    } else if (item.hover && !item.disabled) {
        QColor tint = fromColorRef(kSelectionFill);
        tint.setAlpha(70);
        p.fillRect(row, tint);
    }
    if (m_bRowLines) {
        p.setPen(fromColorRef(m_crRowLine));
        p.drawLine(cell.left(), row.bottom(), cell.right(), row.bottom());
    }
    if (m_bColumnLines) {
        p.setPen(fromColorRef(m_crColumnLine));
        p.drawLine(cell.right(), row.top(), cell.right(), row.bottom());
    }

    QRect text = cell.adjusted(m_nCellLeftOffset, 0, -2, 0);
    const int format = GetColumnFormat(item.subItem);
    if (item.subItem == 0 && (GetExtendedStyle() & LVS_EX_CHECKBOXES)) {
        const QRect box(cell.left() + 2, cell.center().y() - 6, 13, 13);
        p.setPen(fromColorRef(item.disabled ? kDisabledText : 0x707070));
        p.setBrush(Qt::white);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        if (GetCheck(item.itemID)) {
            p.setPen(QPen(fromColorRef(item.disabled ? kDisabledText : 0x303030), 2));
            p.drawPolyline(
                QPolygon({box.topLeft() + QPoint(3, 6), box.topLeft() + QPoint(5, 9), box.topLeft() + QPoint(10, 3)}));
        }
        p.setBrush(Qt::NoBrush);
        // Replaces the left offset: with the cell at 0 the box covers 2 to 14 and the text starts
        // at 18. A 16 pixel icon then moves it to 18 + 16 + 3 = 37.
        text.setLeft(box.right() + 4);
    }
    // The small image sits in the image column, else before the first column's text.
    const bool imageColumn = (format & LVCFMT_IMAGE) != 0;
    if (imageColumn || item.subItem == 0) {
        const QPixmap icon = rowIcon(item.itemID, false, item.selected);
        if (!icon.isNull()) {
            const int x = imageColumn ? cell.left() + (cell.width() - icon.width()) / 2 : text.left();
            p.drawPixmap(x, cell.top() + (cell.height() - icon.height()) / 2, icon);
            if (!imageColumn)
                text.setLeft(text.left() + icon.width() + 3);
        }
    }
    const QString caption = compat::ui::toQString(ShownText(item.itemID, item.subItem));
    if (caption.isEmpty() || text.width() <= 0)
        return;
    const COLORREF colour = item.disabled ? kDisabledText : item.selected ? m_crSelText : m_crText;
    p.setPen(fromColorRef(colour));
    Qt::Alignment align = Qt::AlignVCenter;
    // The format word also carries flags such as LVCFMT_IMAGE, so only its two low bits are
    // compared.
    align |= (format & 0x3) == LVCFMT_RIGHT ? Qt::AlignRight
        : (format & 0x3) == LVCFMT_CENTER   ? Qt::AlignHCenter
                                            : Qt::AlignLeft;
    p.drawText(text, static_cast<int>(align), p.fontMetrics().elidedText(caption, Qt::ElideRight, text.width()));
}
