// The modal "Contacts Synchronization" dialog: owns one run's phone list,
// accounts, PC store, mapping table and rows, and leads through the steps
// with its Next button: download and pair, review, apply to the PC, write to
// the phone. Each PC entry and each row is one posted step, so the dialog
// answers Cancel and the caller in between. GUI thread only.
#pragma once

#include "bookmesh_export.h"

#include "compat/trellis/CReportCtrl.h"
#include "compat/ui/CDialog.h"
#include "compat/ui/CImageList.h"
#include "compat/ui/CProgressCtrl.h"
#include "sync/Bookmesh/dialogs/SyncRun.h"

#include <memory>

class BOOKMESH_EXPORT CPbSyncDlg : public CDialog
{
public:
    enum { IDD = 13019 };
    static constexpr UINT WM_PBSYNC_STEP = 0x806D;
    static constexpr WPARAM kPairStep = 0x7700;
    static constexpr WPARAM kApplyStep = 0x7701;

    explicit CPbSyncDlg(bookmesh::SyncRun& run);
    ~CPbSyncDlg() override;

    bool Cancelled() const { return m_bCancelled; }
    int Step() const { return m_nStep; }
    bookmesh::SyncEngine* Engine() const { return m_engine.get(); }
    bookmesh::ContactList& PhoneList() { return m_phone; }
    CReportCtrl& Report() { return m_list; }

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnNext();
    void OnSelectAll();
    void OnDeselectAll();
    void OnListClick(NMHDR* header, LRESULT* result);
    LRESULT OnStep(WPARAM wParam, LPARAM lParam);
    LRESULT OnSyncProgress(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void SetUpList();
    void Download();
    void PairStep(int position);
    void StartApply();
    void ApplyStep(std::size_t index);
    void UpdatePhone();
    void FinishStep(bool success, bool proceed);
    void ShowNewRows();
    void BuildRow(std::size_t index, bool exchangeRule);
    void ShowCounts();
    void ReportFailedRows();
    void Remind(int time);
    std::u16string PcText(unsigned outlook, unsigned express) const;
    void Cancel();
    // The report's column layout, kept for the next run.
    void SaveLayout();

    bookmesh::SyncRun& m_run;
    bookmesh::FieldMap m_map;
    std::unique_ptr<bookmesh::PcStore> m_store;
    CPbMappingTable m_table;
    bookmesh::ContactList m_phone;
    bookmesh::AccountList m_accounts;
    std::unique_ptr<bookmesh::SyncEngine> m_engine;
    CReportCtrl m_list;
    CImageList m_images;
    CProgressCtrl m_bar;
    std::size_t m_rowsShown = 0;
    int m_nStep = 0;
    int m_nEntries = 0;
    bool m_bFirstRun = false;
    bool m_bCancelled = false;
    bool m_bBusy = false;
    // From the start of the apply until the mapping file holds its result.
    bool m_bApplying = false;
    bool m_bEnded = false;
    // The transfer dialog running now: a cancel of the caller goes to it
    // first, and this dialog follows once it has returned.
    CDialog* m_child = nullptr;
};
