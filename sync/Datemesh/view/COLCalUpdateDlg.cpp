/*
 * Drives the update step as an exchange of WM_CALSYNC_STEP messages with the parent. The start
 * timer posts step 0, the answer brings the row total, and each finished row that comes back as
 * step 1 moves the count on and asks for the next. Step 3 closes the dialog with IDOK, while a
 * cancel posts step 2 and closes it with IDCANCEL. Once the engine's own progress record takes
 * over the bar, the steps still count rows but no longer move it.
 */
#include "sync/Datemesh/view/COLCalUpdateDlg.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/ui/CDataExchange.h"
#include "datemesh_ids.h"
#include "modules/Rolodeck/view/BusyAnimation.h"
#include "sync/Datemesh/CalSync.h"

#include <QWidget>

namespace datemesh {

BEGIN_MESSAGE_MAP(COLCalUpdateDlg, CDialog)
ON_MESSAGE(WM_CALSYNC_STEP, &COLCalUpdateDlg::OnStep)
ON_MESSAGE(WM_SYNC_PROGRESS, &COLCalUpdateDlg::OnSyncProgress)
ON_WM_TIMER()
END_MESSAGE_MAP()

COLCalUpdateDlg::COLCalUpdateDlg(
    CWnd* parent, HWND notifyWindow, DWORD progressFlags, bool* cancelFlag, const bool* replyPending)
    : CDialog(datemesh::ids::kUpdateDialog, parent)
    , m_parent(parent)
    , m_notify(notifyWindow)
    , m_progressFlags(progressFlags)
    , m_cancelFlag(cancelFlag)
    , m_replyPending(replyPending)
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
    rolodeck::BusyAnimation::PaintBusyIcons(
        *this, {datemesh::ids::kBusy1, datemesh::ids::kBusy2, datemesh::ids::kBusy3});
    // The first request waits for this timer, and OnTimer kills it at once so that step 0 is
    // posted a single time.
    SetTimer(kStartTimer, 200);
    const ME_CAPABILITY capability = g_cap;
    if ((capability.dwSyncFlags & kEngineCountsUpdate) != 0) {
        if (CWnd* cancel = GetDlgItem(IDCANCEL))
            cancel->EnableWindow(FALSE);
        m_engineTimer = true;
        SetTimer(kEngineTimer, 300);
    }
    return TRUE;
}

bool COLCalUpdateDlg::ReadEngineProgress()
{
    if (g_pCommunicationInfo == nullptr)
        return false;
    const COMMUNICATION_INFO_DATA progress = g_pCommunicationInfo->load();
    // Only the engine timer moves the bar once the engine drives it.
    if (progress.nCurMemory != -1 && m_engineTimer)
        m_engineProgress = true;
    // m_engineProgress stays set once it is true. Items and deletions share one scale: 8 items and
    // 2 deletions give a range of 10.
    if (m_engineProgress && progress.nCurMemory == 1) {
        m_bar.SetRange32(0, progress.nItemTotal + progress.nDeleteTotal);
        m_bar.SetPos(progress.nItemCount + progress.nDeleteCount);
    }
    return m_engineProgress;
}

void COLCalUpdateDlg::ShowBusy()
{
    const int icons[] = {datemesh::ids::kBusy1, datemesh::ids::kBusy2, datemesh::ids::kBusy3};
    for (int i = 0; i < 3; ++i)
        if (CWnd* icon = GetDlgItem(icons[i]))
            icon->ShowWindow(i == m_steps % 3 ? SW_SHOW : SW_HIDE);
}

void COLCalUpdateDlg::PostToParent(WPARAM step)
{
    // The window handle travels in lParam, so the message itself tells the parent which window is
    // asking.
    if (m_parent != nullptr)
        m_parent->PostMessage(WM_CALSYNC_STEP, step, reinterpret_cast<LPARAM>(m_hWnd));
}

void COLCalUpdateDlg::OnTimer(UINT_PTR id)
{
    if (id == kEngineTimer) {
        ReadEngineProgress();
        return;
    }
    if (id != kStartTimer)
        return;
    KillTimer(kStartTimer);
    PostToParent(0);
}

LRESULT COLCalUpdateDlg::OnStep(WPARAM wParam, LPARAM lParam)
{
    // Step 3 comes with the session's end: a cancel then has nothing left to
    // end, and an end the phone refused has set the flag itself.
    if (((m_cancelFlag != nullptr && *m_cancelFlag) || m_stopAsked) && wParam != 3) {
        OnCancel();
        return 0;
    }
    switch (wParam) {
    case 0:
        m_total = static_cast<int>(lParam);
        m_bar.SetRange32(0, m_total);
        PostToParent(1);
        ReadEngineProgress();
        break;
    case 1:
        // A zero lParam neither counts a row nor asks for another, so the exchange rests until the
        // next message.
        if (lParam != 0) {
            ++m_steps;
            if (!m_engineProgress)
                m_bar.SetPos(m_steps);
            ShowBusy();
            // The added 1 keeps the divisor above zero for an empty run. With 4 rows, the first
            // gives 2 * 100 / 5 = 40 and the last 100.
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
    // The stage sits in the low byte of wParam. Only the flag is set here; the next OnStep acts on
    // it.
    if ((wParam & 0xFF) == kStageCancelled && m_cancelFlag != nullptr)
        *m_cancelFlag = true;
    return 0;
}

void COLCalUpdateDlg::OnCancel()
{
    // The phone may already have written the row it was sent: its answer
    // saves the pair, without which the next run writes the row again.
    if (m_replyPending != nullptr && *m_replyPending) {
        // The dialog stays open, and the next step other than 3 calls OnCancel again.
        m_stopAsked = true;
        return;
    }
    if (m_parent != nullptr)
        m_parent->PostMessage(WM_CALSYNC_STEP, 2, 0);
    EndDialog(IDCANCEL);
}

} // namespace datemesh
