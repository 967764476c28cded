// The modal "Updating Calendar..." dialog of the sync's update step. It paces
// the apply loop that its parent, the sync dialog, runs: each
// WM_CALSYNC_STEP from the parent is one row done, answered by asking for the
// next; it shows the progress and forwards it to the caller's window. UI
// thread.
#pragma once

#include "datemesh_export.h"

#include "compat/ui/CDialog.h"
#include "compat/ui/CProgressCtrl.h"

namespace datemesh {

inline constexpr UINT WM_CALSYNC_STEP = 0x04C8;

class DATEMESH_EXPORT COLCalUpdateDlg : public CDialog
{
public:
    static constexpr UINT_PTR kStartTimer = 1;

    // cancelFlag: the run's cancel, set by a stop from the caller.
    COLCalUpdateDlg(CWnd* parent, HWND notifyWindow, DWORD progressFlags, bool* cancelFlag);

    int Steps() const { return m_steps; }

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnTimer(UINT_PTR id);
    LRESULT OnStep(WPARAM wParam, LPARAM lParam);
    LRESULT OnSyncProgress(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void PostToParent(WPARAM step);

    CWnd* m_parent;
    HWND m_notify;
    DWORD m_progressFlags;
    bool* m_cancelFlag;
    CProgressCtrl m_bar;
    int m_total = 0;
    int m_steps = 0;
};

} // namespace datemesh
