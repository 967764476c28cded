/*
 * Downloads the phone's calendar data as a chain of requests in which each reply, handled in
 * Handle, decides the next one. Accounts lead to calendars, and each calendar then gets a session
 * of begin, reads up to the end of the list, and end. After the last session FinishPcSide reads
 * the PC calendar in one blocking call. Results go straight into the caller's containers through
 * m_targets, so these must outlive the modal loop. Once a session may be open, giving up goes
 * through OnCancel, which ends the session first, while Close ends the dialog itself.
 */
#include "sync/Datemesh/view/COLCalDownloadDlg.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/pim/calendar/CPimMaster.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "datemesh_ids.h"
#include "sync/Datemesh/CalCompare.h"
#include "sync/Datemesh/CalSync.h"

#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace datemesh {

namespace {

// The answer the user asked the download's failure boxes to remember, for
// the life of the process.
int g_nDownloadHintAnswer = 0;

// Copies the word out because a raw buffer promises no alignment for a 32-bit read. Index 2 starts
// at offset 8. The index is not checked, and the callers use 0 to 2.
std::uint32_t statusWord(const CCalCmdBlk& reply, int index)
{
    std::uint32_t value = 0;
    std::memcpy(&value, reply.m_CalSt.data() + 4 * index, 4);
    return value;
}

// Replaces the first %d by hand, so a loaded text is never used as a format string. A text without
// %d comes back unchanged.
std::u16string readFailedText(long number)
{
    std::u16string text = compat::ui::loadString(datemesh::ids::kReadFailed);
    const auto at = text.find(u"%d");
    if (at != std::u16string::npos) {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%ld", number);
        text.replace(at, 2, std::u16string(digits, digits + std::strlen(digits)));
    }
    return text;
}

} // namespace

BEGIN_MESSAGE_MAP(COLCalDownloadDlg, CDialog)
ON_MESSAGE(relay::WM_CAL_REPLY, &COLCalDownloadDlg::OnCalReply)
ON_MESSAGE(WM_SYNC_PROGRESS, &COLCalDownloadDlg::OnSyncProgress)
END_MESSAGE_MAP()

COLCalDownloadDlg::COLCalDownloadDlg(const DownloadTargets& targets, CWnd* parent)
    : CDialog(datemesh::ids::kDownloadDialog, parent)
    , m_targets(targets)
{ }

void COLCalDownloadDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, datemesh::ids::kHandsetBar, m_handsetBar);
    DDX_Control(pDX, datemesh::ids::kOutlookBar, m_outlookBar);
}

BOOL COLCalDownloadDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_targets.activeWindow != nullptr)
        *m_targets.activeWindow = m_hWnd;
    // Only the events are emptied here, and the items just before the PC side is read. Accounts
    // and calendars are appended to, so the caller has to empty those lists before the run.
    if (m_targets.events != nullptr)
        m_targets.events->clear();
    // With a minimised owner, as in a quick sync, the dialog stays out of sight too, unless
    // progress flags ask for it.
    CWnd* owner = GetParent();
    if (owner != nullptr && owner->widget() != nullptr && owner->widget()->window()->isMinimized()
        && m_targets.progressFlags == 0)
        KeepOutOfSight();
    m_cancel = false;
    m_outlookBar.SetRange32(0, 100);
    CalRequest request;
    request.command = kCalAccounts;
    // Ended once the modal loop runs: nothing will answer.
    if (!Send(request))
        PostMessage(WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

// False means that no reply will come. Each caller must then close or cancel by itself, or the
// modal loop would wait for ever.
bool COLCalDownloadDlg::Send(const CalRequest& request)
{
    std::string why;
    if (SendCalRequest(request, m_hWnd, &why))
        return true;
    m_problem = why;
    return false;
}

// Only notes the stop, and the request under way is left to finish: Handle acts on the flag at the
// next reply. The whole word is compared, so a stop must carry no percentage.
LRESULT COLCalDownloadDlg::OnSyncProgress(WPARAM wParam, LPARAM)
{
    if (wParam == kStageCancelled)
        m_stop = true;
    return 0;
}

// The posted block is adopted before anything is tested, so a reply that comes after the modal
// loop has ended is taken over and dropped.
LRESULT COLCalDownloadDlg::OnCalReply(WPARAM, LPARAM lParam)
{
    const auto reply = compat::adoptPosted<CCalCmdBlk>(lParam);
    if (reply && isModal())
        Handle(*reply);
    return 0;
}

void COLCalDownloadDlg::Handle(CCalCmdBlk& reply)
{
    ++m_animation;
    // The counter is raised first, so the dots run 2, 3, 1 and round again.
    SetDlgItemText(datemesh::ids::kDownloadStep, std::u16string(static_cast<std::size_t>(m_animation % 3 + 1), u'.'));
    // After a stop any reply but the end's turns into a cancel. The end's reply has to pass,
    // because it is what closes a cancelled dialog.
    if (m_stop && reply.m_nCmd != kCalEnd) {
        OnCancel();
        return;
    }
    switch (reply.m_nCmd) {
    case kCalAccounts:
        // A result of 0 is a failure. No session has been begun at this point or at the calendars'
        // reply, so both close at once and send no end.
        if (reply.m_nResult == 0) {
            m_problem = "the phone's accounts could not be read";
            Close(IDCANCEL);
            return;
        }
        if (reply.m_Accounts.GetCount() == 0) {
            AfxMessageBox(compat::ui::loadString(datemesh::ids::kDownloadFailed) + u"\n\n"
                + compat::ui::loadString(datemesh::ids::kNoCalendarSync));
            m_problem = "the phone has no account";
            Close(IDCANCEL);
            return;
        }
        if (m_targets.accounts != nullptr) {
            // The entries are copied because the reply that holds them is gone once this message
            // has been handled.
            for (int i = 0; i < reply.m_Accounts.GetCount(); ++i)
                m_targets.accounts->AddTail(new Pim::CAccount(*reply.m_Accounts.GetItem(i)), 0, true);
        }
        {
            CalRequest request;
            request.command = kCalCalendars;
            if (!Send(request))
                Close(IDCANCEL);
        }
        return;
    case kCalCalendars:
        if (reply.m_nResult == 0) {
            m_problem = "the phone's calendars could not be read";
            Close(IDCANCEL);
            return;
        }
        if (m_targets.calendars != nullptr) {
            for (int i = 0; i < reply.m_Calendars.GetCount(); ++i)
                m_targets.calendars->AddTail(new Calendar::CCalendar(*reply.m_Calendars.GetItem(i)), 0, true);
        }
        m_nextCalendar = 0;
        BeginNextCalendar();
        return;
    case kCalBegin:
        if (reply.m_nResult == 0) {
            // The user's remembered answer may stand in for the box. OnCancel follows even though
            // the begin failed, so the phone still gets an end for this session.
            ShowMessageWithHint(readFailedText(1).c_str(), 0, kHintCalendar, 0, &g_nDownloadHintAnswer);
            m_problem = "the phone's calendar could not be opened";
            OnCancel();
            return;
        }
        m_capacity = statusWord(reply, 0);
        m_free = statusWord(reply, 1);
        m_total = statusWord(reply, 2);
        m_count = 0;
        m_handsetBar.SetRange(0, static_cast<short>(m_total & 0xFFFF));
        {
            CalRequest request;
            request.command = kCalReadFirst;
            if (!Send(request))
                OnCancel();
        }
        return;
    case kCalReadFirst:
    case kCalReadNext:
        if (reply.m_nResult != 0) {
            // Taken before the event is judged: the next read goes on from this handle, so an
            // unusable event must move it too or it would be read over and over.
            m_lastHandle = reply.m_Cal.GetHandle();
            // An event needs content and a valid start, but states 5 and 6 are let through without
            // a valid start.
            const bool usable = reply.m_Cal.IsEmpty() == 0
                && (reply.m_Cal.m_Start.IsValid() != 0 || reply.m_Cal.m_dwState == 5 || reply.m_Cal.m_dwState == 6);
            if (usable) {
                ++m_count;
                if (m_targets.calendarOf != nullptr)
                    (*m_targets.calendarOf)[m_lastHandle] = m_calendar;
                if (m_targets.events != nullptr)
                    InsertEventByDate(*m_targets.events, reply.m_Cal);
            } else if (m_targets.leftOut != nullptr) {
                // The compare is given these handles as well, since such an event exists on the
                // phone though it is missing from the list.
                m_targets.leftOut->insert(m_lastHandle);
            }
            m_handsetBar.SetPos(static_cast<int>(m_count));
            // The phone's count may be anything, 2^32 - 1 included.
            const std::uint64_t share = std::uint64_t(m_count) * 50 / (std::uint64_t(m_total) + 1);
            // Event 1 of 3 gives 1 * 50 / 4 = 12. The added 1 avoids a division by zero, the
            // 64-bit sum keeps the largest total from wrapping to 0, and the cap at 50 holds when
            // more events arrive than were announced.
            PostProgress(
                m_targets.notifyWindow, kStageDownload, static_cast<int>(std::min<std::uint64_t>(share, 50)), m_hWnd);
            CalRequest request;
            request.command = kCalReadNext;
            request.handle = m_lastHandle;
            if (!Send(request))
                OnCancel();
            return;
        }
        // The end of the list comes as a failed read with its own error code. It is the normal way
        // out of a calendar, and the reply to this end starts the next one.
        if (reply.m_nLastError == kCalEndOfList) {
            m_handsetBar.SetPos(static_cast<int>(m_total & 0xFFFF));
            CalRequest request;
            request.command = kCalEnd;
            if (!Send(request))
                Close(IDCANCEL);
            return;
        }
        {
            const std::u16string text = readFailedText(static_cast<long>(reply.m_hHandle));
            if (ShowMessageWithHint(text.c_str(), 53, kHintCalendar, 0, &g_nDownloadHintAnswer) == IDRETRY) {
                // After a failed next read m_lastHandle still names the last event that arrived,
                // so the same read is repeated and nothing is skipped or inserted twice.
                CalRequest request;
                request.command = kCalReadNext;
                request.handle = m_lastHandle;
                if (Send(request))
                    return;
            }
            m_problem = "an event could not be read";
            OnCancel();
        }
        return;
    case kCalEnd:
        // Tells the end sent by OnCancel from the one sent after a calendar's last event.
        if (m_cancel) {
            Close(IDCANCEL);
            return;
        }
        if (m_targets.calendars != nullptr && m_nextCalendar < m_targets.calendars->GetCount())
            BeginNextCalendar();
        else
            FinishPcSide();
        return;
    default:
        return;
    }
}

void COLCalDownloadDlg::BeginNextCalendar()
{
    // A phone with accounts but no calendar goes on to the PC side with an
    // empty list rather than waiting for a reply that never comes.
    if (m_targets.calendars == nullptr || m_nextCalendar >= m_targets.calendars->GetCount()) {
        FinishPcSide();
        return;
    }
    if (g_pQueue == nullptr) {
        if (m_targets.progressFlags != 0)
            AfxMessageBox(u"COLCalDownloadDlg::_BeginCalSession() - g_pQueue == NULL ?");
        m_problem = "no request queue to the phone";
        Close(IDCANCEL);
        return;
    }
    // The index moves on as the calendar is taken, so the check on the end's reply already looks
    // at the following one. The handle stays in m_calendar because the read replies file their
    // events under it.
    const Calendar::CCalendar* calendar = m_targets.calendars->GetItem(m_nextCalendar++);
    m_calendar = static_cast<const char16_t*>(calendar->GetHandle());
    CalRequest request;
    request.command = kCalBegin;
    request.sessionType = 0;
    request.calendar = m_calendar.c_str();
    if (!Send(request))
        Close(IDCANCEL);
}

// Runs on the UI thread and blocks it while the store is read. Without a store or an item list the
// reading is skipped and the download still ends with IDOK.
void COLCalDownloadDlg::FinishPcSide()
{
    if (m_targets.store != nullptr && m_targets.items != nullptr) {
        if (!m_targets.store->Open(compat::pim::CPimProvider::kCalendar)) {
            AfxMessageBox(compat::ui::loadString(datemesh::ids::kCannotOpen), MB_OK | MB_ICONWARNING);
            m_problem = "the PC calendar could not be opened";
            OnCancel();
            return;
        }
        m_targets.items->clear();
        // The callback puts a read problem to the user as a yes or no question. Whatever the
        // outcome, the store opened above is closed again before the dialog goes on.
        const bool read = m_targets.store->GetEventList(
            *m_targets.items, m_targets.hiPriority ? 2 : 0, 0x7FFFFFFF, [](const std::string&) {
                return AfxMessageBox(
                           compat::ui::loadString(datemesh::ids::kDownloadContinue), MB_YESNO | MB_ICONQUESTION)
                    == IDYES;
            });
        if (!read) {
            AfxMessageBox(compat::ui::loadString(datemesh::ids::kCannotOpen), MB_OK | MB_ICONWARNING);
            m_targets.store->Close();
            m_problem = "the PC calendar could not be read";
            OnCancel();
            return;
        }
        m_targets.store->Close();
    }
    m_outlookBar.SetPos(100);
    // The only place that reports 100, so the caller's window sees it only when the PC side is
    // through.
    PostProgress(m_targets.notifyWindow, kStageDownload, 100, m_hWnd);
    Close(IDOK);
}

// Does not close the dialog by itself: it sends the session's end and leaves the closing to that
// reply. The flag makes a second cancel do nothing, so only one end is sent from here.
void COLCalDownloadDlg::OnCancel()
{
    if (m_cancel)
        return;
    m_cancel = true;
    // The wait shows until the end's reply closes the dialog.
    m_wait.emplace();
    if (CWnd* button = GetDlgItem(IDCANCEL))
        button->EnableWindow(FALSE);
    CalRequest request;
    request.command = kCalEnd;
    // Closed when the end's reply comes; at once when it cannot be sent.
    if (!Send(request))
        Close(IDCANCEL);
}

// The one way out of the dialog. The caller's window handle is cleared before the dialog ends, so
// that no stop is sent to a window that is going away.
void COLCalDownloadDlg::Close(int result)
{
    m_wait.reset();
    if (m_targets.activeWindow != nullptr)
        *m_targets.activeWindow = nullptr;
    EndDialog(result);
}

} // namespace datemesh
