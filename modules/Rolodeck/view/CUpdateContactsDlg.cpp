/*
 * Drives the phone update by replies: OnInitDialog plans the changes and asks for a session, and
 * from then on each answer triggers the next request. The front of m_changes is the change in
 * flight. It stays there until HandleReply has recorded the outcome, then TakeFirstChange drops it
 * and SendNextChange sends the new front, or closes the session when none is left. The answer to
 * the close ends the dialog with IDOK, while a failed answer ends it with IDCANCEL. The handle
 * sets filled on the way are what RemoveDeletedContacts works from afterwards.
 */
#include "modules/Rolodeck/view/CUpdateContactsDlg.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "modules/Rolodeck/RolodeckMessages.h"
#include "modules/Rolodeck/store/ContactStore.h"
#include "rolodeck_ids.h"

using namespace rolodeck;

BEGIN_MESSAGE_MAP(CUpdateContactsDlg, CDialog)
ON_MESSAGE(WM_PBOOK_REPLY, &CUpdateContactsDlg::OnPbookReply)
ON_BN_CLICKED(rolodeck::ids::kStopButton, &CUpdateContactsDlg::OnStop)
END_MESSAGE_MAP()

CUpdateContactsDlg::CUpdateContactsDlg(ContactList* working, ContactList* phone, CWnd* parent)
    : CDialog(IDD, parent)
    , m_pWorking(working)
    , m_pPhone(phone)
{ }

// Replies still queued when the window goes are freed with it (owned posts).
CUpdateContactsDlg::~CUpdateContactsDlg() = default;

void CUpdateContactsDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, rolodeck::ids::kUpdateBar, m_barUpdate);
    DDX_Control(pDX, rolodeck::ids::kDeleteBar, m_barDelete);
}

// With nothing to write or delete the dialog ends with IDCANCEL before a session is asked for, so
// that result does not always mean a failure.
BOOL CUpdateContactsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_busy.Attach(*this);
    m_counts = BuildChangeList(*m_pWorking, *m_pPhone, m_changes, m_bPhoneListComplete);
    // Noted now because m_changes is used up as the answers arrive, while RemoveDeletedContacts
    // must still tell an unconfirmed delete from one that was never needed.
    for (const auto& change : m_changes) {
        if (change.GetKind() == CContactChange::CHANGE_DELETE)
            m_deletePlanned.insert(change.GetContact().GetHandle());
    }
    // SendNextChange looks here before it lets a contact without a photo go out with its photo bit
    // set.
    for (const auto& contact : *m_pPhone) {
        if (contact.FindContactIndex(kPhotoField) >= 0)
            m_phonePhotos.insert(contact.GetHandle());
    }
    // Adds and modifies share one bar: 3 adds, 2 modifies and 4 deletes give ranges of 0 to 5 and
    // 0 to 4.
    const int writes = m_counts.adds + m_counts.modifies;
    if (writes + m_counts.deletes == 0) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    m_barUpdate.SetRange(0, static_cast<short>(writes & 0xFFFF));
    m_barDelete.SetRange(0, static_cast<short>(m_counts.deletes & 0xFFFF));
    m_barUpdate.EnableWindow(writes != 0);
    GetDlgItem(rolodeck::ids::kUpdateLabel)->EnableWindow(writes != 0);
    m_barDelete.EnableWindow(m_counts.deletes != 0);
    GetDlgItem(rolodeck::ids::kDeleteLabel)->EnableWindow(m_counts.deletes != 0);
    // An open the full queue refused comes back failed and ends the dialog as
    // any failed open does; without a queue nothing comes back.
    if (!Send(CPbCmdBlk::kOpenSession) && !g_pQueue)
        EndDialog(IDCANCEL);
    return TRUE;
}

// The contact is copied into the record, so the caller's object may go as soon as this returns.
// Without a reply the window handle stays null, and no answer comes to this dialog. The record is
// not touched again once SendPbRequest has it.
bool CUpdateContactsDlg::Send(int command, const CPersonalInfo* contact, bool withReply)
{
    auto* record = new CPbCmdBlk;
    record->m_nCmd = command;
    if (contact)
        record->m_PInfo = *contact;
    record->m_hReplyWnd = withReply ? m_hWnd : nullptr;
    record->m_nReplyMsg = WM_PBOOK_REPLY;
    return SendPbRequest(record);
}

// Sends the front change but leaves it in the list for HandleReply. The bars advance on sending,
// not on the answer, so a bar is already full while its last request is still in flight.
void CUpdateContactsDlg::SendNextChange()
{
    if (m_changes.empty()) {
        Send(CPbCmdBlk::kCloseSession);
        return;
    }
    const auto& change = m_changes.front();
    switch (change.GetKind()) {
    case CContactChange::CHANGE_ADD:
    case CContactChange::CHANGE_MODIFY: {
        // The store's name fix is the PC's own: the phone gets the contact
        // as the user and the phone made it.
        CPersonalInfo sent = ContactStore::WithoutNameFix(change.GetContact());
        // Without a photo the bit asks the phone to remove its picture: only
        // for one the PC had. Every edit sets it, and a picture the download
        // could not keep (too large to send, or not copied) is still there.
        if (change.GetKind() == CContactChange::CHANGE_MODIFY
            && (sent.GetFlag() & kFlagChangedPhoto) == kFlagChangedPhoto && sent.FindContactIndex(kPhotoField) < 0
            && !m_phonePhotos.contains(sent.GetHandle()))
            sent.SetFlag(sent.GetFlag() & ~kFlagPhoto);
        Send(change.GetKind() == CContactChange::CHANGE_ADD ? CPbCmdBlk::kAdd : CPbCmdBlk::kModify, &sent);
        m_barUpdate.OffsetPos(1);
        break;
    }
    case CContactChange::CHANGE_DELETE:
        Send(CPbCmdBlk::kDelete, &change.GetContact());
        m_barDelete.OffsetPos(1);
        break;
    // A change of any other kind ends the update through the normal close, and the changes behind
    // it are not sent.
    default:
        Send(CPbCmdBlk::kCloseSession);
        break;
    }
}

// The posted record is adopted here and freed on return, so HandleReply must copy whatever it
// wants to keep. A null record is ignored.
LRESULT CUpdateContactsDlg::OnPbookReply(WPARAM, LPARAM lParam)
{
    const auto reply = compat::adoptPosted<CPbCmdBlk>(lParam);
    if (reply)
        HandleReply(*reply);
    return 0;
}

// This is where Stop takes effect: the change in flight is finished and recorded, and the rest are
// dropped. With five changes and Stop pressed during the second, the second is still noted, three
// are discarded and SendNextChange closes the session.
void CUpdateContactsDlg::TakeFirstChange()
{
    if (m_bStopped)
        m_changes.clear();
    else if (!m_changes.empty())
        m_changes.pop_front();
}

void CUpdateContactsDlg::HandleReply(CPbCmdBlk& reply)
{
    m_busy.Advance();
    // A failure is reported first and ends the dialog whatever the command was; the changes still
    // in the list are not tried.
    if (!reply.m_nResult) {
        ShowUpdateError(reply);
        FailAndClose(reply.m_nCmd);
        return;
    }
    switch (reply.m_nCmd) {
    case CPbCmdBlk::kOpenSession:
        m_bSessionOpen = true;
        SendNextChange();
        break;
    case CPbCmdBlk::kAdd:
    case CPbCmdBlk::kModify:
        // The handle is taken from the answer, not from the contact that was sent, so WasWritten
        // must be asked with the phone's handle.
        m_listResults.push_back(reply.m_PInfo);
        m_written.insert(reply.m_PInfo.GetHandle());
        if (!m_changes.empty())
            m_changes.front().SetHandle(reply.m_PInfo.GetHandle());
        TakeFirstChange();
        SendNextChange();
        break;
    case CPbCmdBlk::kDelete:
        // The deleted handle comes from the front change, so it must be read before
        // TakeFirstChange removes it.
        if (!m_changes.empty())
            m_deleted.insert(m_changes.front().GetContact().GetHandle());
        TakeFirstChange();
        SendNextChange();
        break;
    case CPbCmdBlk::kCloseSession:
        m_bSessionOpen = false;
        // A stopped update ends here too, with IDOK; only m_bStopped tells it from a complete one.
        EndDialog(IDOK);
        break;
    default:
        break;
    }
}

// After a failed open there is no session to close, and a failed close is not repeated.
void CUpdateContactsDlg::FailAndClose(int failedCommand)
{
    if (failedCommand != CPbCmdBlk::kOpenSession && failedCommand != CPbCmdBlk::kCloseSession)
        CloseUnanswered();
    EndDialog(IDCANCEL);
}

// Clearing the flag makes a second call harmless. No reply is asked for because the callers end
// the dialog right afterwards.
void CUpdateContactsDlg::CloseUnanswered()
{
    if (m_bSessionOpen)
        Send(CPbCmdBlk::kCloseSession, nullptr, false);
    m_bSessionOpen = false;
}

void CUpdateContactsDlg::OnCancel()
{
    // Esc while writing: the answer in flight is dropped, the session closed.
    CloseUnanswered();
    CDialog::OnCancel();
}

// A failed close shows no message, although FailAndClose still ends the dialog with IDCANCEL.
void CUpdateContactsDlg::ShowUpdateError(const CPbCmdBlk& reply)
{
    switch (reply.m_nCmd) {
    case CPbCmdBlk::kOpenSession:
    case CPbCmdBlk::kDelete:
        ShowModuleMessage(compat::ui::loadString(rolodeck::ids::kUpdateFailed), MB_OK, rolodeck::ids::kUpdateFailed);
        break;
    case CPbCmdBlk::kAdd:
    case CPbCmdBlk::kModify: {
        const CPersonalInfo& contact = reply.m_PInfo;
        std::u16string text = FormatMessageText(
            compat::ui::loadString(rolodeck::ids::kWriteFailed), {contact.GetDisplayName(), contact.GetMobilePhone()});
        if (reply.m_nLastError == CPbCmdBlk::kStoreFull)
            text += u"\n\n" + compat::ui::loadString(rolodeck::ids::kPhoneFull);
        ShowModuleMessage(text, MB_OK, rolodeck::ids::kWriteFailed);
        break;
    }
    default:
        break;
    }
}

// Only sets the flag; the request in flight is not interrupted, and TakeFirstChange acts on it at
// the next successful answer.
void CUpdateContactsDlg::OnStop()
{
    m_bStopped = true;
    if (CWnd* button = GetDlgItem(rolodeck::ids::kStopButton))
        button->EnableWindow(FALSE);
}

// Call it after OnInitDialog has filled m_deletePlanned; with that set empty, every contact
// flagged as deleted would go. Say 7, 8 and 9 are flagged, deletes were planned for 7 and 8, and
// only 7 was confirmed: 7 and 9 are removed, 8 stays. The flag is compared as a whole, so a
// contact with further bits set is kept.
void CUpdateContactsDlg::RemoveDeletedContacts()
{
    m_pWorking->remove_if([this](const CPersonalInfo& contact) {
        if (contact.GetFlag() != kFlagDeleted)
            return false;
        const DWORD handle = contact.GetHandle();
        return !m_deletePlanned.contains(handle) || m_deleted.contains(handle);
    });
    m_pPhone->remove_if([this](const CPersonalInfo& contact) { return m_deleted.contains(contact.GetHandle()); });
}
