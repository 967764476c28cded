#include "sync/Datemesh/view/COLCalUpdateDlg.h"

#include "compat/ui/CDataExchange.h"
#include "datemesh_ids.h"
#include "sync/Datemesh/CalSync.h"

#include <QWidget>

namespace datemesh {

BEGIN_MESSAGE_MAP(COLCalUpdateDlg, CDialog)
ON_MESSAGE(WM_CALSYNC_STEP, &COLCalUpdateDlg::OnStep)
ON_MESSAGE(WM_SYNC_PROGRESS, &COLCalUpdateDlg::OnSyncProgress)
ON_WM_TIMER()
END_MESSAGE_MAP()

COLCalUpdateDlg::COLCalUpdateDlg(CWnd* parent, HWND notifyWindow, DWORD progressFlags, bool* cancelFlag)
    : CDialog(datemesh::ids::kUpdateDialog, parent)
    , m_parent(parent)
    , m_notify(notifyWindow)
    , m_progressFlags(progressFlags)
    , m_cancelFlag(cancelFlag)
{ }

void COLCalUpdateDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, datemesh::ids::kUpdateBar, m_bar);
}

BOOL COLCalUpdateDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_parent != nullptr && m_parent->widget() != nullptr && m_parent->widget()->window()->isMinimized()
        && m_progressFlags == 0)
        KeepOutOfSight();
    SetTimer(kStartTimer, 200);
    return TRUE;
}

void COLCalUpdateDlg::PostToParent(WPARAM step)
{
    if (m_parent != nullptr)
        m_parent->PostMessage(WM_CALSYNC_STEP, step, reinterpret_cast<LPARAM>(m_hWnd));
}

void COLCalUpdateDlg::OnTimer(UINT_PTR id)
{
    if (id != kStartTimer)
        return;
    KillTimer(kStartTimer);
    PostToParent(0);
}

LRESULT COLCalUpdateDlg::OnStep(WPARAM wParam, LPARAM lParam)
{
    // Step 3 comes with the session's end: a cancel then has nothing left to
    // end, and an end the phone refused has set the flag itself.
    if (m_cancelFlag != nullptr && *m_cancelFlag && wParam != 3) {
        OnCancel();
        return 0;
    }
    switch (wParam) {
    case 0:
        m_total = static_cast<int>(lParam);
        m_bar.SetRange32(0, m_total);
        PostToParent(1);
        break;
    case 1:
        if (lParam != 0) {
            ++m_steps;
            m_bar.SetPos(m_steps);
            PostProgress(m_notify, kStageUpdate, (m_steps + 1) * 100 / (m_total + 1), m_hWnd);
            PostToParent(1);
        }
        break;
    case 3:
        PostProgress(m_notify, kStageUpdate, 100, m_hWnd);
        EndDialog(IDOK);
        break;
    default:
        break;
    }
    return 0;
}

LRESULT COLCalUpdateDlg::OnSyncProgress(WPARAM wParam, LPARAM)
{
    if ((wParam & 0xFF) == kStageCancelled && m_cancelFlag != nullptr)
        *m_cancelFlag = true;
    return 0;
}

void COLCalUpdateDlg::OnCancel()
{
    if (m_parent != nullptr)
        m_parent->PostMessage(WM_CALSYNC_STEP, 2, 0);
    EndDialog(IDCANCEL);
}

} // namespace datemesh
