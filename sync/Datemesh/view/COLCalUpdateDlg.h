// The modal "Updating Calendar..." dialog of the sync's update step. It paces
// the apply loop that its parent, the sync dialog, runs: each
// WM_CALSYNC_STEP from the parent is one row done, answered by asking for the
// next; it shows the progress and forwards it to the caller's window. A
// phone whose engine counts the update itself (capability flag 0x10) drives
// the bar from the shared progress record instead and cannot be stopped
// midway. UI thread.
#pragma once

#include "datemesh_export.h"

#include "compat/ui/CDialog.h"
#include "compat/ui/CProgressCtrl.h"

#include <cstdint>

namespace datemesh {

inline constexpr UINT WM_CALSYNC_STEP = 0x04C8;

class DATEMESH_EXPORT COLCalUpdateDlg : public CDialog
{
public:
    static constexpr UINT_PTR kStartTimer = 1;
    static constexpr UINT_PTR kEngineTimer = 100;
    static constexpr std::uint32_t kEngineCountsUpdate = 0x10;

    // cancelFlag: the run's cancel, set by a stop from the caller.
    // replyPending: true while the parent waits for the phone's answer to a
    // row; a Cancel then takes effect with the next step.
    COLCalUpdateDlg(
        CWnd* parent, HWND notifyWindow, DWORD progressFlags, bool* cancelFlag, const bool* replyPending = nullptr);

    int Steps() const { return m_steps; }
    bool EngineDrivesBar() const { return m_engineProgress; }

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
    // The engine's progress record: true when it tells a count of its own.
    bool ReadEngineProgress();
    void ShowBusy();

    CWnd* m_parent;
    HWND m_notify;
    DWORD m_progressFlags;
    bool* m_cancelFlag;
    const bool* m_replyPending;
    bool m_stopAsked = false;
    CProgressCtrl m_bar;
    int m_total = 0;
    int m_steps = 0;
    bool m_engineTimer = false;
    bool m_engineProgress = false;
};

} // namespace datemesh
