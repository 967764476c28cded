/*
 * Runs a step procedure from a timer, one call at a time, so the window can repaint and take input
 * between steps. OnInitDialog starts the step timer; OnTimer stops it, calls the procedure once
 * and then either starts it again or ends the dialog. The cancel button replaces the step timer
 * with a second one, which makes a last call and ends with IDCANCEL. SetStepProc has to be called
 * before DoModal, because the first timer starts only if a procedure is already set.
 */
#include "modules/MediaShelf/dialogs/CStepProgressDlg.h"

#include "compat/trellis/TrellisDraw.h"
#include "compat/ui/CDataExchange.h"
#include "mediashelf_ids.h"

#include <QWidget>

namespace mediashelf {

// The last value is the pause in milliseconds before the next step.
const StepDialogIds kMusicSteps{
    ids::kMusicStepDialog, ids::kMusicStepText, ids::kMusicStepBar, ids::kMusicStepCancel, 2};
// One package per step, with a rest the window can repaint in.
const StepDialogIds kAppSteps{ids::kAppStepDialog, ids::kAppStepText, ids::kAppStepBar, ids::kAppStepCancel, 50};

BEGIN_MESSAGE_MAP(CStepProgressDlg, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

CStepProgressDlg::CStepProgressDlg(const StepDialogIds& ids, CWnd* parent)
    : CDialog(ids.dialog, parent)
    , m_ids(ids)
{ }

CStepProgressDlg::~CStepProgressDlg() = default;

StepRunner CStepProgressDlg::Runner(const StepDialogIds& ids, CWnd* parent, bool showCancel)
{
    // The ids are copied into the runner but the parent is held as a pointer, so it must still
    // exist when the runner is called. Failure and cancel both come back as false.
    return [ids, parent, showCancel](StepProc proc, void* context, std::int32_t startIndex) {
        CStepProgressDlg dialog(ids, parent);
        dialog.SetStepProc(proc, context, startIndex);
        dialog.SetShowCancel(showCancel);
        return dialog.DoModal() == IDOK;
    };
}

void CStepProgressDlg::SetStepProc(StepProc proc, void* context, std::int32_t startIndex)
{
    m_proc = proc;
    m_context = context;
    m_index = startIndex;
}

void CStepProgressDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(m_ids.bar), m_bar);
}

BOOL CStepProgressDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The button's id is the module's own.
    if (LOWORD(wParam) == m_ids.cancel && HIWORD(wParam) == BN_CLICKED) {
        OnCancelButton();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CStepProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CWnd* cancel = GetDlgItem(int(m_ids.cancel));
    if (!m_bShowCancel && cancel) {
        // The bar takes the button's room.
        if (cancel->widget() && m_bar.widget()) {
            const QRect button = cancel->widget()->geometry();
            const QRect bar = m_bar.widget()->geometry();
            // QRect::right() is the last pixel inside, hence the +1: a bar at 10 and a button from
            // 200, 60 wide, give 259 + 1 - 10 = 250.
            m_bar.MoveWindow(bar.left(), bar.top(), button.right() + 1 - bar.left(), bar.height());
        }
        cancel->ShowWindow(SW_HIDE);
    }
    // The text is read, never edited: it takes no focus and shows no caret.
    if (CWnd* text = GetDlgItem(int(m_ids.text)); text && text->widget()) {
        text->widget()->setFocusPolicy(Qt::NoFocus);
        CreateWndTextFont(text, nullptr, &m_font);
    }
    // Empty until a step reports a total, matching m_shownTotal, which also starts at 0.
    m_bar.SetRange32(0, 0);
    // OnTimer calls m_proc unchecked, so the timer must not start without one.
    if (m_proc)
        SetTimer(kStepTimer, 100);
    return TRUE;
}

void CStepProgressDlg::ShowProgress(std::int32_t current, std::int32_t total)
{
    // A 32-bit range: totals past 65535 still draw right.
    if (m_shownTotal != total) {
        m_shownTotal = total;
        m_bar.SetRange32(0, total);
    }
    m_bar.SetPos(current);
}

void CStepProgressDlg::OnTimer(UINT_PTR id)
{
    if (id == kStepTimer) {
        // A timer repeats until killed; stopped first, it cannot fire again while this step is at
        // work.
        KillTimer(kStepTimer);
        std::u16string text;
        // m_index goes by address, so the procedure can keep its place from one step to the next.
        switch (m_proc(m_context, &m_index, &m_current, &m_total, &text)) {
        case kStepDone:
            ShowProgress(m_current, m_total);
            EndDialog(IDOK);
            break;
        case kStepMore:
            ShowProgress(m_current, m_total);
            m_text = std::move(text);
            if (CWnd* box = GetDlgItem(int(m_ids.text)))
                box->SetWindowText(m_text);
            SetTimer(kStepTimer, m_ids.nextStepMs);
            break;
        default:
            // A result no step gives: the work cannot go on, and a window
            // left open with nothing to wait for would never close.
            EndDialog(IDCANCEL);
            break;
        }
    } else if (id == kCancelTimer) {
        KillTimer(kCancelTimer);
        // This call differs from a step in that both counts come in as -1. They are locals, the
        // result is ignored, and the dialog ends with IDCANCEL either way.
        std::int32_t current = -1;
        std::int32_t total = -1;
        std::u16string text;
        m_proc(m_context, &m_index, &current, &total, &text);
        EndDialog(IDCANCEL);
    }
}

void CStepProgressDlg::OnCancelButton()
{
    if (CWnd* cancel = GetDlgItem(int(m_ids.cancel)))
        cancel->EnableWindow(FALSE);
    if (m_bShowCancel && m_proc) {
        // No further step may start once cancel is pressed; the procedure's next call is the one
        // from the cancel timer.
        KillTimer(kStepTimer);
        SetTimer(kCancelTimer, 100);
    }
}

} // namespace mediashelf
