// The modal "Calendar Synchronization" dialog that carries one run: the
// download step (phone and PC calendar read, then compared into report
// rows the user may review, select and turn) and the update step (the
// selected rows applied through the updating dialog). With quick sync it
// runs minimised through both steps by itself. UI thread.
#pragma once

#include "datemesh_export.h"

#include "compat/pim/calendar/CPimMaster.h"
#include "compat/pim/calendar/CalZone.h"
#include "compat/pim/calendar/OleDates.h"
#include "compat/ui/CDialog.h"
#include "compat/ui/CImageList.h"
#include "datamodel/CAccounts.h"
#include "datamodel/CCalendars.h"
#include "sync/Datemesh/CalApply.h"
#include "sync/Datemesh/CalCompare.h"
#include "sync/Datemesh/CalMapTable.h"
#include "sync/Datemesh/CalSync.h"

#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QTableView;
class CFlatHeaderCtrl;

namespace datemesh {

class CalReportModel;

class DATEMESH_EXPORT COLCalSyncDlg : public CDialog
{
public:
    static constexpr UINT_PTR kStartTimer = 1;

    // today and zone: the run's clock and the PC calendar's zone.
    COLCalSyncDlg(
        const CalSyncRun& run, const compat::pim::CivilTime& today, const compat::pim::CalZone& zone, bool replaceOnly);
    ~COLCalSyncDlg() override;

    // Runs the dialog; the caller's window hears stage 10 when it closed
    // normally, 11 after a cancel or an interrupted update.
    INT_PTR DoModal() override;

    // For the tests and the log.
    std::vector<CAL_SYNC_ROW>& Rows() { return m_rows; }
    const std::list<CCalendarInfo>& Events() const { return m_events; }
    const std::vector<OL_CAL_ITEM>& Items() const { return m_items; }
    QTableView* Report() const { return m_report; }
    CFlatHeaderCtrl& ReportHeader() { return *m_header; }
    int Step() const { return m_step; }
    bool Cancelled() const { return m_cancelled; }
    int SelectedCount() const { return m_selectedCount; }
    // The mapping table of the run (its bytes written, for the benchmarks).
    const CCalMapTable& MapTable() const { return m_table; }
    // A click on a cell, as the report's mouse handler makes it.
    void ClickCell(int row, int column);
    void RefreshReport();

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnTimer(UINT_PTR id);
    void OnNext();
    void OnSelectAll();
    void OnDeselectAll();
    LRESULT OnSyncProgress(WPARAM wParam, LPARAM lParam);
    LRESULT OnCalSyncStep(WPARAM wParam, LPARAM lParam);
    LRESULT OnCalReply(WPARAM wParam, LPARAM lParam);
    void resizeEvent(QResizeEvent* event) override;

    DECLARE_MESSAGE_MAP()

private:
    bool DownloadStep();
    bool UpdateStep();
    void Compare();
    void ShowRemind(int time);
    bool SendUpdateRequest(const CalRequest& request);
    void PostToUpdater(WPARAM step, LPARAM value);
    void FailLoop();
    void EndLoopEarly();
    void ShowAppliedRow(int row, std::size_t rowsBefore);

    CalSyncRun m_run;
    compat::pim::CivilTime m_today;
    compat::pim::CalZone m_zone;
    bool m_replaceOnly;
    std::unique_ptr<compat::pim::CPimMaster> m_store;
    std::list<CCalendarInfo> m_events;
    std::vector<OL_CAL_ITEM> m_items;
    Pim::CAccounts m_accounts;
    Calendar::CCalendars m_calendars;
    std::map<DWORD, std::u16string> m_calendarOf;
    std::set<DWORD> m_leftOutEvents;
    CCalMapTable m_table;
    std::vector<CAL_SYNC_ROW> m_rows;
    std::unique_ptr<CalApplier> m_applier;
    QTableView* m_report = nullptr;
    std::unique_ptr<CFlatHeaderCtrl> m_header; // made with the report
    CImageList m_pictures;
    CalReportModel* m_model = nullptr;
    int m_step = 0;
    int m_selectedCount = 0;
    bool m_cancelled = false;
    int m_rowIndex = -1;
    HWND m_updater = nullptr;
    // A row's request is with the phone and its answer not yet handled.
    bool m_replyPending = false;
    HWND m_download = nullptr;
    bool m_mappingWarned = false;
};

} // namespace datemesh
