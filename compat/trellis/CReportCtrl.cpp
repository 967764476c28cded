/*
 * Runs a report grid on a QTreeWidget in which a cell keeps an image index and a colour index in
 * item data roles. The setters store the index and then call applyCell, which turns both into an
 * icon and a text brush, using the small image list and the colour table as they are at that
 * moment. InstallHooks wires the delegate, the flat header and the click notification once. The
 * cell getters answer -1 for a missing control, row or value.
 */
#include "compat/trellis/CReportCtrl.h"

#include "compat/ui/CImageList.h"
#include "compat/ui/ControlNotifier.h"

#include <QHeaderView>
#include <QIcon>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace {

// Per cell, kept in the item beside its text.
constexpr int kImageRole = Qt::UserRole + 40;
constexpr int kColourRole = Qt::UserRole + 41;
constexpr DWORD kGridLines = 0x10;
constexpr DWORD kFullRow = 0x20;
constexpr DWORD kAlignRight = 0x0001;
constexpr DWORD kAlignCentre = 0x0002;

QColor fromColorRef(COLORREF colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

} // namespace

CReportCtrl::CReportCtrl() = default;
CReportCtrl::~CReportCtrl() = default;

BOOL CReportCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CxListCtrl::Create(style, rect, parent, id);
}

void CReportCtrl::InstallHooks()
{
    CxListCtrl::InstallHooks();
    QTreeWidget* tree = control();
    if (!tree || m_hooked)
        return;
    m_hooked = true;
    // Every cell draws its own image and colour: the plain delegate does that.
    tree->setItemDelegate(new QStyledItemDelegate(tree));
    tree->setIconSize(QSize(16, 16));
    tree->setUniformRowHeights(true);
    m_header.Attach(tree->header());
    // The tree is the context object and the lambda captures nothing of this class, so the
    // connection ends with the tree.
    QObject::connect(tree, &QTreeWidget::itemClicked, tree, [tree](QTreeWidgetItem* item, int column) {
        NMITEMACTIVATE click{};
        click.hdr.code = kCellClick;
        click.iItem = tree->indexOfTopLevelItem(item);
        click.iSubItem = column;
        compat::ui::notifyParent(tree, &click.hdr);
    });
}

int CReportCtrl::InsertColumn(int column, const char16_t* heading, DWORD flags, int width)
{
    // The base gets format 0; the alignment is set on the heading here, at the index the base
    // returned. With both bits in flags, right wins.
    const int made = CListCtrl::InsertColumn(column, heading, 0, width);
    if (QTreeWidget* tree = control(); tree && made >= 0) {
        const Qt::Alignment align = (flags & kAlignRight) ? Qt::AlignRight
            : (flags & kAlignCentre)                      ? Qt::AlignHCenter
                                                          : Qt::AlignLeft;
        tree->headerItem()->setTextAlignment(made, align | Qt::AlignVCenter);
    }
    return made;
}

int CReportCtrl::GetColumnCount() const
{
    QTreeWidget* tree = control();
    return tree ? tree->columnCount() : 0;
}

// Only fills the table: cells already coloured keep their old brush until applyCell runs for them
// again, so set the colours before giving cells an index. Indexes outside 0 to 7 are ignored.
void CReportCtrl::SetColor(int index, COLORREF colour)
{
    if (index < 0 || index >= kColours)
        return;
    m_colours[std::size_t(index)] = colour;
    // Tells a colour set to black, which is 0, from one not set.
    m_colourSet[std::size_t(index)] = true;
}

COLORREF CReportCtrl::GetColor(int index) const
{
    return index >= 0 && index < kColours ? m_colours[std::size_t(index)] : 0;
}

// A negative image takes the icon off, and GetItemImage then returns that number.
BOOL CReportCtrl::SetItemImage(int row, int column, int image)
{
    QTreeWidget* tree = control();
    QTreeWidgetItem* item = tree ? tree->topLevelItem(row) : nullptr;
    if (!item || column < 0 || column >= tree->columnCount())
        return FALSE;
    item->setData(column, kImageRole, image);
    applyCell(row, column);
    return TRUE;
}

int CReportCtrl::GetItemImage(int row, int column) const
{
    QTreeWidget* tree = control();
    QTreeWidgetItem* item = tree ? tree->topLevelItem(row) : nullptr;
    const QVariant image = item ? item->data(column, kImageRole) : QVariant();
    return image.isValid() ? image.toInt() : -1;
}

BOOL CReportCtrl::SetItemTextColor(int row, int column, int colour)
{
    QTreeWidget* tree = control();
    QTreeWidgetItem* item = tree ? tree->topLevelItem(row) : nullptr;
    if (!item || column < 0 || column >= tree->columnCount())
        return FALSE;
    item->setData(column, kColourRole, colour);
    applyCell(row, column);
    return TRUE;
}

int CReportCtrl::GetItemTextColor(int row, int column) const
{
    QTreeWidget* tree = control();
    QTreeWidgetItem* item = tree ? tree->topLevelItem(row) : nullptr;
    const QVariant colour = item ? item->data(column, kColourRole) : QVariant();
    return colour.isValid() ? colour.toInt() : -1;
}

void CReportCtrl::ModifyGridStyle(DWORD remove, DWORD add)
{
    // Bits in both words end up set, as removal comes first: 0x10 with remove 0x30 and add 0x20
    // becomes 0x20.
    m_gridStyle = (m_gridStyle & ~remove) | add;
    if (QTreeWidget* tree = control()) {
        tree->setAlternatingRowColors(false);
        tree->setSelectionBehavior(
            (m_gridStyle & kFullRow) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
        tree->setStyleSheet((m_gridStyle & kGridLines)
                ? QStringLiteral("QTreeView::item { border-bottom: 1px solid palette(midlight); }")
                : QString());
    }
}

void CReportCtrl::applyCell(int row, int column)
{
    QTreeWidget* tree = control();
    QTreeWidgetItem* item = tree ? tree->topLevelItem(row) : nullptr;
    if (!item)
        return;
    const int image = GetItemImage(row, column);
    // The icon is fetched from the image list now, so the list has to be set before the cells get
    // their images.
    CImageList* images = GetImageList(LVSIL_SMALL);
    item->setIcon(column, images && image >= 0 ? QIcon(images->pixmap(image)) : QIcon());
    const int colour = GetItemTextColor(row, column);
    // An index outside the table or without a colour falls to the else branch, where an invalid
    // QVariant clears the role and the list's own text colour shows again.
    if (colour >= 0 && colour < kColours && m_colourSet[std::size_t(colour)])
        item->setForeground(column, fromColorRef(m_colours[std::size_t(colour)]));
    else
        item->setData(column, Qt::ForegroundRole, QVariant());
}
