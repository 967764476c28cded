/*
 * Downloads both sides of the calendar sync: first the phone's calendars, then the PC's events.
 * The phone part is a chain of messages in which the handling of a reply sends the next request:
 * accounts, calendars, then begin, reads and end for each calendar in turn. When the last calendar
 * has ended, FinishOutlook reads the PC store and closes the dialog with IDOK. The results go into
 * lists attached from outside, several of which are checked for null before use. m_bStop,
 * m_bCancel and m_bEnded record a requested stop, a cancel under way and a closed dialog.
 */
#include "sync/Datemesh/dialogs/COLCalDownloadDlg.h"

#include "datemesh_ids.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/pim/calendar/CPimMaster.h"
#include "compat/pim/calendar/CPimProvider.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "compat/win/TextCodec.h"
#include "sync/Datemesh/CalCompare.h"
#include "sync/Datemesh/CalRequests.h"

#include <limits>

namespace ids = datemesh::ids;
using datemesh::CalRequest;

namespace {

constexpr UINT kCalendarModule = 4;
constexpr UINT kRetryCancelWarning = 53;
constexpr int kAnswerRetry = 4;
constexpr DWORD kEntryTypeTodo = 5;
constexpr DWORD kEntryTypeNote = 6;
constexpr int kHighImportance = 2;

// Replaces only the first %d; a pattern without one comes back unchanged, so a translated text
// that lacks the marker does no harm.
std::u16string formatNumber(const std::u16string& pattern, long number)
{
    const std::u16string digits = compat::utf8ToUtf16(std::to_string(number));
    std::u16string out = pattern;
    const auto at = out.find(u"%d");
    if (at != std::u16string::npos)
        out.replace(at, 2, digits);
    return out;
}

// Reads the index-th 32-bit word, least significant byte first, on a machine of either byte order:
// bytes 34 12 00 00 (hex) give 0x1234. The index must be 0 to 3 to stay within the 16 bytes.
std::uint32_t statusWord(const std::array<std::uint8_t, 16>& words, int index)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | words[std::size_t(index * 4 + i)];
    return value;
}

} // namespace

BEGIN_MESSAGE_MAP(COLCalDownloadDlg, CDialog)
ON_MESSAGE(relay::WM_CAL_REPLY, &COLCalDownloadDlg::OnCalReply)
ON_MESSAGE(datemesh::WM_SYNC_PROGRESS, &COLCalDownloadDlg::OnSyncProgress)
END_MESSAGE_MAP()

COLCalDownloadDlg::COLCalDownloadDlg(const datemesh::CalRun& run, CWnd* parent)
    : CDialog(IDD, parent)
    , m_run(run)
{ }

// Replies still queued when the window goes are freed with it (owned posts).
COLCalDownloadDlg::~COLCalDownloadDlg() = default;

void COLCalDownloadDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, ids::kHandsetBar, m_barHandset);
    DDX_Control(pDX, ids::kOutlookBar, m_barOutlook);
}

BOOL COLCalDownloadDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_pEvents)
        m_pEvents->clear();
    CWnd* owner = GetParent();
    // With a minimised owner the dialog is moved off the screen, unless the progress flags ask for
    // it to stay visible.
    if (owner && owner->widget() && owner->widget()->isMinimized() && m_run.settings.progressFlags == 0)
        MoveWindow(-2000, -2000, 100, 100);
    m_bCancel = false;
    m_barOutlook.SetRange32(0, 100);
    // This request starts the chain. If it cannot be queued no reply will come, so the dialog has
    // to close here.
    if (!Send(datemesh::kCalAccounts))
        Close(IDCANCEL);
    return TRUE;
}

// The reason for a refusal is dropped; callers get false and must close or cancel themselves,
// since without a queued request no reply would carry the dialog on.
bool COLCalDownloadDlg::Send(int command, DWORD handle, const char16_t* calendar)
{
    CalRequest request;
    request.command = command;
    request.handle = handle;
    request.calendar = calendar;
    request.sessionType = 0;
    return datemesh::SendCalRequest(request, m_hWnd, nullptr);
}

void COLCalDownloadDlg::Animate()
{
    const int frames[] = {ids::kFrame1, ids::kFrame2, ids::kFrame3};
    // One picture of three is shown, advancing once per reply, so the animation stands still while
    // the phone is silent.
    for (int i = 0; i < 3; ++i)
        if (CWnd* frame = GetDlgItem(frames[i]))
            frame->ShowWindow(i == m_nFrame % 3 ? SW_SHOW : SW_HIDE);
    ++m_nFrame;
}

LRESULT COLCalDownloadDlg::OnCalReply(WPARAM, LPARAM lParam)
{
    // The reply is adopted before the tests below, so one that arrives after the dialog has ended
    // is still freed.
    const auto reply = compat::adoptPosted<relay::CCalCmdBlk>(lParam);
    if (!reply || m_bEnded)
        return 0;
    Animate();
    // A stop asked for by message takes effect here, at the next reply. The end's own reply must
    // get through, because its handling closes a cancelled dialog.
    if (m_bStop && reply->m_nCmd != datemesh::kCalEnd) {
        OnCancel();
        return 0;
    }
    HandleReply(*reply);
    return 0;
}

void COLCalDownloadDlg::HandleReply(const relay::CCalCmdBlk& reply)
{
    switch (reply.m_nCmd) {
    case datemesh::kCalAccounts: {
        if (!reply.m_nResult) {
            Close(IDCANCEL);
            return;
        }
        if (reply.m_Accounts.IsEmpty()) {
            AfxMessageBox(
                datemesh::LoadText(ids::kDownloadFailed) + u"\n\n" + datemesh::LoadText(ids::kAddAccount), MB_OK);
            Close(IDCANCEL);
            return;
        }
        POSITION pos = reply.m_Accounts.GetHeadPosition();
        while (pos) {
            const auto* account = static_cast<const Pim::CAccount*>(reply.m_Accounts.GetNext(pos));
            // Copied, because the reply and what it holds are gone once OnCalReply returns.
            if (account && m_pAccounts)
                m_pAccounts->push_back(*account);
        }
        if (!Send(datemesh::kCalCalendars))
            Close(IDCANCEL);
        return;
    }
    case datemesh::kCalCalendars: {
        if (!reply.m_nResult) {
            Close(IDCANCEL);
            return;
        }
        std::vector<Calendar::CCalendar> own;
        auto& calendars = m_pCalendars ? *m_pCalendars : own;
        // Reading starts at the first calendar added by this reply; entries already in the list
        // are passed over.
        const std::size_t first = calendars.size();
        POSITION pos = reply.m_Calendars.GetHeadPosition();
        while (pos) {
            const auto* calendar = static_cast<const Calendar::CCalendar*>(reply.m_Calendars.GetNext(pos));
            if (calendar)
                calendars.push_back(*calendar);
        }
        m_nextCalendar = first;
        // Accounts without a calendar: nothing to read on the phone, so
        // the run goes on to the PC side with an empty event list.
        if (m_nextCalendar >= calendars.size()) {
            FinishOutlook();
            return;
        }
        BeginCalSession();
        return;
    }
    case datemesh::kCalBegin:
        if (!reply.m_nResult) {
            ShowMessageWithHint(
                formatNumber(datemesh::LoadText(ids::kItemFailed), 1).c_str(), 0, kCalendarModule, 0, m_run.hintAnswer);
            OnCancel();
            return;
        }
        // The status block holds three words in a row: bytes 0 to 3, 4 to 7 and 8 to 11.
        m_capacity = statusWord(reply.m_CalSt, 0);
        m_free = statusWord(reply.m_CalSt, 1);
        m_total = statusWord(reply.m_CalSt, 2);
        // The count starts again for each calendar, and with it the bar and the posted percentage.
        m_count = 0;
        m_barHandset.SetRange32(0, int(m_total & 0xFFFF));
        m_barHandset.SetPos(0);
        if (!Send(datemesh::kCalReadFirst))
            OnCancel();
        return;
    case datemesh::kCalReadFirst:
    case datemesh::kCalReadNext:
        if (reply.m_nResult) {
            const CCalendarInfo& event = reply.m_Cal;
            // Remembered before the usability test, so that an event which is skipped still moves
            // the reading forward.
            m_hLast = event.GetHandle();
            // An event needs a valid start date to be kept, except for the to-do and note types,
            // which are kept without one.
            const bool usable = !event.IsEmpty()
                && (event.m_Start.IsValid() || event.m_dwState == kEntryTypeTodo || event.m_dwState == kEntryTypeNote);
            if (usable) {
                ++m_count;
                if (m_pCalendarOfEvent)
                    (*m_pCalendarOfEvent)[event.GetHandle()] = m_currentCalendar;
                if (m_pEvents)
                    datemesh::InsertEventByDate(*m_pEvents, event);
            }
            m_barHandset.SetPos(int(m_count));
            // The phone side fills the first half of the progress. The added 1 prevents a division
            // by zero for an empty calendar and keeps the value just under 50: 99 of 99 gives 4950
            // / 100 = 49. The 64-bit product cannot overflow.
            const auto percent = unsigned(std::uint64_t(m_count) * 50 / (std::uint64_t(m_total) + 1));
            m_run.Post(datemesh::kStageDownload, percent, m_hWnd);
            if (!Send(datemesh::kCalReadNext, m_hLast))
                OnCancel();
        } else if (reply.m_nLastError == datemesh::kCalEndOfList) {
            // The end of the list arrives as a failed reply with its own code and is the normal
            // way out of the read loop. The session is ended before another calendar is begun.
            m_barHandset.SetPos(int(m_total & 0xFFFF));
            if (!Send(datemesh::kCalEnd))
                Close(IDCANCEL);
        } else {
            ReadFailed(int(reply.m_hHandle));
        }
        return;
    case datemesh::kCalEnd: {
        // A cancelled run ends here, whichever calendars are left; otherwise the next calendar is
        // begun or, after the last, the PC side is read.
        if (m_bCancel) {
            Close(IDCANCEL);
            return;
        }
        if (m_pCalendars && m_nextCalendar < m_pCalendars->size()) {
            BeginCalSession();
            return;
        }
        FinishOutlook();
        return;
    }
    default:
        return;
    }
}

// Retry sends the read with m_hLast, which a failed reply leaves unchanged, so reading resumes
// from the last record that arrived. Any other answer cancels the run.
void COLCalDownloadDlg::ReadFailed(int item)
{
    const std::u16string text = formatNumber(datemesh::LoadText(ids::kItemFailed), item);
    if (ShowMessageWithHint(text.c_str(), kRetryCancelWarning, kCalendarModule, 0, m_run.hintAnswer) == kAnswerRetry) {
        if (!Send(datemesh::kCalReadNext, m_hLast))
            OnCancel();
        return;
    }
    OnCancel();
}

void COLCalDownloadDlg::BeginCalSession()
{
    if (!m_pCalendars || m_nextCalendar >= m_pCalendars->size())
        return;
    if (!g_pQueue) {
        if (m_run.settings.progressFlags != 0)
            AfxMessageBox(u"COLCalDownloadDlg::_BeginCalSession() - g_pQueue == NULL ?", MB_OK);
        Close(IDCANCEL);
        return;
    }
    // The index moves on before the session starts, so the end's reply can test directly whether
    // another calendar is left.
    const Calendar::CCalendar& calendar = (*m_pCalendars)[m_nextCalendar++];
    // Kept in a member because the replies that follow file each event under this handle.
    m_currentCalendar = static_cast<const char16_t*>(calendar.GetHandle());
    if (!Send(datemesh::kCalBegin, 0, m_currentCalendar.c_str()))
        Close(IDCANCEL);
}

void COLCalDownloadDlg::FinishOutlook()
{
    // Without both a store and an item list the PC side is skipped, and the run still ends with
    // IDOK.
    if (m_pStore && m_pItems) {
        if (!m_pStore->Open(compat::pim::CPimProvider::kCalendar)) {
            AfxMessageBox(datemesh::LoadText(ids::kCannotOpenOutlook), MB_OK | MB_ICONEXCLAMATION);
            Close(IDCANCEL);
            return;
        }
        m_pItems->clear();
        const bool quick = m_run.quick();
        const bool read = m_pStore->GetEventList(*m_pItems, m_run.settings.hiPriority ? kHighImportance : 0,
            std::numeric_limits<int>::max(), [quick](const std::string& why) {
                // A quick sync carries on without asking; otherwise the user decides at each
                // reported problem whether to go on.
                if (quick)
                    return true;
                return AfxMessageBox(compat::utf8ToUtf16(why), MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
            });
        if (!read) {
            AfxMessageBox(datemesh::LoadText(ids::kCannotOpenOutlook), MB_OK | MB_ICONEXCLAMATION);
            // An opened store is closed on this path as well as after a successful read.
            m_pStore->Close();
            Close(IDCANCEL);
            return;
        }
        m_pStore->Close();
    }
    m_barOutlook.SetPos(100);
    m_run.Post(datemesh::kStageDownload, 100, m_hWnd);
    Close(IDOK);
}

// Only sets the flag; OnCalReply acts on it. The whole wParam is compared, so a cancel stage with
// a non-zero percentage in bits 8 to 15 does not match.
LRESULT COLCalDownloadDlg::OnSyncProgress(WPARAM wParam, LPARAM)
{
    if (wParam == datemesh::kStageCancelled)
        m_bStop = true;
    return 0;
}

void COLCalDownloadDlg::OnCancel()
{
    // A second cancel does nothing, so the end request is not sent twice on this path.
    if (m_bEnded || m_bCancel)
        return;
    m_bCancel = true;
    if (CWnd* button = GetDlgItem(IDCANCEL))
        button->EnableWindow(FALSE);
    // The end's reply closes the dialog; one that cannot leave closes it now.
    if (!Send(datemesh::kCalEnd))
        Close(IDCANCEL);
}

void COLCalDownloadDlg::Close(int result)
{
    // The first result stands; later calls are ignored, and EndDialog runs once.
    if (m_bEnded)
        return;
    m_bEnded = true;
    EndDialog(result);
}
