/*
 * Runs the writing of contact changes to the phone as a chain driven by replies. Once the window
 * is up, OnConfirm gets the plan from the confirmation dialog and opens a session, and from then
 * on a reply arriving in OnPbReply makes HandleReply send the next change. When the list is used
 * up the session is closed, and the reply to that close ends the dialog or, after a trial session
 * (type 2), starts the list again in the writing session (type 1). Stopping works through the
 * shared flags m_bCancelled and m_bEnded, which are tested before a reply or a change is acted on.
 */
#include "sync/Bookmesh/dialogs/CUpdatePBDlg.h"

#include "bookmesh_ids.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "modules/Rolodeck/store/PbRequests.h"
#include "modules/Rolodeck/view/BusyAnimation.h"
#include "sdk/CxString.h"

#include <algorithm>

namespace ids = bookmesh::ids;
using namespace bookmesh;

namespace {

// Posted to itself once the window stands: the confirmation runs from the
// message loop, not from inside the set-up.
constexpr UINT WM_PBUPDATE_CONFIRM = 0x806E;
constexpr DWORD kTrialSessionFirst = 0x10000000;
constexpr DWORD kStopDuringClose = 0x40000000;
// On the contact while StoreMapping reads its checksum, and reset to 0 before the contact goes
// back into the list.
constexpr DWORD kFlagStoring = 0x10;

std::u16string format(unsigned id, const char16_t* a, const char16_t* b)
{
    CxString text;
    text.Format(compat::ui::loadString(id).c_str(), a, b);
    return static_cast<const char16_t*>(text);
}

} // namespace

BEGIN_MESSAGE_MAP(CUpdatePBDlg, CDialog)
ON_MESSAGE(WM_PBOOK_REPLY, &CUpdatePBDlg::OnPbReply)
ON_MESSAGE(bookmesh::kSyncProgressMessage, &CUpdatePBDlg::OnSyncProgress)
ON_MESSAGE(WM_PBUPDATE_CONFIRM, &CUpdatePBDlg::OnConfirm)
ON_BN_CLICKED(bookmesh::ids::kStopButton, &CUpdatePBDlg::OnStop)
ON_WM_TIMER()
END_MESSAGE_MAP()

CUpdatePBDlg::CUpdatePBDlg(const SyncRun& run, ContactList& oldList, ContactList& newList, CWnd* parent)
    : CDialog(IDD, parent)
    , m_run(run)
    , m_old(oldList)
    , m_new(newList)
{ }

CUpdatePBDlg::~CUpdatePBDlg() = default;

void CUpdatePBDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, ids::kUpdatingBar, m_barUpdate);
    DDX_Control(pDX, ids::kDeletingBar, m_barDelete);
}

BOOL CUpdatePBDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // CloseSession and OnCancel may leave bCancel at 1, so it is cleared before a new run or the
    // last stop would still stand.
    if (g_pCommunicationInfo)
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& record) { record.bCancel = 0; });
    m_bEngineProgress = false;
    rolodeck::BusyAnimation::PaintBusyIcons(*this, {ids::kFrame1, ids::kFrame2, ids::kFrame3});
    PostMessage(WM_PBUPDATE_CONFIRM, 0, 0);
    return TRUE;
}

LRESULT CUpdatePBDlg::OnConfirm(WPARAM, LPARAM)
{
    // Kept as a member, not a local: m_next and Animate go on using its plan until the dialog
    // ends.
    m_confirm = std::make_unique<CPbConfirmDlg>(m_run, m_old, m_new, this);
    if (m_confirm->DoModal() != IDOK) {
        Finish(IDCANCEL);
        return 0;
    }
    const ChangePlan& plan = m_confirm->m_plan;
    // Changes that leave neither SIM nor handset contacts would empty the phone, for example 12
    // removed with newSim and newHandset both 0. This asks once more, with Cancel as the default
    // button.
    if (plan.added + plan.modified + plan.removed && plan.newSim == 0 && plan.newHandset == 0) {
        if (AfxMessageBox(compat::ui::loadString(ids::kEraseQuestion), MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2)
            != IDOK) {
            Finish(IDCANCEL);
            return 0;
        }
        m_bEraseMode = true;
    }
    m_next = m_confirm->m_plan.changes.begin();
    m_barUpdate.SetRange32(0, plan.added + plan.modified);
    m_barDelete.SetRange32(0, plan.removed);
    // The pairs are written one record at a time into the file as saved.
    m_tableLoaded = m_table.Load(m_run.mappingFile);
    m_bCancelled = false;
    // A trial session runs the whole list as type 2 first; the close reply then rewinds m_next and
    // opens type 1.
    if (m_run.capFlags & kTrialSessionFirst) {
        GetDlgItem(ids::kStopButton)->EnableWindow(FALSE);
        OpenSession(2);
    } else {
        OpenSession(1);
    }
    SetTimer(kProgressTimer, 300);
    return 0;
}

// Builds one request and hands it to the relay, which has the record from then on; nothing here
// frees it. The contact is copied in, so the caller's object may go out of scope at once.
bool CUpdatePBDlg::Queue(int command, const CPersonalInfo* contact, bool withReply)
{
    auto* record = new CPbCmdBlk;
    record->m_nCmd = command;
    record->m_nSessionType = m_nSessionType;
    if (contact)
        record->m_PInfo = *contact;
    // OnCancel asks for no reply, because the dialog is ending and could not take one.
    record->m_hReplyWnd = withReply ? m_hWnd : nullptr;
    record->m_nReplyMsg = WM_PBOOK_REPLY;
    if (command == CPbCmdBlk::kOpenSession && m_bEraseMode)
        for (int word : {0, 2, 4, 6})
            record->SetStatusWord(word, 0xFFFFFFFF);
    return rolodeck::SendPbRequest(record);
}

void CUpdatePBDlg::OpenSession(int type)
{
    // Set before Queue, which stamps the type on the record; HandleReply reads it again to tell a
    // trial from real writing.
    m_nSessionType = type;
    if (!Queue(CPbCmdBlk::kOpenSession))
        Finish(IDCANCEL);
}

void CUpdatePBDlg::CloseSession()
{
    if (!(m_run.capFlags & kStopDuringClose))
        if (CWnd* stop = GetDlgItem(ids::kStopButton))
            stop->EnableWindow(FALSE);
    Queue(CPbCmdBlk::kCloseSession);
    // The close request is queued first, and only then is the cancel flag raised in the shared
    // record.
    if (m_bCancelled && g_pCommunicationInfo)
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& record) { record.bCancel = 1; });
}

void CUpdatePBDlg::SendNextChange()
{
    // An empty plan comes here straight from the open reply, so its session is opened and closed
    // with nothing sent between.
    if (!m_confirm || m_next == m_confirm->m_plan.changes.end()) {
        CloseSession();
        return;
    }
    // Nothing more is sent after a stop; OnStop and OnSyncProgress queue the close themselves.
    if (m_bCancelRequest || m_bCancelled)
        return;
    // The iterator moves on before sending, so the reply finds m_next at the following change and
    // m_current at the contact it answers for.
    const PB_CHANGE change = *m_next++;
    m_current = change.node;
    // The account handle of an added contact goes into this copy alone; the list's own entry
    // changes when the reply comes back.
    CPersonalInfo copy(*change.node);
    if (change.kind == PB_CHANGE::kAdd)
        copy.SetAccountHandle(CxString(m_run.settings.account.c_str()));
    const int command = change.kind == PB_CHANGE::kAdd ? CPbCmdBlk::kAdd
        : change.kind == PB_CHANGE::kModify            ? CPbCmdBlk::kModify
                                                       : CPbCmdBlk::kDelete;
    if (!Queue(command, &copy))
        Finish(IDCANCEL);
}

void CUpdatePBDlg::Animate()
{
    const int frames[] = {ids::kFrame1, ids::kFrame2, ids::kFrame3};
    for (int i = 0; i < 3; ++i)
        if (CWnd* frame = GetDlgItem(frames[i]))
            frame->ShowWindow(i == m_nCounter % 3 ? SW_SHOW : SW_HIDE);
    ++m_nCounter;
    if (m_confirm) {
        const ChangePlan& plan = m_confirm->m_plan;
        // The extra 1 avoids a division by zero on an empty plan. With 3 added and 1 modified the
        // total is 5: the second step posts 40, and the sixth, at 120, is cut to 100.
        const int total = plan.removed + plan.modified + plan.added + 1;
        // The session's open and close replies and the timer's steps count
        // too: the share never reads more than the whole.
        m_run.Post(kStageUpdate, unsigned(std::min(m_nCounter * 100 / total, 100)), m_hWnd);
    }
}

LRESULT CUpdatePBDlg::OnPbReply(WPARAM, LPARAM lParam)
{
    // Ownership is taken before the tests, so a reply arriving after the end is still freed.
    auto reply = compat::adoptPosted<CPbCmdBlk>(lParam);
    if (!reply || m_bEnded)
        return 0;
    // The stop question's message box runs its own message loop, so replies can arrive while it is
    // open. They wait in the slots, since handling one would send the next change before the user
    // has answered.
    if (m_bStopQuestion) {
        for (auto& slot : m_parked)
            if (!slot) {
                slot = std::move(reply);
                return 0;
            }
        return 0; // more than the slots hold: dropped, as the phone never sent it
    }
    Animate();
    HandleReply(*reply);
    return 0;
}

void CUpdatePBDlg::Fail(const std::u16string& text)
{
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    OnCancel();
}

void CUpdatePBDlg::HandleReply(CPbCmdBlk& reply)
{
    const bool failed = reply.m_nResult == 0;
    const std::u16string full = reply.m_nLastError == CPbCmdBlk::kStoreFull
        ? u"\n\n" + compat::ui::loadString(ids::kHandsetFull)
        : std::u16string();
    switch (reply.m_nCmd) {
    case CPbCmdBlk::kOpenSession:
        if (failed && !m_bCancelled) {
            Fail(compat::ui::loadString(ids::kUpdateFailed));
            return;
        }
        // A value other than -1 means the engine reports its own progress. Replies then stop
        // moving the bars, which would otherwise be set from two different counts.
        if (g_pCommunicationInfo && g_pCommunicationInfo->load().nCurMemory != -1)
            m_bEngineProgress = true;
        SendNextChange();
        return;
    case CPbCmdBlk::kCloseSession:
        // Tested before failure, so a close that fails after a stop ends the dialog without an
        // error message.
        if (m_bCancelled) {
            Finish(IDCANCEL);
        } else if (failed) {
            int answer = 0;
            ShowMessageWithHint((compat::ui::loadString(ids::kUpdateFailed) + full).c_str(), MB_OK | MB_ICONEXCLAMATION,
                kHintContacts, 0, &answer);
            Finish(IDCANCEL);
        } else if (m_nSessionType == 2) {
            m_next = m_confirm->m_plan.changes.begin();
            OpenSession(1);
        } else {
            Finish(IDOK);
        }
        return;
    case CPbCmdBlk::kAdd:
    case CPbCmdBlk::kModify:
        if (failed && !m_bCancelled) {
            Fail(format(ids::kWriteFailed, m_current->GetDisplayName(), m_current->GetMobilePhone()) + full);
            return;
        }
        if (!failed) {
            // A trial updates the list entry but touches neither the mapping file nor the bars;
            // those belong to session type 1.
            if (m_nSessionType == 2) {
                *m_current = reply.m_PInfo;
            } else {
                reply.m_PInfo.SetFlag(kFlagStoring);
                // Must come before the copy into the list: StoreMapping blanks the contact's
                // Outlook handle, and the list entry takes it over blank.
                StoreMapping(reply.m_PInfo);
                reply.m_PInfo.SetFlag(0);
                *m_current = reply.m_PInfo;
                if (!m_bEngineProgress)
                    m_barUpdate.SetPos(++m_nUpdated);
            }
        }
        SendNextChange();
        return;
    case CPbCmdBlk::kDelete:
        if (failed && !m_bCancelled) {
            Fail(format(ids::kWriteFailed, m_current->GetDisplayName(), m_current->GetMobilePhone()));
            return;
        }
        if (!failed && m_nSessionType == 1 && !m_bEngineProgress)
            m_barDelete.SetPos(++m_nDeleted);
        SendNextChange();
        return;
    default:
        return;
    }
}

// Finds the pair by Outlook handle or, failing that, by phone handle, then saves the new phone
// handle and both checksums. If no pair is found the user is told and the run goes on.
void CUpdatePBDlg::StoreMapping(CPersonalInfo& contact)
{
    CPbMappingTable::Node node = nullptr;
    if (*contact.GetOutlookHandle())
        node = m_table.FindById(contact.GetOutlookHandle());
    if (!node)
        node = m_table.FindByHandle(static_cast<std::int32_t>(contact.GetHandle()));
    if (!node) {
        AfxMessageBox(compat::ui::loadString(ids::kMappingNotSaved), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    PB_LINK_RECORD record = *node;
    record.phoneHandle = static_cast<std::int32_t>(contact.GetHandle());
    // Blanked only after the lookup above has used it, and before the checksum is taken.
    contact.SetOutlookHandle(u"");
    record.phoneChecksum = contact.GetCheckSum();
    record.pcChecksum = contact.GetUserData();
    // Replacing may affect a second record, so the returned node is saved together with the first.
    const CPbMappingTable::Node dropped = m_table.Replace(node, record);
    const CPbMappingTable::Node written[] = {node, dropped};
    // A table that did not load is not written back; the short circuit skips SaveRecords and shows
    // the message.
    if (!m_tableLoaded || !m_table.SaveRecords(m_run.mappingFile, written))
        AfxMessageBox(compat::ui::loadString(ids::kMappingNotSaved), MB_OK | MB_ICONEXCLAMATION);
}

void CUpdatePBDlg::OnTimer(UINT_PTR id)
{
    if (id != kProgressTimer || !g_pCommunicationInfo)
        return;
    // One snapshot serves the whole tick, so totals and counts come from the same reading.
    const COMMUNICATION_INFO_DATA progress = g_pCommunicationInfo->load();
    if (progress.nCurMemory != -1)
        m_bEngineProgress = true;
    if ((m_run.capFlags & 0x01) && progress.nCurMemory == 1) {
        m_barDelete.SetRange32(0, progress.nDeleteTotal);
        m_barDelete.SetPos(progress.nDeleteCount);
        // Each call also advances the counter behind the posted percentage, so one such tick
        // counts as two steps.
        Animate();
        m_barUpdate.SetRange32(0, progress.nItemTotal);
        m_barUpdate.SetPos(progress.nItemCount);
        Animate();
    }
}

LRESULT CUpdatePBDlg::OnSyncProgress(WPARAM wParam, LPARAM)
{
    if (wParam != kStageCancelled || m_bEnded)
        return 0;
    // The dialog stays open here; the reply to the close sees m_bCancelled and finishes it.
    m_bCancelRequest = true;
    m_bCancelled = true;
    CloseSession();
    return 0;
}

void CUpdatePBDlg::OnStop()
{
    m_bStopQuestion = true;
    const int answer
        = AfxMessageBox(compat::ui::loadString(ids::kStopQuestion), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    m_bStopQuestion = false;
    if (answer == IDYES) {
        // Set before the parked replies are handled, so they neither report failures nor send
        // another change.
        m_bCancelled = true;
        if (CWnd* stop = GetDlgItem(ids::kStopButton))
            stop->EnableWindow(FALSE);
    }
    // Slots were filled from the front, so this is the order of arrival. m_bEnded is tested each
    // time because a handled reply can finish the dialog, as a parked close reply does after Yes.
    for (auto& slot : m_parked) {
        if (!slot || m_bEnded)
            continue;
        std::unique_ptr<CPbCmdBlk> parked = std::move(slot);
        Animate();
        HandleReply(*parked);
    }
    if (answer == IDYES && !m_bEnded)
        CloseSession();
}

void CUpdatePBDlg::OnCancel()
{
    if (m_bEnded)
        return;
    m_bCancelled = true;
    Queue(CPbCmdBlk::kCloseSession, nullptr, false);
    Finish(IDCANCEL);
    if (g_pCommunicationInfo)
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& record) { record.bCancel = 1; });
}

void CUpdatePBDlg::Finish(int result)
{
    // Set first, so later replies, cancel messages and a second OnCancel are ignored.
    m_bEnded = true;
    KillTimer(kProgressTimer);
    EndDialog(result);
}
