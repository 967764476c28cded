/*
 * Shows the dialog's rows as a flat table without copying them. Text, pictures and remarks come
 * from the CalReport functions for each cell on request, and this code adds the colours and
 * headings. Sorting reorders the shared vector itself, so a row number kept elsewhere may mean
 * another row afterwards. Whoever changes the rows must call RowChanged or Reset, or the view goes
 * on showing old content.
 */
#include "sync/Datemesh/view/CalReportModel.h"

#include "compat/ui/CImageList.h"
#include "compat/ui/UiStrings.h"
#include "datemesh_ids.h"
#include "sync/Datemesh/CalReport.h"

#include <QBrush>
#include <QColor>
#include <QString>

#include <algorithm>

namespace datemesh {

namespace {

QString qs(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Takes the number given by RemarkColour, and also the fixed 5 and 3 that data() uses for the PC
// and phone columns. A number outside 0 to 5 gives red.
QColor colourOf(int index)
{
    switch (index) {
    case 0:
        return QColor(192, 216, 192);
    case 1:
        return QColor(128, 128, 128);
    case 2:
        return QColor(192, 192, 208);
    case 3:
        return QColor(0, 64, 128);
    case 4:
        return QColor(0, 160, 0);
    case 5:
        return QColor(0, 0, 255);
    default:
        return QColor(255, 0, 0);
    }
}

// A remark without a case of its own is shown as a conflict.
unsigned remarkString(Remark remark)
{
    switch (remark) {
    case Remark::Identical:
        return datemesh::ids::kIdentical;
    case Remark::WriteToHandset:
        return datemesh::ids::kWriteToHandset;
    case Remark::DeleteInHandset:
        return datemesh::ids::kDeleteInHandset;
    case Remark::WriteToOutlook:
        return datemesh::ids::kWriteToOutlook;
    case Remark::DeleteInOutlook:
        return datemesh::ids::kDeleteInOutlook;
    case Remark::NotSelected:
        return datemesh::ids::kNotSelected;
    default:
        return datemesh::ids::kConflict;
    }
}

// Serves both the remark cell and CompareRows, so the sort is handed the same wording that the
// user sees.
std::u16string remarkText(Remark remark)
{
    return compat::ui::loadString(remarkString(remark));
}

} // namespace

CalReportModel::CalReportModel(
    std::vector<CAL_SYNC_ROW>& rows, bool replaceOnly, const CImageList* pictures, QObject* parent)
    : QAbstractTableModel(parent)
    , m_rows(rows)
    , m_replaceOnly(replaceOnly)
    , m_pictures(pictures)
{ }

int CalReportModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a cell, and cells have no children in a table, so Qt must be told 0
    // there.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CalReportModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : (m_replaceOnly ? 10 : 9);
}

QVariant CalReportModel::data(const QModelIndex& index, int role) const
{
    // An index made before the rows shrank may still be asked for, and gets an empty value instead
    // of a read past the end.
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    const CAL_SYNC_ROW& row = m_rows[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    if (role == Qt::DecorationRole) {
        // The single event's place in the list is empty: it takes no room
        // from the start time beside it.
        constexpr int kEmptyPicture = 31;
        const int picture = CellPicture(row, column);
        if (picture < 0 || picture == kEmptyPicture || m_pictures == nullptr || picture >= m_pictures->GetImageCount())
            return {};
        return m_pictures->pixmap(picture);
    }
    if (role == Qt::DisplayRole) {
        if (column == kColRemark)
            return qs(remarkText(RemarkOf(row)));
        return qs(CellText(row, column, m_phoneDates));
    }
    if (role == Qt::ForegroundRole) {
        if (column == kColRemark)
            return QBrush(colourOf(RemarkColour(row)));
        if (column >= kColPcSubject && column <= kColPcAlarm)
            return QBrush(colourOf(5));
        // This test has no upper bound, so the remark column is handled before it. Columns that
        // match none of the tests keep the view's default colour.
        if (column >= kColPhoneSubject)
            return QBrush(colourOf(3));
    }
    return {};
}

QVariant CalReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case kColSync:
        return QStringLiteral("Sync");
    case kColPcSubject:
        return qs(compat::ui::loadString(datemesh::ids::kItemsInOutlook));
    case kColPcStart:
    case kColPhoneStart:
        return qs(compat::ui::loadString(datemesh::ids::kStartTime));
    case kColPcAlarm:
    case kColPhoneAlarm:
        return qs(compat::ui::loadString(datemesh::ids::kAlarmTime));
    case kColDirection:
        return QStringLiteral("Icon (Direction)");
    case kColPhoneSubject:
        return qs(compat::ui::loadString(datemesh::ids::kItemsInHandset));
    case kColRemark:
        return qs(compat::ui::loadString(datemesh::ids::kRemark));
    default:
        return QString();
    }
}

void CalReportModel::sort(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged();
    // Being stable, the sort keeps the earlier order among equal rows: sorting by start and then
    // by subject leaves equal subjects in start order.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const CAL_SYNC_ROW& a, const CAL_SYNC_ROW& b) {
        const int c = CompareRows(a, b, column, remarkText, m_phoneDates);
        // Descending tests c > 0 rather than negating c < 0, because equal rows must compare false
        // both ways for std::stable_sort.
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    emit layoutChanged();
}

void CalReportModel::Reset()
{
    // Nothing stands between the two calls because the owner has already changed the rows. The
    // view then reads everything anew, row count included.
    beginResetModel();
    endResetModel();
}

void CalReportModel::RowChanged(int row)
{
    // Covers the whole line and names no roles, so text, pictures and colours are all read again.
    // It cannot announce added or removed rows; that takes Reset.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

} // namespace datemesh
