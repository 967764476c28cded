// CiList: columns by record, owner-drawn cell texts, the saved header
// layout and the owner's drag.
#include "compat/trellis/CiList.h"

#include "compat/trellis/TrellisGdi.h"
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdint>

namespace {

// Marks rows made by InsertItemEx, in the data of column 0. CallbackText turns down rows without
// it.
constexpr int kCallbackTextRole = Qt::UserRole + 5;
// Both the widths read from a profile and those worked out by AutoSizeColumn are held to this
// limit.
constexpr int kMaxColumnWidth = 10000;

QString profileGroup()
{
    return QStringLiteral("Header");
}

// "1,2,3" into numbers; false when any part is not one.
bool parseNumbers(const QString& text, std::vector<int>& out)
{
    // Empty parts are skipped, so an empty string gives an empty list and true. applyHeaderProfile
    // catches that by comparing the list sizes with the column count.
    out.clear();
    for (const QString& part : text.split(QChar(u','), Qt::SkipEmptyParts)) {
        bool ok = false;
        out.push_back(part.trimmed().toInt(&ok));
        if (!ok)
            return false;
    }
    return true;
}

QString joinNumbers(const std::vector<int>& numbers)
{
    QStringList parts;
    for (int n : numbers)
        parts << QString::number(n);
    return parts.join(QChar(u','));
}

} // namespace

int CiList::AddColumn(const ICOL_ITEM& column)
{
    InstallHooks();
    QTreeWidget* tree = control();
    if (!tree)
        return -1;
    int format = (column.nFormat & ICOL_RIGHT) ? LVCFMT_RIGHT : LVCFMT_LEFT;
    if (column.nFormat & ICOL_IMAGE)
        format |= LVCFMT_IMAGE;
    // A new QTreeWidget already counts one column, so columnCount() would put the first real
    // column at 1. Until the property is set, the column goes to index 0.
    const bool fresh = !tree->property("verdigo.columns").toBool();
    const int at = InsertColumn(fresh ? 0 : tree->columnCount(), column.pszText, format, column.nWidth);
    if (at >= 0)
        m_colWords[at] = column.dwColType;
    return at;
}

int CiList::GetColType(int column) const
{
    const auto it = m_colWords.find(column);
    // A word of 0x00020005 gives type 5 here and flags 2 in GetColFlags. The mask keeps a stored
    // type within 0 to 65535, so it can't be mistaken for the -1 of an unknown column.
    return it == m_colWords.end() ? -1 : static_cast<int>(it->second & 0xFFFF);
}

int CiList::GetColFlags(int column) const
{
    const auto it = m_colWords.find(column);
    // 0 stands both for a column without flags and for one not added by AddColumn; GetColType
    // tells them apart.
    return it == m_colWords.end() ? 0 : static_cast<int>(it->second >> 16);
}

void CiList::SetCellTextCallback(CellTextCallback callback, void* parameter)
{
    m_cellText = callback;
    m_cellTextParameter = parameter;
    repaint();
}

int CiList::InsertItemEx(int index, DWORD_PTR data, int image)
{
    InstallHooks();
    const int row = CxListCtrl::InsertItem(index, u"", image);
    if (row < 0)
        return row;
    SetItemData(row, data);
    // The mark sits on the item rather than in a list of row numbers, so it stays with the row
    // when others are inserted or removed above it.
    control()->topLevelItem(row)->setData(0, kCallbackTextRole, true);
    return row;
}

bool CiList::CallbackText(int index, int column, std::u16string& text) const
{
    QTreeWidget* tree = control();
    QTreeWidgetItem* item = tree ? tree->topLevelItem(index) : nullptr;
    // On false, text is left untouched. A null callback therefore switches the callback texts off
    // for marked rows too.
    if (!item || !m_cellText || !item->data(0, kCallbackTextRole).toBool())
        return false;
    // The callback gets the row's item data, not its index, so it must find its record from the
    // data alone.
    m_cellText(m_cellTextParameter, column, GetItemData(index), text);
    return true;
}

BOOL CiList::SetHeaderProfile(const char16_t* path)
{
    InstallHooks();
    // A null or empty path leaves an earlier profile in force.
    if (!path || !*path || !control())
        return FALSE;
    // Callers build the name the way they always did, with '\\' between folders.
    m_headerProfile = compat::ui::toQString(path).replace(QChar(u'\\'), QChar(u'/'));
    // The columns must exist by now, as the file is checked against their count. On the first
    // call, applying before watching keeps these moves and resizes from scheduling a write. A
    // missing or rejected file still ends in TRUE, and later changes are saved to that path.
    m_bProfileApplied = applyHeaderProfile();
    watchHeaderProfile();
    return TRUE;
}

bool CiList::applyHeaderProfile()
{
    QTreeWidget* tree = control();
    // A file that isn't there yet is normal before the first save, so it isn't logged.
    if (!QFileInfo::exists(m_headerProfile))
        return false;
    QSettings file(m_headerProfile, QSettings::IniFormat);
    file.beginGroup(profileGroup());
    const int columns = tree->columnCount();
    std::vector<int> order;
    std::vector<int> widths;
    std::vector<int> hidden;
    const bool numbers = parseNumbers(file.value(QStringLiteral("Order")).toString(), order)
        && parseNumbers(file.value(QStringLiteral("Widths")).toString(), widths)
        && parseNumbers(file.value(QStringLiteral("Hidden")).toString(), hidden);
    // Sorting a copy shows whether the order names each column exactly once: 2,0,1 sorts to 0,1,2
    // and passes, while 0,0,2 fails at position 1.
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    bool fits = file.status() == QSettings::NoError && numbers
        && file.value(QStringLiteral("Columns")).toInt() == columns && static_cast<int>(order.size()) == columns
        && static_cast<int>(widths.size()) == columns && static_cast<int>(hidden.size()) == columns;
    // The size checks above must come first: fits stops the loop before it can index a list that
    // is too short.
    for (int i = 0; fits && i < columns; ++i)
        fits = sorted[static_cast<std::size_t>(i)] == i && widths[static_cast<std::size_t>(i)] >= 0
            && widths[static_cast<std::size_t>(i)] <= kMaxColumnWidth;
    if (!fits) {
        compat::trellis::report(
            QStringLiteral("header profile %1 does not fit the list; default layout kept").arg(m_headerProfile));
        return false;
    }
    QHeaderView* header = tree->header();
    // Positions are filled from the left, so the wanted column is found at or right of the current
    // one and those already placed stay put. From 0,1,2 to 2,0,1, the first step moves column 2 to
    // the front and the others change nothing.
    for (int visual = 0; visual < columns; ++visual)
        header->moveSection(header->visualIndex(order[static_cast<std::size_t>(visual)]), visual);
    for (int column = 0; column < columns; ++column) {
        header->resizeSection(column, widths[static_cast<std::size_t>(column)]);
        header->setSectionHidden(column, hidden[static_cast<std::size_t>(column)] != 0);
    }
    return true;
}

void CiList::watchHeaderProfile()
{
    QHeaderView* header = control()->header();
    // The connections are made once per header. A later SetHeaderProfile only changes the path,
    // which SaveHeaderProfile reads when the timer fires.
    if (m_profileTimer)
        return;
    // One write per burst of changes: a dragged column edge resizes often.
    auto* timer = new QTimer(header);
    timer->setSingleShot(true);
    // Zero means the timer fires when control is back in the event loop; starting it again before
    // then still gives one write.
    timer->setInterval(0);
    m_profileTimer = timer;
    QObject::connect(timer, &QTimer::timeout, timer, [this] { SaveHeaderProfile(); });
    auto schedule = [timer] { timer->start(); };
    QObject::connect(header, &QHeaderView::sectionMoved, timer, schedule);
    QObject::connect(header, &QHeaderView::sectionResized, timer, schedule);
}

BOOL CiList::SaveHeaderProfile() const
{
    QTreeWidget* tree = control();
    if (m_headerProfile.isEmpty() || !tree)
        return FALSE;
    QHeaderView* header = tree->header();
    const int columns = tree->columnCount();
    std::vector<int> order;
    std::vector<int> widths;
    std::vector<int> hidden;
    // Here i is a screen position for order but a column index for hidden and widths. Columns
    // shown as 2,0,1 give that Order, while the widths stay listed for columns 0, 1, 2.
    for (int i = 0; i < columns; ++i) {
        order.push_back(header->logicalIndex(i));
        hidden.push_back(header->isSectionHidden(i) ? 1 : 0);
        // A hidden section reads 0 wide; keep the width it comes back with.
        widths.push_back(header->isSectionHidden(i) ? header->sectionSizeHint(i) : header->sectionSize(i));
    }
    QDir().mkpath(QFileInfo(m_headerProfile).absolutePath());
    QSettings file(m_headerProfile, QSettings::IniFormat);
    file.beginGroup(profileGroup());
    file.setValue(QStringLiteral("Columns"), columns);
    // QSettings quotes a string holding commas, so it reads back as one string and not as a list.
    file.setValue(QStringLiteral("Order"), joinNumbers(order));
    file.setValue(QStringLiteral("Widths"), joinNumbers(widths));
    file.setValue(QStringLiteral("Hidden"), joinNumbers(hidden));
    file.endGroup();
    // Forces the write now; otherwise the status below could not tell of a failed one.
    file.sync();
    if (file.status() != QSettings::NoError) {
        compat::trellis::report(QStringLiteral("header profile %1 cannot be written").arg(m_headerProfile));
        return FALSE;
    }
    return TRUE;
}

void CiList::SetHeaderMenuText(const char16_t* autoSizeColumn, const char16_t* autoSizeAll)
{
    InstallHooks();
    QTreeWidget* tree = control();
    if (!tree)
        return;
    // Must be read before the texts are replaced. Once either text is set, a later call changes
    // only the wording and does not connect a second menu to the same click.
    const bool first = m_menuAutoSizeColumn.isEmpty() && m_menuAutoSizeAll.isEmpty();
    m_menuAutoSizeColumn = compat::ui::toQString(autoSizeColumn ? autoSizeColumn : u"");
    m_menuAutoSizeAll = compat::ui::toQString(autoSizeAll ? autoSizeAll : u"");
    QHeaderView* header = tree->header();
    if (!first || !header)
        return;
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(header, &QWidget::customContextMenuRequested, header, [this](QPoint at) { showHeaderMenu(at); });
}

void CiList::showHeaderMenu(QPoint at)
{
    QTreeWidget* tree = control();
    if (!tree)
        return;
    QHeaderView* header = tree->header();
    // A column index, not a position, and -1 for a click beyond the last column, which greys out
    // the first entry.
    const int clicked = header->logicalIndexAt(at);
    QMenu menu(header);
    QAction* one = menu.addAction(m_menuAutoSizeColumn);
    one->setEnabled(clicked >= 0);
    QObject::connect(one, &QAction::triggered, header, [this, clicked] { AutoSizeColumn(clicked); });
    QAction* all = menu.addAction(m_menuAutoSizeAll);
    QObject::connect(all, &QAction::triggered, header, [this] { AutoSizeAllColumns(); });
    menu.addSeparator();
    // Only captioned columns count: an image column alone shows no song.
    const auto caption
        = [tree](int column) { return tree->headerItem() ? tree->headerItem()->text(column) : QString(); };
    int shown = 0;
    for (int column = 0; column < tree->columnCount(); ++column)
        shown += !header->isSectionHidden(column) && !caption(column).isEmpty() ? 1 : 0;
    // The entries follow the order on screen, not the column index.
    for (int visual = 0; visual < tree->columnCount(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (caption(column).isEmpty())
            continue;
        QAction* toggle = menu.addAction(caption(column));
        toggle->setCheckable(true);
        toggle->setChecked(!header->isSectionHidden(column));
        toggle->setEnabled(header->isSectionHidden(column) || shown > 1);
        // Connected after setChecked, so that setting the first tick doesn't run this handler.
        QObject::connect(toggle, &QAction::toggled, header, [this, column](bool on) {
            QTreeWidget* list = control();
            if (!list)
                return;
            list->header()->setSectionHidden(column, !on);
            // A column that comes back with width 0 would be ticked but still not visible, so it
            // is fitted to its contents.
            if (on && list->header()->sectionSize(column) == 0)
                AutoSizeColumn(column);
            SaveHeaderProfile();
        });
    }
    menu.exec(header->viewport()->mapToGlobal(at));
}

void CiList::AutoSizeColumn(int column)
{
    QTreeWidget* tree = control();
    if (!tree || column < 0 || column >= tree->columnCount())
        return;
    QHeaderView* header = tree->header();
    const QFontMetrics cells(tree->font());
    // The caption with room for the sort arrow beside it.
    const QString caption = tree->headerItem() ? tree->headerItem()->text(column) : QString();
    // With an offset of 4, a 40 pixel caption asks for 40 + 4 + 24 = 68 and a 90 pixel cell for 90
    // + 4 + 8 = 102, so the column becomes 102 wide.
    int width = QFontMetrics(header->font()).horizontalAdvance(caption) + m_nCellLeftOffset + 24;
    for (int row = 0; row < GetItemCount(); ++row) {
        const QString text = compat::ui::toQString(GetItemText(row, column));
        width = std::max(width, cells.horizontalAdvance(text) + m_nCellLeftOffset + 8);
    }
    header->resizeSection(column, std::min(width, kMaxColumnWidth));
}

void CiList::AutoSizeAllColumns()
{
    QTreeWidget* tree = control();
    if (!tree)
        return;
    for (int column = 0; column < tree->columnCount(); ++column) {
        if (!tree->header()->isSectionHidden(column))
            AutoSizeColumn(column);
    }
}

void CiList::BeginDrag()
{
    if (IsDragEnabled()) {
        CxListCtrl::BeginDrag();
        return;
    }
    if (!m_pMsgWnd)
        return;
    // Only the first selected row is reported. With none selected the row is -1 and the last field
    // 0, and the window is still asked.
    const int row = GetNextItem(-1, LVNI_SELECTED);
    LISTMSGINFO info{static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(m_hWnd)), row, 0, 0, row >= 0 ? 1u : 0u};
    const WPARAM id = static_cast<WPARAM>(GetDlgCtrlID());
    // An answer of 0 calls the drag off. Both messages point to the same local info, so changes
    // made while answering the first reach the second, but the pointer must not be kept after the
    // call.
    if (m_pMsgWnd->SendMessage(WM_LIST_OWNER_READY, id, reinterpret_cast<LPARAM>(&info)) == 0)
        return;
    m_pMsgWnd->SendMessage(WM_LIST_BEGINDRAG, id, reinterpret_cast<LPARAM>(&info));
}
