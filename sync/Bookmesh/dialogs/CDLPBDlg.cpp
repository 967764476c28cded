/*
 * Downloads the phone's accounts and contacts while a modal dialog shows progress. The work is a
 * chain of queued requests: open the session, read the accounts, read the first contact, read the
 * next until the end of the list, close. Each reply triggers the next request, so the chain goes
 * on only while replies arrive. A timer draws finer progress from the shared communication record
 * once that reports a memory. Cancelling goes through OnCancel, directly or at the next reply
 * after a posted stop, and Finish ends the dialog in every case.
 */
#include "sync/Bookmesh/dialogs/CDLPBDlg.h"

#include "bookmesh_ids.h"
#include "compat/commonry/Commonry.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "modules/Rolodeck/store/PbRequests.h"
#include "modules/Rolodeck/view/BusyAnimation.h"

namespace ids = bookmesh::ids;

BEGIN_MESSAGE_MAP(CDLPBDlg, CDialog)
ON_MESSAGE(WM_PBOOK_REPLY, &CDLPBDlg::OnPbReply)
ON_MESSAGE(bookmesh::kSyncProgressMessage, &CDLPBDlg::OnSyncProgress)
ON_WM_TIMER()
END_MESSAGE_MAP()

CDLPBDlg::CDLPBDlg(const bookmesh::SyncRun& run, CWnd* parent)
    : CDialog(IDD, parent)
    , m_run(run)
{ }

// Replies still queued when the window goes are freed with it (owned posts).
CDLPBDlg::~CDLPBDlg() = default;

void CDLPBDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, ids::kSimBar, m_barSim);
    DDX_Control(pDX, ids::kHandsetBar, m_barHandset);
}

BOOL CDLPBDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Clears the cancel mark that OnCancel sets in the shared record, so an earlier cancel does
    // not carry over into this download.
    if (g_pCommunicationInfo)
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& record) { record.bCancel = 0; });
    m_bCancelled = false;
    m_bEngineProgress = false;
    rolodeck::BusyAnimation::PaintBusyIcons(*this, {ids::kFrame1, ids::kFrame2, ids::kFrame3});
    if (!(m_run.capFlags & kSimMemory)) {
        GetDlgItem(ids::kSimLabel)->EnableWindow(FALSE);
        m_barSim.EnableWindow(FALSE);
    }
    if (!(m_run.capFlags & kHandsetMemory)) {
        GetDlgItem(ids::kHandsetMemoryLabel)->EnableWindow(FALSE);
        m_barHandset.EnableWindow(FALSE);
    }
    // Without this first request no reply would ever come to move the dialog on.
    if (!Queue(CPbCmdBlk::kOpenSession)) {
        Finish(IDCANCEL);
        return TRUE;
    }
    SetTimer(kProgressTimer, 300);
    return TRUE;
}

// The record is not freed here. With a reply window it comes back in lParam and OnPbReply takes
// ownership.
bool CDLPBDlg::Queue(int command, DWORD handle, bool withReply)
{
    auto* record = new CPbCmdBlk;
    record->m_nCmd = command;
    record->m_hHandle = handle;
    record->m_hReplyWnd = withReply ? m_hWnd : nullptr;
    record->m_nReplyMsg = WM_PBOOK_REPLY;
    return rolodeck::SendPbRequest(record);
}

void CDLPBDlg::Advance()
{
    const int frames[] = {ids::kFrame1, ids::kFrame2, ids::kFrame3};
    // Shows one frame of three in turn: at a count of 4 the second is visible, as 4 % 3 is 1.
    for (int i = 0; i < 3; ++i)
        if (CWnd* frame = GetDlgItem(frames[i]))
            frame->ShowWindow(i == m_nFrame % 3 ? SW_SHOW : SW_HIDE);
    ++m_nFrame;
}

LRESULT CDLPBDlg::OnPbReply(WPARAM, LPARAM lParam)
{
    // Adopted before any test, so a reply arriving after the end is freed too.
    const auto reply = compat::adoptPosted<CPbCmdBlk>(lParam);
    if (!reply || m_bEnded)
        return 0;
    Advance();
    // A posted stop takes effect here, once the request under way has been answered.
    if (m_bStopRequested) {
        OnCancel();
        return 0;
    }
    HandleReply(*reply);
    return 0;
}

void CDLPBDlg::HandleReply(CPbCmdBlk& reply)
{
    switch (reply.m_nCmd) {
    case CPbCmdBlk::kOpenSession:
        if (!reply.m_nResult) {
            AfxMessageBox(compat::ui::loadString(ids::kDownloadFailed), MB_OK | MB_ICONEXCLAMATION);
            OnCancel();
            return;
        }
        m_total[0] = reply.StatusWord(4);
        m_total[1] = reply.StatusWord(5);
        // The reply handler draws the bars only until the timer has seen engine progress.
        // Otherwise the two would set different ranges and positions on the same bars.
        if (!m_bEngineProgress) {
            m_barSim.SetRange32(0, int(m_total[0] & 0xFFFF));
            m_barHandset.SetRange32(0, int(m_total[1] & 0xFFFF));
        }
        Queue(CPbCmdBlk::kReadAccounts);
        return;
    case CPbCmdBlk::kReadAccounts:
        // A failed account read is not fatal; the contacts are still read.
        if (reply.m_nResult && m_pAccounts) {
            POSITION pos = reply.m_Accounts.GetHeadPosition();
            while (pos)
                m_pAccounts->push_back(*static_cast<Pim::CAccount*>(reply.m_Accounts.GetNext(pos)));
        }
        Queue(CPbCmdBlk::kReadFirst, CPbCmdBlk::kFirstHandle);
        return;
    case CPbCmdBlk::kReadFirst:
    case CPbCmdBlk::kReadNext:
        if (reply.m_nResult) {
            // Saved before the contact is moved into the list, because the next request needs it.
            m_hLast = reply.m_PInfo.GetHandle();
            const LONG memory = reply.m_PInfo.GetMemory();
            // The memory number is used as an index: 0 is the SIM, 1 the handset. Contacts from
            // elsewhere are kept but not counted.
            if (memory == 0 || memory == 1)
                ++m_nRead[memory];
            // An empty contact has already been counted for progress, but is not stored.
            if (!reply.m_PInfo.IsEmpty()) {
                reply.m_PInfo.SetFlag(0);
                m_lstContacts.push_back(std::move(reply.m_PInfo));
            }
            if (!m_bEngineProgress) {
                m_barSim.SetPos(m_nRead[0]);
                m_barHandset.SetPos(m_nRead[1]);
            }
            // The extra 1 prevents a division by zero when both totals are 0. With totals 40 and
            // 59 and 50 contacts read, the result is 5000 / 100 = 50 percent.
            const std::uint64_t total = std::uint64_t(m_total[0]) + m_total[1] + 1;
            const auto percent = unsigned(std::uint64_t(m_nRead[0] + m_nRead[1]) * 100 / total);
            m_run.Post(bookmesh::kStageDownload, percent, m_hWnd);
            Queue(CPbCmdBlk::kReadNext, m_hLast);
        } else if (reply.m_nLastError == CPbCmdBlk::kEndOfList) {
            // Fills both bars even when fewer contacts came than the phone had announced.
            if (!m_bEngineProgress) {
                m_barSim.SetPos(int(m_total[0] & 0xFFFF));
                m_barHandset.SetPos(int(m_total[1] & 0xFFFF));
            }
            Queue(CPbCmdBlk::kCloseSession);
        } else {
            AfxMessageBox(compat::ui::loadString(ids::kDownloadFailed), MB_OK | MB_ICONEXCLAMATION);
            OnCancel();
        }
        return;
    case CPbCmdBlk::kCloseSession:
        Finish(m_bCancelled ? IDCANCEL : IDOK);
        return;
    default:
        return;
    }
}

// Only notes the wish to stop; OnPbReply acts on it.
LRESULT CDLPBDlg::OnSyncProgress(WPARAM wParam, LPARAM)
{
    if (wParam == bookmesh::kStageCancelled)
        m_bStopRequested = true;
    return 0;
}

void CDLPBDlg::OnTimer(UINT_PTR id)
{
    if (id != kProgressTimer || !g_pCommunicationInfo)
        return;
    const COMMUNICATION_INFO_DATA progress = g_pCommunicationInfo->load();
    // Stays set for the rest of the download, even if the record goes back to -1.
    if (progress.nCurMemory != -1)
        m_bEngineProgress = true;
    if ((m_run.capFlags & kSimMemory) && progress.nCurMemory == 0) {
        m_barSim.SetRange32(0, int(progress.nItemTotal & 0xFFFF));
        m_barSim.SetPos(int(progress.nItemCount));
        Advance();
    }
    if ((m_run.capFlags & kHandsetMemory) && progress.nCurMemory == 1) {
        // The handset being read means the SIM is finished. 0xFFFF is at or above every range set
        // here, since the totals are masked to 16 bits.
        if (m_run.capFlags & kSimMemory)
            m_barSim.SetPos(0xFFFF);
        m_barHandset.SetRange32(0, int(progress.nItemTotal & 0xFFFF));
        m_barHandset.SetPos(int(progress.nItemCount));
        Advance();
    }
}

// A second call does nothing, so the session is not closed twice. The close asks for no reply
// because the dialog ends without waiting for it.
void CDLPBDlg::OnCancel()
{
    if (m_bEnded)
        return;
    m_bCancelled = true;
    if (CWnd* button = GetDlgItem(IDCANCEL))
        button->EnableWindow(FALSE);
    // No reply window: the relay frees the close itself.
    Queue(CPbCmdBlk::kCloseSession, 0, false);
    Finish(IDCANCEL);
    if (g_pCommunicationInfo)
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& record) { record.bCancel = 1; });
}

void CDLPBDlg::Finish(int result)
{
    // Set first, so replies still arriving before the window is gone are dropped instead of
    // continuing the chain.
    m_bEnded = true;
    KillTimer(kProgressTimer);
    EndDialog(result);
}
