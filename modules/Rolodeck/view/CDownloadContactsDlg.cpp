/*
 * Runs the download as a chain in which each reply sends the next request: open the session, read
 * accounts, read groups, read contacts until the end of the list, close. HandleReply drives the
 * chain and OnReadFailed decides whether it goes on after a failed read. The progress bars follow
 * the counted replies until OnTimer sees the engine report its own progress, which then takes
 * over. Cancel and the reply to the close both end in Finish, and m_bCancelled keeps replies that
 * arrive after a cancel from being handled.
 */
#include "modules/Rolodeck/view/CDownloadContactsDlg.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "modules/Rolodeck/RolodeckMessages.h"
#include "rolodeck_ids.h"

using namespace rolodeck;

namespace {

constexpr int kCancelButton = 2;
// Compared exactly, case included; a group with this name is left out of the document's list.
const char16_t kSystemGroup[] = u"System Group: My Contacts";

// The answer the user asked the failure boxes of this dialog to remember,
// for the life of the process.
int g_nHintAnswer = 0;

} // namespace

BEGIN_MESSAGE_MAP(CDownloadContactsDlg, CDialog)
ON_MESSAGE(WM_PBOOK_REPLY, &CDownloadContactsDlg::OnPbookReply)
ON_WM_TIMER()
END_MESSAGE_MAP()

CDownloadContactsDlg::CDownloadContactsDlg(AccountList* accounts, GroupList* groups, CWnd* parent)
    : CDialog(IDD, parent)
    , m_pAccounts(accounts)
    , m_pGroups(groups)
{ }

// Replies still queued when the window goes are freed with it (owned posts).
CDownloadContactsDlg::~CDownloadContactsDlg() = default;

// The bars must be bound here before OnInitDialog hides, disables or ranges them.
void CDownloadContactsDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, rolodeck::ids::kSimBar, m_barSim);
    DDX_Control(pDX, rolodeck::ids::kPhoneBar, m_barPhone);
}

BOOL CDownloadContactsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_busy.Attach(*this);
    // Clears the cancel mark that an earlier cancelled download set in the shared record.
    if (g_pCommunicationInfo)
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& record) { record.bCancel = 0; });
    m_bCancelled = false;
    m_bEngineProgress = false;
    // A phone without SIM contacts loses the SIM bar altogether, while a missing phone memory only
    // greys its bar. The default capability, 0x01, hides the first and leaves the second enabled.
    if (!(m_byPhoneBookCap & kCapSim)) {
        GetDlgItem(rolodeck::ids::kSimLabel)->ShowWindow(SW_HIDE);
        m_barSim.ShowWindow(SW_HIDE);
    }
    if (!(m_byPhoneBookCap & kCapPhone)) {
        GetDlgItem(rolodeck::ids::kMemoryLabel)->EnableWindow(FALSE);
        m_barPhone.EnableWindow(FALSE);
    }
    // Emptied before the first request, so they end up holding just what this download reads.
    // Neither pointer may be null.
    m_pAccounts->clear();
    m_pGroups->clear();
    Send(CPbCmdBlk::kOpenSession);
    SetTimer(kProgressTimer, 300);
    return TRUE;
}

// The record is handed over to the relay and must not be touched after SendPbRequest. The handle
// matters to the contact reads; other commands leave it 0.
bool CDownloadContactsDlg::Send(int command, DWORD handle, bool withReply)
{
    auto* record = new CPbCmdBlk;
    record->m_nCmd = command;
    record->m_hHandle = handle;
    record->m_hReplyWnd = withReply ? m_hWnd : nullptr;
    record->m_nReplyMsg = WM_PBOOK_REPLY;
    return SendPbRequest(record);
}

LRESULT CDownloadContactsDlg::OnPbookReply(WPARAM, LPARAM lParam)
{
    // Takes ownership first, so a reply that is then ignored, after a cancel or outside the modal
    // loop, is still freed on return.
    const auto reply = compat::adoptPosted<CPbCmdBlk>(lParam);
    if (reply && !m_bCancelled && isModal())
        HandleReply(*reply);
    return 0;
}

void CDownloadContactsDlg::HandleReply(CPbCmdBlk& reply)
{
    m_busy.Advance();
    switch (reply.m_nCmd) {
    case CPbCmdBlk::kOpenSession:
        if (!reply.m_nResult) {
            ShowMessageWithHint(compat::ui::loadString(rolodeck::ids::kDownloadFailed).c_str(), MB_OK, kHintContacts, 0,
                &g_nHintAnswer);
            Cancel();
            return;
        }
        // The reply to the open carries the expected totals, word 4 for the SIM and word 5 for
        // phone memory.
        m_nSimTotal = reply.StatusWord(4);
        m_nPhoneTotal = reply.StatusWord(5);
        if (!m_bEngineProgress) {
            m_barSim.SetRange(0, static_cast<short>(m_nSimTotal & 0xFFFF));
            m_barPhone.SetRange(0, static_cast<short>(m_nPhoneTotal & 0xFFFF));
        }
        Send(CPbCmdBlk::kReadAccounts);
        return;
    case CPbCmdBlk::kReadAccounts:
        // A failed account read does not stop the download: the list stays empty and the groups
        // are asked for next.
        if (reply.m_nResult) {
            POSITION pos = reply.m_Accounts.GetHeadPosition();
            // Copied by value, because the reply and what it holds are freed after this call.
            while (pos)
                m_pAccounts->push_back(*static_cast<Pim::CAccount*>(reply.m_Accounts.GetNext(pos)));
        }
        Send(CPbCmdBlk::kReadGroups);
        return;
    case CPbCmdBlk::kReadGroups:
        // As with the accounts, a failure here just leaves the list empty and the contacts are
        // still read.
        if (reply.m_nResult) {
            POSITION pos = reply.m_Groups.GetHeadPosition();
            while (pos) {
                const auto* group = static_cast<Pim::CGroup*>(reply.m_Groups.GetNext(pos));
                if (std::u16string_view(group->GetName()) != kSystemGroup)
                    m_pGroups->push_back(*group);
            }
        }
        Send(CPbCmdBlk::kReadFirst, CPbCmdBlk::kFirstHandle);
        return;
    case CPbCmdBlk::kReadFirst:
    case CPbCmdBlk::kReadNext:
        if (reply.m_nResult) {
            // Only failures in a row count, so one good read starts the count again.
            m_nReadFailures = 0;
            // The handle and memory must be read before the contact is moved into the list below.
            // The handle is also the cursor: kReadNext asks for the contact after it.
            m_hLastHandle = reply.m_PInfo.GetHandle();
            if (reply.m_PInfo.GetMemory() == 0)
                ++m_nSimRead;
            else if (reply.m_PInfo.GetMemory() == 1)
                ++m_nPhoneRead;
            // An empty contact is counted for the progress and moves the cursor on, but is not
            // kept.
            if (!reply.m_PInfo.IsEmpty()) {
                reply.m_PInfo.SetFlag(kFlagClean);
                m_listDownloaded.push_back(std::move(reply.m_PInfo));
            }
            if (!m_bEngineProgress) {
                m_barSim.SetPos(m_nSimRead);
                m_barPhone.SetPos(m_nPhoneRead);
            }
            Send(CPbCmdBlk::kReadNext, m_hLastHandle);
        } else if (reply.m_nLastError == CPbCmdBlk::kEndOfList) {
            if (!m_bEngineProgress) {
                m_barSim.SetPos(static_cast<int>(m_nSimTotal & 0xFFFF));
                m_barPhone.SetPos(static_cast<int>(m_nPhoneTotal & 0xFFFF));
            }
            // The close is sent with a reply window, so the dialog stays up until the session has
            // answered.
            Send(CPbCmdBlk::kCloseSession);
        } else {
            OnReadFailed(reply);
        }
        return;
    case CPbCmdBlk::kCloseSession:
        if (m_bCancelled) {
            Finish(IDCANCEL);
            return;
        }
        // Stopped before the message box, which would otherwise let timer ticks in while it is
        // open.
        KillTimer(kProgressTimer);
        // The finished progress goes first: the success box is not shown
        // above it.
        ShowWindow(SW_HIDE);
        ShowModuleMessage(
            compat::ui::loadString(rolodeck::ids::kDownloaded), MB_OK | MB_ICONINFORMATION, rolodeck::ids::kDownloaded);
        Finish(IDOK);
        return;
    default:
        return; // adds, modifies and deletes are not this dialog's
    }
}

void CDownloadContactsDlg::OnReadFailed(const CPbCmdBlk&)
{
    // With no good read in between, the first and second failures ask the user and the third ends
    // the download without asking.
    if (++m_nReadFailures >= kMaxReadFailures) {
        const std::u16string text = compat::ui::loadString(rolodeck::ids::kDownloadFailed) + u"\n\n"
            + compat::ui::loadString(rolodeck::ids::kKeptFailing);
        ShowModuleMessage(text, MB_OK | MB_ICONEXCLAMATION, rolodeck::ids::kKeptFailing);
        Cancel();
        return;
    }
    const std::u16string question = compat::ui::loadString(rolodeck::ids::kDownloadFailed) + u"\n\n"
        + compat::ui::loadString(rolodeck::ids::kContinue);
    // A remembered Yes skips each failed contact without asking; the bound
    // above still ends a download that keeps failing.
    if (ShowMessageWithHint(question.c_str(), MB_YESNO | MB_ICONQUESTION, kHintContacts, 0, &g_nHintAnswer) == IDNO) {
        Cancel();
        return;
    }
    ++m_nSkipped;
    // The handle has not moved since the last good read, so the phone is asked again from the same
    // place.
    Send(CPbCmdBlk::kReadNext, m_hLastHandle);
}

void CDownloadContactsDlg::OnTimer(UINT_PTR id)
{
    if (id != kProgressTimer || !g_pCommunicationInfo)
        return;
    const COMMUNICATION_INFO_DATA progress = g_pCommunicationInfo->load();
    // -1 means the engine reports nothing. Once another value is seen the flag stays set for this
    // run, and HandleReply leaves the bars alone so that two sources do not pull them back and
    // forth.
    if (progress.nCurMemory != -1)
        m_bEngineProgress = true;
    if ((m_byPhoneBookCap & kCapSim) && progress.nCurMemory == 0) {
        m_barSim.SetRange32(0, progress.nItemTotal);
        m_barSim.SetPos(progress.nItemCount);
        m_busy.Advance();
    }
    if ((m_byPhoneBookCap & kCapPhone) && progress.nCurMemory == 1) {
        // Work on phone memory means the SIM part is over, so its bar is shown full whatever its
        // last count was.
        if (m_byPhoneBookCap & kCapSim) {
            m_barSim.SetRange32(0, 0xFFFF);
            m_barSim.SetPos(0xFFFF);
        }
        m_barPhone.SetRange32(0, progress.nItemTotal);
        m_barPhone.SetPos(progress.nItemCount);
        m_busy.Advance();
    }
}

void CDownloadContactsDlg::OnCancel()
{
    Cancel();
}

void CDownloadContactsDlg::Cancel()
{
    if (m_bCancelled)
        return;
    // Set before anything else, so that a second cancel returns at once and replies from here on
    // are dropped.
    m_bCancelled = true;
    if (CWnd* button = GetDlgItem(kCancelButton))
        button->EnableWindow(FALSE);
    // No reply window: the relay frees the close itself.
    Send(CPbCmdBlk::kCloseSession, 0, false);
    // The dialog ends without waiting for the close to be answered.
    Finish(IDCANCEL);
    if (g_pCommunicationInfo)
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& record) { record.bCancel = 1; });
}

// The timer is stopped here for every way out; after a successful download it has already been
// stopped, and the second call does nothing.
void CDownloadContactsDlg::Finish(int result)
{
    KillTimer(kProgressTimer);
    EndDialog(result);
}
