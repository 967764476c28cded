// The small modal "Updating Calendar..." dialog that paces the apply loop of
// the sync dialog: the two step each other with WM_CALSYNC_STEP, one row at
// a time, so every phone request is answered before the next row starts. It
// shows the share done, tells the caller's window, and can be cancelled by
// its button or by the caller (WM_SYNC_PROGRESS 11). GUI thread only.
#pragma once

#include "datemesh_export.h"

#include "compat/ui/CDialog.h"
#include "compat/ui/CProgressCtrl.h"
#include "sync/Datemesh/dialogs/CalRun.h"

class DATEMESH_EXPORT COLCalUpdateDlg : public CDialog
{
public:
    enum { IDD = 12011 };
    static constexpr UINT_PTR kStartTimer = 1;
    static constexpr UINT_PTR kEngineTimer = 100;

    // WM_CALSYNC_STEP's wParam to this dialog.
    enum Step : WPARAM {
        kStepTotal = 0, // lParam: rows to apply
        kStepDone = 1, // lParam non-zero: one row done
        kStepFinished = 3,
        kStepFailed = 4, // a request could not leave: nothing outstanding, close cancelled
    };

    COLCalUpdateDlg(const datemesh::CalRun& run, CWnd* parent);
    ~COLCalUpdateDlg() override;

    int Total() const { return m_total; }
    int Steps() const { return m_steps; }

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT OnStep(WPARAM wParam, LPARAM lParam);
    LRESULT OnSyncProgress(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);

    DECLARE_MESSAGE_MAP()

private:
    void ReadEngineProgress();
    void AskParent(WPARAM step);

    const datemesh::CalRun& m_run;
    CProgressCtrl m_bar;
    HWND m_hParent = nullptr;
    int m_total = 0;
    int m_steps = 0;
    bool m_bEngineDrives = false;
    bool m_bCallerCancel = false;
    bool m_bEnded = false;
};
