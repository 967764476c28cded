// The modal "Calendar Synchronization" dialog: carries one run from start to
// end in two steps, each started by Next or by itself: the download and
// comparison, which fill the report with one row per proposed action, and
// the update, which applies the selected rows with the updating dialog.
// With quick sync it runs minimised and needs no one. GUI thread only.
#pragma once

#include "datemesh_export.h"

#include "compat/pim/calendar/OlCalItem.h"
#include "compat/ui/CDialog.h"
#include "compat/ui/CImageList.h"
#include "datamodel/CAccounts.h"
#include "datamodel/CCalendars.h"
#include "datamodel/CmdBlkRecords.h"
#include "sync/Datemesh/CalCompare.h"
#include "sync/Datemesh/CalMapTable.h"
#include "sync/Datemesh/dialogs/CCalReportCtrl.h"
#include "sync/Datemesh/dialogs/CalRun.h"

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace compat::pim {
class CPimMaster;
}
namespace datemesh {
class CalApplier;
}

class DATEMESH_EXPORT COLCalSyncDlg : public CDialog
{
public:
    enum { IDD = 12000 };
    static constexpr UINT kReportId = 12216;
    static constexpr UINT_PTR kStartTimer = 1;
    static constexpr int kButtonBand = 23;
    enum Column {
        kColSync = 0,
        kColOutlook = 1,
        kColOutlookStart = 2,
        kColOutlookAlarm = 3,
        kColDirection = 4,
        kColHandset = 5,
        kColHandsetStart = 6,
        kColHandsetAlarm = 7,
        kColRemark = 8,
        kColHandle = 9,
    };

    explicit COLCalSyncDlg(datemesh::CalRun& run);
    ~COLCalSyncDlg() override;

    bool Cancelled() const { return m_bCancelled; }
    int Step() const { return m_nStep; }
    int SelectedCount() const { return m_nSelected; }
    std::vector<datemesh::CAL_SYNC_ROW>& Rows() { return m_rows; }
    std::list<CCalendarInfo>& PhoneEvents() { return m_events; }
    CCalReportCtrl& Report() { return m_report; }
    const CCalMapTable& MapTable() const { return m_table; }

    // The row data behind a report row (null outside the rows).
    datemesh::CAL_SYNC_ROW* RowData(int row);
    // The report rows in the order of a sort by column; the row data follows.
    void SortByColumn(int column, bool ascending = true);
    // A click in the report, as the cell click notification gives it.
    void ClickCell(int row, int column);

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnNext();
    void OnSelectAll();
    void OnDeselectAll();
    void OnReportClick(NMHDR* header, LRESULT* result);
    void OnColumnClick(NMHDR* header, LRESULT* result);
    void OnTimer(UINT_PTR id);
    LRESULT OnSyncProgress(WPARAM wParam, LPARAM lParam);
    LRESULT OnStep(WPARAM wParam, LPARAM lParam);
    LRESULT OnCalReply(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void SetUpReport();
    void LayOut();
    void FillReport();
    void UpdateSyncRow(int row);
    bool DownloadStep();
    bool UpdateStep();
    void Remind(int time);
    void ApplyNext();
    void AfterRow(int nextIndex, bool stop);
    bool SendRequest(int command, DWORD handle = 0xFFFFFFFF, const CCalendarInfo* event = nullptr);
    void RequestFailed();
    void PostToUpdate(WPARAM step, LPARAM lParam);
    void CountSelected();
    bool IsExceptionToOutlook(const datemesh::CAL_SYNC_ROW& row) const;
    void EndRun(int result);

    datemesh::CalRun& m_run;
    std::unique_ptr<compat::pim::CPimMaster> m_store;
    std::list<CCalendarInfo> m_events;
    std::vector<OL_CAL_ITEM> m_items;
    std::vector<Pim::CAccount> m_accounts;
    std::vector<Calendar::CCalendar> m_calendars;
    std::map<DWORD, std::u16string> m_calendarOf;
    CCalMapTable m_table;
    std::vector<datemesh::CAL_SYNC_ROW> m_rows;
    std::unique_ptr<datemesh::CalApplier> m_applier;
    CCalReportCtrl m_report;
    CImageList m_images;
    QObject* m_resizeWatch = nullptr;
    CWnd* m_pChild = nullptr; // the download or updating dialog while one runs
    HWND m_hUpdateDlg = nullptr;
    int m_nStep = 0;
    int m_nSelected = 0;
    int m_nRow = -1;
    bool m_bReplaceOnly = false;
    bool m_bCancelled = false;
    bool m_bEnded = false;
    bool m_bMappingWarned = false;
};
