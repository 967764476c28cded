// The sync dialog's report: the control library's report grid with the
// calendar's row order for a sort by column (texts by code unit, the check
// column by the start times, image columns by image index) and the row to
// item mapping the dialog reads its row data by. GUI thread only.
#pragma once

#include "datemesh_export.h"

#include "compat/trellis/CReportCtrl.h"

#include <vector>

class DATEMESH_EXPORT CCalReportCtrl : public CReportCtrl
{
public:
    static constexpr int kCheckColumn = 0;
    static constexpr int kOutlookStartColumn = 2;
    static constexpr int kHandsetStartColumn = 6;

    CCalReportCtrl();
    ~CCalReportCtrl() override;

    // The item a row shows: rows are the items in display order here.
    int GetItemFromRow(int row) const { return row; }

    // Negative, 0 or positive: the order of two rows sorted by a column.
    int CompareRows(int row1, int column1, int row2, int column2) const;
    // The present rows in the order of a sort by column (stable: equal rows
    // keep their order), for ArrangeItems.
    std::vector<int> SortOrder(int column, bool ascending = true) const;

protected:
    void InstallHooks() override;

private:
    bool m_headerHooked = false;
};
