/*
 * Gives the report grid the sync dialog's sort order. CompareRows ranks two rows by cell text or
 * image, and SortOrder uses it to compute a row permutation without moving any row itself.
 */
#include "sync/Datemesh/dialogs/CCalReportCtrl.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>
#include <numeric>

CCalReportCtrl::CCalReportCtrl() = default;
CCalReportCtrl::~CCalReportCtrl() = default;

void CCalReportCtrl::InstallHooks()
{
    // The flag is set only once a tree exists, so a call made too early leaves the header to a
    // later one.
    CReportCtrl::InstallHooks();
    QTreeWidget* tree = control();
    if (!tree || m_headerHooked)
        return;
    m_headerHooked = true;
    // The dialog sorts on LVN_COLUMNCLICK: the header must take clicks.
    tree->header()->setSectionsClickable(true);
}

int CCalReportCtrl::CompareRows(int row1, int column1, int row2, int column2) const
{
    // The check column sorts by the start times: the PC side's, else the
    // phone's for a row without a PC item.
    const bool byStart = column1 == kCheckColumn;
    if (byStart) {
        column1 = kOutlookStartColumn;
        column2 = kOutlookStartColumn;
    }
    // Only the first 256 code units count; texts that differ later compare equal.
    std::u16string text1 = GetItemText(row1, column1).substr(0, 256);
    std::u16string text2 = GetItemText(row2, column2).substr(0, 256);
    if (!text1.empty() || !text2.empty()) {
        if (byStart && text1.empty())
            text1 = GetItemText(row1, kHandsetStartColumn).substr(0, 256);
        if (byStart && text2.empty())
            text2 = GetItemText(row2, kHandsetStartColumn).substr(0, 256);
        return text1.compare(text2);
    }
    const int image1 = GetItemImage(row1, column1);
    const int image2 = GetItemImage(row2, column2);
    return image1 < image2 ? -1 : image1 > image2 ? 1 : 0;
}

std::vector<int> CCalReportCtrl::SortOrder(int column, bool ascending) const
{
    // A negative count would turn into a huge vector size, hence the lower bound of 0.
    std::vector<int> order(std::size_t(std::max(0, GetItemCount())));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int result = CompareRows(a, column, b, column);
        // Descending reverses the test and not the finished list, so equal rows keep their present
        // order in both directions. Both tests are strict, as stable_sort requires.
        return ascending ? result < 0 : result > 0;
    });
    return order;
}
