/*
 * Runs the progress window on messages: a one-shot timer asks the parent for the row count, each
 * finished row advances the bar, posts a percentage and asks for the next, and a finish or failure
 * step closes it. When the engine publishes its own counters, they drive the bar instead of the
 * row count. Each path that closes the dialog first sets m_bEnded, so a step still queued does
 * nothing.
 */
#include "sync/Datemesh/dialogs/COLCalUpdateDlg.h"

#include "datemesh_ids.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/CDataExchange.h"
#include "compat/win/Messages.h"

#include <QWidget>

namespace ids = datemesh::ids;

BEGIN_MESSAGE_MAP(COLCalUpdateDlg, CDialog)
ON_MESSAGE(datemesh::WM_CALSYNC_STEP, &COLCalUpdateDlg::OnStep)
ON_MESSAGE(datemesh::WM_SYNC_PROGRESS, &COLCalUpdateDlg::OnSyncProgress)
ON_WM_TIMER()
END_MESSAGE_MAP()

COLCalUpdateDlg::COLCalUpdateDlg(const datemesh::CalRun& run, CWnd* parent)
    : CDialog(IDD, parent)
    , m_run(run)
    , m_hParent(parent ? parent->GetSafeHwnd() : nullptr)
{ }

COLCalUpdateDlg::~COLCalUpdateDlg() = default;

void COLCalUpdateDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, ids::kUpdateBar, m_bar);
}

BOOL COLCalUpdateDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CWnd* parent = GetParent();
    // Off-screen rather than hidden, so the modal loop and its timers run as usual.
    if (parent && parent->widget() && parent->widget()->isMinimized() && m_run.settings.progressFlags == 0)
        MoveWindow(-2000, -2000, 100, 100);
    SetTimer(kStartTimer, 200);
    if (m_run.capWord & datemesh::CalRun::kEngineProgress) {
        if (CWnd* cancel = GetDlgItem(IDCANCEL))
            cancel->EnableWindow(FALSE);
        SetTimer(kEngineTimer, 300);
    }
    return TRUE;
}

// Step 0 asks for the total and 1 for the next row; posting returns before the parent starts work.
void COLCalUpdateDlg::AskParent(WPARAM step)
{
    if (m_hParent && ::IsWindow(m_hParent))
        ::PostMessage(
            m_hParent, datemesh::WM_CALSYNC_STEP, step, static_cast<LPARAM>(reinterpret_cast<std::uintptr_t>(m_hWnd)));
}

void COLCalUpdateDlg::OnTimer(UINT_PTR id)
{
    if (id == kStartTimer) {
        KillTimer(kStartTimer);
        AskParent(0);
    } else if (id == kEngineTimer) {
        ReadEngineProgress();
    }
}

// A counter state of -1 changes nothing. Any other stops rows from moving the bar, but only state
// 1 sets its range and position.
void COLCalUpdateDlg::ReadEngineProgress()
{
    if (!g_pCommunicationInfo)
        return;
    const COMMUNICATION_INFO_DATA progress = g_pCommunicationInfo->load();
    if (progress.nCurMemory == -1)
        return;
    m_bEngineDrives = true;
    if (progress.nCurMemory == 1) {
        m_bar.SetRange32(0, progress.nItemTotal);
        m_bar.SetPos(progress.nItemCount);
    }
}

LRESULT COLCalUpdateDlg::OnStep(WPARAM wParam, LPARAM lParam)
{
    if (m_bEnded)
        return 0;
    // The caller's cancel only sets a flag, which takes effect when the next step arrives.
    if (m_bCallerCancel) {
        OnCancel();
        return 0;
    }
    switch (wParam) {
    case kStepTotal:
        m_total = int(lParam);
        m_bar.SetRange32(0, m_total);
        AskParent(1);
        ReadEngineProgress();
        return 0;
    case kStepDone: {
        if (lParam == 0)
            return 0;
        ++m_steps;
        if (!m_bEngineDrives)
            m_bar.SetPos(m_steps);
        const int frames[] = {ids::kFrame1, ids::kFrame2, ids::kFrame3};
        for (int i = 0; i < 3; ++i)
            if (CWnd* frame = GetDlgItem(frames[i]))
                frame->ShowWindow(i == m_steps % 3 ? SW_SHOW : SW_HIDE);
        // Adding 1 to both sides avoids dividing by zero: with 4 rows, the first gives 2 * 100 / 5
        // = 40 and the last 100.
        const auto percent = unsigned((std::int64_t(m_steps) + 1) * 100 / (std::int64_t(m_total) + 1));
        m_run.Post(datemesh::kStageUpdate, percent, m_hWnd);
        AskParent(1);
        return 0;
    }
    case kStepFinished:
        m_run.Post(datemesh::kStageUpdate, 100, m_hWnd);
        m_bEnded = true;
        EndDialog(IDOK);
        return 0;
    case kStepFailed:
        m_bEnded = true;
        EndDialog(IDCANCEL);
        return 0;
    default:
        return 0;
    }
}

LRESULT COLCalUpdateDlg::OnSyncProgress(WPARAM wParam, LPARAM)
{
    if (wParam == datemesh::kStageCancelled)
        m_bCallerCancel = true;
    return 0;
}

// Reached from the button and from OnStep; the guard keeps step 2 from being posted twice.
void COLCalUpdateDlg::OnCancel()
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    if (m_hParent && ::IsWindow(m_hParent))
        ::PostMessage(m_hParent, datemesh::WM_CALSYNC_STEP, 2, 0);
    EndDialog(IDCANCEL);
}
