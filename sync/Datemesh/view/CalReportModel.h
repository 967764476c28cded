// The sync dialog's report on a QTableView: one line per row, the columns
// of the calendar report, sorted by the report's own order when a header is
// clicked. The rows stay the dialog's. UI thread.
#pragma once

#include "sync/Datemesh/CalCompare.h"
#include "sync/Datemesh/CalReport.h"

#include <QAbstractTableModel>

class CImageList;

#include <vector>

namespace datemesh {

class CalReportModel : public QAbstractTableModel
{
public:
    // pictures: the report's picture list (check boxes, directions,
    // repeating events), or none.
    CalReportModel(std::vector<CAL_SYNC_ROW>& rows, bool replaceOnly, const CImageList* pictures, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    // How the phone's dates are shown (the zone must outlive the model).
    void SetPhoneDates(const PhoneDateDisplay& display) { m_phoneDates = display; }

    // The rows changed under the model.
    void Reset();
    void RowChanged(int row);

private:
    std::vector<CAL_SYNC_ROW>& m_rows;
    bool m_replaceOnly;
    const CImageList* m_pictures;
    PhoneDateDisplay m_phoneDates;
};

} // namespace datemesh
