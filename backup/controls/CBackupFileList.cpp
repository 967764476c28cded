/*
 * Fills a two-column list from the page's entries, sorts it and paints its cells by hand. InitList
 * has to come first, as it stores the entries pointer and sets up images, columns and event
 * filters; FillList then builds the rows. Drawing and sorting go back to the entries through the
 * pointers kept in the rows, so an entry must outlive its row. Two filters on the tree's viewport
 * add what the tree does not do itself: one posts a refit message on a resize, the other draws
 * grid lines below the rows once the tree has painted.
 */
#include "backup/controls/CBackupFileList.h"

#include "backup/wizard/WizardShared.h"
#include "compat/trellis/ViewPictures.h"
#include "compat/ui/ResourceImages.h"
#include "safekeepdll_ids.h"
#include "sdk/PathHelpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QTreeWidget>

#include <algorithm>

namespace safekeep {

namespace {

// The highlighted row's ground when the list has no picture for it.
constexpr COLORREF kHighlightFill = 0xFFE9CD;
// Pixels kept free between a cell's left edge and its text.
constexpr int kTextInset = 5;
// Room the last column keeps for its image, and the least text worth drawing.
constexpr int kImageRoom = 35;
constexpr int kLeastText = 10;
// The pixels of a column picture kept unstretched at the cell's left.
constexpr int kPictureEdge = 10;

// A Windows list hears of a new client size and its owner fits the Date
// column again; here the viewport's resize tells the message window, by
// handle, so a page that went first is never touched.
class RefitOnResize : public QObject
{
public:
    RefitOnResize(QObject* parent, HWND messageWindow)
        : QObject(parent)
        , m_messageWindow(messageWindow)
    { }

    bool eventFilter(QObject*, QEvent* event) override
    {
        // Posted and not sent, so the resize is finished before anyone changes column widths in
        // answer to it.
        if (event->type() == QEvent::Resize && IsWindow(m_messageWindow))
            ::PostMessage(m_messageWindow, WM_BACKUP_LIST_REFIT, 0, 0);
        return false;
    }

private:
    HWND m_messageWindow;
};

// The tree draws its rows; the part below them is drawn here after it, in
// the same paint event.
class DrawBelowRowsAfterTree : public QObject
{
public:
    DrawBelowRowsAfterTree(QObject* parent, CBackupFileList* list)
        : QObject(parent)
        , m_list(list)
    { }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The sendEvent below brings the same paint event through this filter again. m_inside lets
        // that second pass go on to the tree; without it the filter would call itself without end.
        if (event->type() != QEvent::Paint || m_inside)
            return false;
        m_inside = true;
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
        // Opened only after the tree's own painting is over, since Qt allows one active painter on
        // a widget at a time.
        QPainter painter(static_cast<QWidget*>(watched));
        m_list->DrawBelowRows(painter);
        // The tree has already had the event. Returning false would make it paint a second time,
        // over the lines just drawn.
        return true;
    }

private:
    CBackupFileList* m_list;
    bool m_inside = false;
};

} // namespace

BEGIN_MESSAGE_MAP(CBackupFileList, CiList)
ON_MESSAGE(WM_LIST_COLUMN_CLICK, &CBackupFileList::OnColumnClickMsg)
ON_MESSAGE(WM_KEYDOWN, &CBackupFileList::OnKeyDownMsg)
END_MESSAGE_MAP()

CBackupFileList::CBackupFileList() = default;
CBackupFileList::~CBackupFileList() = default;

void CBackupFileList::InitList(CWnd* messageWindow, BackupEntries* entries)
{
    m_entries = entries;
    m_images.Create(30, 16, 0, 0, 1);
    // The order matters: image 0 is the chosen mark and image 1 the other, and InsertEntry and
    // DrawItem pick them by these numbers.
    m_images.Add(kBitmapChosen, 0xFFFFFF);
    m_images.Add(kBitmapNotChosen, 0xFFFFFF);
    SetImageList(&m_images, LVSIL_SMALL);
    m_messageWindow = messageWindow;
    SetMsgWnd(messageWindow);
    InsertColumn(0, LoadStringText(safekeepdll::ids::kStrFilenameColumn).c_str(), LVCFMT_LEFT, 150);
    InsertColumn(1, LoadStringText(safekeepdll::ids::kStrDateColumn).c_str(), LVCFMT_LEFT, 180);
    const int order[] = {0, 1};
    InitColumn(order, 2);
    SetSortImage(kBitmapSortUp, kBitmapSortDown);
    SetSelRowBkImage(kBitmapSelectedRow);
    SetExtendedStyle(LVS_EX_FULLROWSELECT);
    // The filter keeps the window handle as it is now, so the message window must already have
    // been created; otherwise no refit message is ever posted.
    if (QTreeWidget* tree = control(); tree && messageWindow && messageWindow->m_hWnd)
        tree->viewport()->installEventFilter(new RefitOnResize(tree->viewport(), messageWindow->m_hWnd));
    if (QTreeWidget* tree = control())
        tree->viewport()->installEventFilter(new DrawBelowRowsAfterTree(tree->viewport(), this));
    FitDateColumn();
}

// Gives the Date column what the file name column leaves over. With a client width of 400 and a
// first column of 150 that is 400 - 150 - 17 - 1 = 232. The scroll bar's room is set aside whether
// or not one is showing, so the width need not change when the rows outgrow the window.
void CBackupFileList::FitDateColumn()
{
    QTreeWidget* tree = control();
    if (!tree)
        return;
    const int client = tree->contentsRect().width();
    const int first = tree->columnWidth(0);
    // A first column wider than the client leaves the Date column as it is. If it just fits, the
    // rest can fall below zero, as with 160 - 150 - 18 = -8, and is raised to 0.
    if (client >= first)
        tree->setColumnWidth(1, std::max(0, client - first - kScrollBarWidth - 1));
}

// Rebuilds all rows in the order of the entries. It does not sort; a caller that wants the sorted
// order back has to call SortItems afterwards.
void CBackupFileList::FillList()
{
    if (!m_entries)
        return;
    DeleteAllItems();
    int row = 0;
    for (const auto& entry : *m_entries)
        InsertEntry(row++, entry.get());
}

// Gives the new row's index, or a negative number for a null entry or a failed insertion; in both
// cases no item data is set.
int CBackupFileList::InsertEntry(int row, CBackupListEntry* entry)
{
    if (!entry)
        return -1;
    const CxString name = GetFileName(entry->path.c_str());
    const int at = InsertItem(row, static_cast<const char16_t*>(name), entry->selected == 0 ? 1 : 0);
    if (at < 0)
        return at;
    // Uses the index that InsertItem returned, not the one asked for, so that pointer and date
    // land on the row really made.
    SetItemData(at, reinterpret_cast<DWORD_PTR>(entry));
    SetItemText(at, 1, FormatEntryTime(entry->time()).c_str());
    return at;
}

// Casts back the pointer that InsertEntry stored. The list does not own the entry, so the result
// is good only while the page keeps it.
CBackupListEntry* CBackupFileList::EntryAt(int row) const
{
    return reinterpret_cast<CBackupListEntry*>(GetItemData(row));
}

std::u16string CBackupFileList::FormatEntryTime(std::int64_t time)
{
    if (time == -1)
        return {};
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time).toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    // Each number is padded with zeros to a fixed width: 9:07:02 on 5 March ends up as "03-05
    // 09:07:02" after the year.
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .toStdU16String();
}

int CBackupFileList::CompareEntries(LPARAM entry1, LPARAM entry2, LPARAM list)
{
    const auto* a = reinterpret_cast<const CBackupListEntry*>(entry1);
    const auto* b = reinterpret_cast<const CBackupListEntry*>(entry2);
    const auto* self = reinterpret_cast<const CBackupFileList*>(list);
    // Missing item data counts as equal to everything, so nothing null is followed.
    if (!a || !b || !self)
        return 0;
    int result = 0;
    if (self->m_nSortColumn == 0) {
        result = QString::fromStdU16String(a->path).compare(QString::fromStdU16String(b->path), Qt::CaseInsensitive);
    } else if (self->m_nSortColumn == 1) {
        const std::int64_t difference = a->time() - b->time();
        // Only the sign is kept. Cutting the 64-bit difference to an int could turn it round: a
        // gap of 2147483648 seconds would come out negative.
        result = difference < 0 ? -1 : difference > 0 ? 1 : 0;
    }
    return self->m_nSortOrder == -1 ? -result : result;
}

void CBackupFileList::SortItems()
{
    // The comparison is a static function, so the list passes itself along for the sort column and
    // direction.
    CiList::SortItems(&CBackupFileList::CompareEntries, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CBackupFileList::OnColumnClickMsg(WPARAM column, LPARAM lParam)
{
    // CiList handles the click first because it keeps the direction. If it leaves 0, meaning none
    // yet, the sort starts out ascending.
    const LRESULT result = CiList::OnColumnClick(column, lParam);
    if (m_nSortOrder == 0)
        m_nSortOrder = 1;
    m_nSortColumn = static_cast<int>(column);
    m_bSorted = TRUE;
    SortItems();
    return result;
}

LRESULT CBackupFileList::OnKeyDownMsg(WPARAM key, LPARAM lParam)
{
    // Posted, so the page removes entries only after this key press is dealt with and not while
    // CiList still works on it below.
    if (key == VK_DELETE && m_messageWindow && m_messageWindow->m_hWnd)
        m_messageWindow->PostMessage(WM_BACKUP_LIST_DELETE, 0, 0);
    return CiList::OnKeyDown(key, lParam);
}

// Paints one cell in layers: ground, grid lines, text, then the mark in the last column. Each
// layer may cover the one before, so the order has to stay.
void CBackupFileList::DrawItem(CiListDrawItem& item)
{
    QPainter& p = *item.painter;
    const QRect cell = item.rcCell;
    QTreeWidget* tree = control();
    const int clientRight = tree ? tree->viewport()->width() - 1 : item.rcItem.right();
    if (item.selected) {
        // Spans the row up to the client's right edge, not just this cell, so the picture is
        // stretched once over the full width and does not start anew in each column. clientRight
        // is the last pixel itself, hence the + 1.
        const QRect band(
            item.rcItem.left(), item.rcItem.top(), clientRight - item.rcItem.left() + 1, item.rcItem.height());
        const QImage bar = compat::ui::loadImage(kBitmapSelectedRow);
        if (!bar.isNull()) {
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(band, bar);
            p.restore();
        } else {
            p.fillRect(band, compat::trellis::fromColorRef(kHighlightFill));
        }
    } else {
        p.fillRect(cell, compat::trellis::fromColorRef(item.itemID % 2 == 0 ? m_crRowEven : m_crRowOdd));
        // A column's picture: its first pixels on the cell's first pixels,
        // the rest stretched over the rest.
        const QPixmap under = ColumnPicture(item.subItem);
        if (!under.isNull() && cell.width() > 0) {
            // For a picture 50 wide in a cell 180 wide, edge is 10: ten pixels are kept as they
            // are and the other 40 are stretched over 170. The minimum keeps the edge within a
            // narrow picture or cell.
            const int edge = std::min({kPictureEdge, under.width(), cell.width()});
            p.drawPixmap(QRect(cell.left(), cell.top(), edge, cell.height()), under, QRect(0, 0, edge, under.height()));
            if (cell.width() > edge && under.width() > edge)
                p.drawPixmap(QRect(cell.left() + edge, cell.top(), cell.width() - edge, cell.height()), under,
                    QRect(edge, 0, under.width() - edge, under.height()));
        }
    }

    if (ColumnLinesOn()) {
        p.setPen(compat::trellis::fromColorRef(ColumnLineColor()));
        // Asks for the place on screen, since a moved column may be leftmost without being column
        // 0.
        const bool first = tree && tree->header()->visualIndex(item.subItem) == 0;
        if (!first || LeftBorderOn())
            p.drawLine(cell.left(), cell.top(), cell.left(), cell.bottom());
        p.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
    }
    if (RowLinesOn()) {
        p.setPen(compat::trellis::fromColorRef(RowLineColor()));
        p.drawLine(cell.left(), cell.bottom(), std::max(cell.right(), clientRight), cell.bottom());
    }

    const int columns = tree ? tree->columnCount() : 1;
    const bool last = item.subItem == columns - 1;
    // A last column 180 wide has 180 - 5 - 35 = 140 pixels left for its text; at 10 or fewer the
    // text is left out.
    QRect text = cell.adjusted(kTextInset, 0, 0, 0);
    if (last)
        text.setRight(text.right() - kImageRoom);
    const QString caption = compat::ui::toQString(GetItemText(item.itemID, item.subItem));
    if (text.width() > kLeastText && !caption.isEmpty()) {
        p.setPen(compat::trellis::fromColorRef(item.selected ? m_crSelText : m_crText));
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
            p.fontMetrics().elidedText(caption, Qt::ElideRight, text.width()));
    }

    const CBackupListEntry* entry = EntryAt(item.itemID);
    if (last && entry && m_images.GetImageCount() >= 2) {
        // Reads the entry itself and not the image given to the row at insertion, so a repaint
        // shows the present choice.
        const QPixmap mark = m_images.pixmap(entry->selected == 0 ? 1 : 0);
        if (!mark.isNull() && cell.width() >= mark.width()) {
            // QRect::right() is the last pixel inside, so 1 is added to get the true edge, and 2
            // pixels stay free before it. With right at 329 and a mark 30 wide, x is 298.
            const int x = cell.right() + 1 - mark.width() - 2;
            const int y = cell.top() + (cell.height() - mark.height()) / 2 - 1;
            p.drawPixmap(x, y, mark);
        }
    }
}

void CBackupFileList::DrawBelowRows(QPainter& painter)
{
    QTreeWidget* tree = control();
    if (!tree || (!RowLinesOn() && !ColumnLinesOn()))
        return;
    QWidget* viewport = tree->viewport();
    const int count = tree->topLevelItemCount();
    // An empty list gives -1, the pixel above the viewport, so the ruling below starts from the
    // very top.
    const int lastBottom = count > 0 ? tree->visualItemRect(tree->topLevelItem(count - 1)).bottom() : -1;
    if (RowLinesOn()) {
        // A row's line runs on past the last column; the cells stop at it.
        painter.setPen(compat::trellis::fromColorRef(RowLineColor()));
        // The x just past the last column, less what is scrolled away: 330 wide and scrolled by 20
        // gives 310. If the columns fill the viewport, the loop does not run at all.
        const int end = tree->header()->length() - tree->header()->offset();
        for (int row = 0; row < count && end < viewport->width(); ++row) {
            const QRect shown = tree->visualItemRect(tree->topLevelItem(row));
            if (shown.bottom() >= 0 && shown.top() < viewport->height())
                painter.drawLine(end, shown.bottom(), viewport->width() - 1, shown.bottom());
        }
    }
    // The rows already reach the bottom, so there is no empty area left to rule.
    if (lastBottom >= viewport->height() - 1)
        return;
    if (ColumnLinesOn()) {
        painter.setPen(compat::trellis::fromColorRef(ColumnLineColor()));
        QHeaderView* header = tree->header();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int column = header->logicalIndex(visual);
            if (header->isSectionHidden(column))
                continue;
            const int left = header->sectionViewportPosition(column);
            const int right = left + header->sectionSize(column) - 1;
            if (visual > 0 || LeftBorderOn())
                painter.drawLine(left, lastBottom + 1, left, viewport->height() - 1);
            painter.drawLine(right, lastBottom + 1, right, viewport->height() - 1);
        }
    }
    if (RowLinesOn()) {
        painter.setPen(compat::trellis::fromColorRef(RowLineColor()));
        // At least 1, because a step of 0 would keep the loop below from ending.
        const int step = std::max(GetItemHeight(), 1);
        // Carries on the rhythm of the rows' bottom lines: with the last bottom at 59 and a height
        // of 20 the lines come at 79, 99 and so on; in an empty list the first is at 19.
        for (int y = lastBottom + step; y < viewport->height(); y += step)
            painter.drawLine(0, y, viewport->width() - 1, y);
    }
}

} // namespace safekeep
