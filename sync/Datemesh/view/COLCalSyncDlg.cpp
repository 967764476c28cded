/*
 * Runs a whole calendar sync in two steps driven by the Next command: download and compare, then
 * apply the selected rows. The start timer issues the first Next; after that the user does, or the
 * dialog itself in a quick sync. During the update the modal progress dialog, this dialog and
 * CalApplier take turns: a step message applies the row at m_rowIndex, a phone request waits for
 * its reply, and the result moves the index on and is posted to the progress dialog. An index of
 * -1 means that no row is being worked on. m_cancelled gathers stops from all sides and decides
 * the final word to the caller's window.
 */
#include "sync/Datemesh/view/COLCalSyncDlg.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/trellis/CFlatHeaderCtrl.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "compat/win/TextCodec.h"
#include "datemesh_ids.h"
#include "sdk/CxRegSDK.h"
#include "sync/Datemesh/CalReport.h"
#include "sync/Datemesh/view/COLCalDownloadDlg.h"
#include "sync/Datemesh/view/COLCalUpdateDlg.h"
#include "sync/Datemesh/view/CalReportModel.h"

#include <QHeaderView>
#include <QTableView>

#include <filesystem>
#include <system_error>

namespace datemesh {

namespace {

// Puts the reason, converted from UTF-8, in place of the first %s. A text without %s is shown as
// it is and the reason is dropped.
std::u16string withReason(unsigned id, const std::string& why)
{
    std::u16string text = compat::ui::loadString(id);
    const auto at = text.find(u"%s");
    if (at != std::u16string::npos)
        text.replace(at, 2, compat::utf8ToUtf16(why));
    return text;
}

// Height kept free below the report for the buttons: a client area 400 high leaves 377 for the
// table.
constexpr int kButtonBand = 23;
constexpr UINT kReportPictures = 12013;
constexpr int kSortArrows = 12207;
// Where the report's column layout is kept between runs.
constexpr char16_t kReportLayoutKey[] = u"Software\\Veltrax\\Verdigo\\GUI";
constexpr char16_t kReportLayoutEntry[] = u"CalendarReportCtrl1";

} // namespace

BEGIN_MESSAGE_MAP(COLCalSyncDlg, CDialog)
ON_BN_CLICKED(datemesh::ids::kNext, &COLCalSyncDlg::OnNext)
ON_BN_CLICKED(datemesh::ids::kSelectAll, &COLCalSyncDlg::OnSelectAll)
ON_BN_CLICKED(datemesh::ids::kDeselectAll, &COLCalSyncDlg::OnDeselectAll)
ON_MESSAGE(WM_SYNC_PROGRESS, &COLCalSyncDlg::OnSyncProgress)
ON_MESSAGE(WM_CALSYNC_STEP, &COLCalSyncDlg::OnCalSyncStep)
ON_MESSAGE(relay::WM_CAL_REPLY, &COLCalSyncDlg::OnCalReply)
ON_WM_TIMER()
END_MESSAGE_MAP()

COLCalSyncDlg::COLCalSyncDlg(
    const CalSyncRun& run, const compat::pim::CivilTime& today, const compat::pim::CalZone& zone, bool replaceOnly)
    : CDialog(datemesh::ids::kSyncDialog, nullptr)
    , m_run(run)
    , m_today(today)
    , m_zone(zone)
    , m_replaceOnly(replaceOnly)
{ }

COLCalSyncDlg::~COLCalSyncDlg() = default;

INT_PTR COLCalSyncDlg::DoModal()
{
    const INT_PTR result = CDialog::DoModal();
    // The user's column layout outlives the run, as the contacts sync's does.
    const std::u16string layout = m_header != nullptr ? m_header->SaveLayout() : std::u16string();
    // An empty layout is not written, so a missing header or an empty result leaves the stored
    // layout as it was.
    if (!layout.empty())
        CxRegSDK(HKEY_CURRENT_USER, kReportLayoutKey)
            .WriteProfileStringW(u"Settings", kReportLayoutEntry, layout.c_str());
    // Any result other than IDOK counts as cancelled, and a stop noted during the run wins even
    // over IDOK. The caller's window therefore gets exactly one closing word from here, sent after
    // the modal loop has ended.
    if (result != IDOK)
        m_cancelled = true;
    PostProgress(m_run.notifyWindow, m_cancelled ? kStageCancelled : kStageDone, 0, nullptr);
    return result;
}

BOOL COLCalSyncDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_store = std::make_unique<compat::pim::CPimMaster>(
        std::make_unique<compat::pim::CPimProvider>(m_run.calendarFolder, m_zone), compat::pim::oleFromCivil(m_today));
    // The window is set before the download opens the store, so the PC side is read for the
    // configured span around today.
    const DateWindow window = GetSyncDateWindow(m_run.settings.beginInterval, m_run.settings.endInterval, m_today);
    m_store->SetDateWindow(window.begin, true, window.end, true);
    CAL_CAP_INFO cap{};
    const ME_CAPABILITY capability = g_cap;
    // The mask is set only when the phone reports this capability. Otherwise the store keeps the
    // one it was built with.
    if (capability.GetCalCapByType(3, &cap))
        m_store->SetRecurrenceMask(cap.dwFieldMask);
    PostProgress(m_run.notifyWindow, kStageReady, 0, m_hWnd);
    // Minimising matters beyond the looks: the download dialog checks whether its owner is
    // minimised and then stays out of sight too.
    if (m_run.settings.quickSync != 0)
        ShowWindow(SW_SHOWMINIMIZED);

    m_report = new QTableView(widget());
    // The report's pictures, keyed out on white.
    m_pictures.Create(kReportPictures, 16, 0, RGB(255, 255, 255));
    // The model works on m_rows itself, which the compare replaces and the update changes. It has
    // to be told through Reset or RowChanged each time.
    m_model = new CalReportModel(m_rows, m_replaceOnly, &m_pictures, m_report);
    m_model->SetPhoneDates(PhoneDatesShownFor(g_szTL_Model.str(), m_zone, m_today.year));
    m_report->setModel(m_model);
    m_report->setSortingEnabled(true);
    m_report->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_report->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_report->verticalHeader()->hide();
    m_report->verticalHeader()->setDefaultSectionSize(20);
    m_report->horizontalHeader()->setSortIndicatorShown(true);
    // The start columns hold the repeating picture beside the date: wide
    // enough for both in this font.
    static constexpr int kWidths[] = {40, 130, 120, 100, 100, 130, 120, 100, 150, 0};
    // The table above has ten widths, so a model with more columns needs more entries there.
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_report->setColumnWidth(c, kWidths[c]);
    m_header = std::make_unique<CFlatHeaderCtrl>();
    m_header->Attach(m_report->horizontalHeader());
    // Restored after the default widths are set, so that a layout the user has kept overrides
    // them.
    m_header->RestoreLayout(static_cast<const char16_t*>(
        CxRegSDK(HKEY_CURRENT_USER, kReportLayoutKey).GetProfileStringW(u"Settings", kReportLayoutEntry, u"")));
    m_header->SetHeaderProperty(CFlatHeaderCtrl::kSortPicture, kSortArrows);
    m_header->SetHeaderProperty(CFlatHeaderCtrl::kFlat, 1);
    QObject::connect(m_report, &QTableView::clicked, m_report,
        [this](const QModelIndex& index) { ClickCell(index.row(), index.column()); });
    if (CWnd* area = GetDlgItem(datemesh::ids::kReportArea)) {
        RECT r{};
        area->GetWindowRect(&r);
        RECT client{};
        GetClientRect(&client);
        m_report->setGeometry(0, 0, client.right, std::max(0, static_cast<int>(client.bottom) - kButtonBand));
    }
    m_report->show();
    const std::u16string title = compat::ui::loadString(datemesh::ids::kTitle);
    if (!title.empty())
        SetWindowText(title);
    // The first step opens a modal dialog of its own, so it is started from the message loop once
    // this window is up, not from within the initialisation.
    SetTimer(kStartTimer, 200);
    return TRUE;
}

void COLCalSyncDlg::resizeEvent(QResizeEvent* event)
{
    // A resize can come before OnInitDialog has made the report, hence the null test below.
    CDialog::resizeEvent(event);
    if (m_report != nullptr) {
        RECT client{};
        GetClientRect(&client);
        m_report->setGeometry(0, 0, client.right, std::max(0, static_cast<int>(client.bottom) - kButtonBand));
    }
}

void COLCalSyncDlg::OnTimer(UINT_PTR id)
{
    if (id != kStartTimer)
        return;
    // The timer repeats until it is killed, and a second Next would start another step. Posting
    // the command takes the same way as the button.
    KillTimer(kStartTimer);
    PostMessage(WM_COMMAND, datemesh::ids::kNext, 0);
}

// The time selects the message: 2 before the download, 3 after the compare, 0 before the update
// and 1 after it. An empty text shows no box.
void COLCalSyncDlg::ShowRemind(int time)
{
    const std::u16string text = GetRemindMessage(2, time, 0);
    if (!text.empty())
        AfxMessageBox(text);
}

// The step moves on only after a download that succeeded, so in a normal run a failed download can
// be tried again with Next. The update step ends the dialog either way. A quick sync posts its own
// Next after a success and cancels after a failure.
void COLCalSyncDlg::OnNext()
{
    // Catches a stop that came between two steps of a quick sync, before the next step begins.
    if (m_cancelled && m_run.settings.quickSync != 0) {
        OnCancel();
        return;
    }
    bool done = false;
    switch (m_step) {
    case 0:
        done = DownloadStep();
        break;
    case 1: {
        // Sorting has to come before UpdateStep, which walks the rows by their index.
        if (m_replaceOnly)
            m_model->sort(kColHandle, Qt::DescendingOrder);
        done = UpdateStep();
        RECT r{};
        GetWindowRect(&r);
        // Shrinks the dialog to one pixel at its centre before the closing box: a window from 100,
        // 100 to 500, 400 goes to 300, 250.
        MoveWindow((r.left + r.right) / 2, (r.top + r.bottom) / 2, 1, 1);
        if (m_run.settings.quickSync == 0 && !m_cancelled)
            AfxMessageBox(compat::ui::loadString(done ? datemesh::ids::kSynchronized : datemesh::ids::kInterrupted),
                done ? MB_OK | MB_ICONINFORMATION : MB_OK | MB_ICONWARNING);
        if (done)
            EndDialog(IDOK);
        else
            OnCancel();
        return;
    }
    default:
        EndDialog(IDOK);
        return;
    }
    if (done) {
        // A normal run stops here, so the user can look through the rows and change them before
        // pressing Next again.
        ++m_step;
        if (m_run.settings.quickSync != 0)
            PostMessage(WM_COMMAND, datemesh::ids::kNext, 0);
    } else if (m_run.settings.quickSync != 0) {
        OnCancel();
    }
}

bool COLCalSyncDlg::DownloadStep()
{
    ShowRemind(2);
    if (m_table.Load(m_run.mappingPath) == 0) {
        // Without the pairs of the last runs every event would look new on
        // both sides and be written to the other again; a missing file is a
        // first run.
        std::error_code error;
        // The link itself is looked at, not its target, so a dangling link counts as present and
        // stops the run. An error other than a missing file does not give not_found either and
        // stops it too.
        if (std::filesystem::symlink_status(m_run.mappingPath, error).type() != std::filesystem::file_type::not_found) {
            AfxMessageBox(
                withReason(datemesh::ids::kMappingNotRead, m_run.mappingPath.string()), MB_OK | MB_ICONWARNING);
            return false;
        }
    }
    PostProgress(m_run.notifyWindow, kStageDownload, 0, nullptr);
    // The download appends to the accounts and calendars, and a repeated step would otherwise list
    // them twice. The events and items are emptied by the download dialog.
    m_accounts.RemoveAll();
    m_calendars.RemoveAll();
    m_calendarOf.clear();
    m_leftOutEvents.clear();
    DownloadTargets targets;
    targets.events = &m_events;
    targets.store = m_store.get();
    targets.items = &m_items;
    targets.accounts = &m_accounts;
    targets.calendars = &m_calendars;
    targets.calendarOf = &m_calendarOf;
    targets.leftOut = &m_leftOutEvents;
    targets.notifyWindow = m_run.notifyWindow;
    targets.progressFlags = m_run.settings.progressFlags;
    targets.hiPriority = m_run.settings.hiPriority != 0;
    // The download dialog writes its window here while it runs, and OnSyncProgress passes a stop
    // on to it.
    targets.activeWindow = &m_download;
    COLCalDownloadDlg download(targets, this);
    const INT_PTR result = download.DoModal();
    // Cleared here as well, in case the dialog ended by a way that left the handle set.
    m_download = nullptr;
    if (result != IDOK)
        return false;
    Compare();
    ShowRemind(3);
    return true;
}

void COLCalSyncDlg::Compare()
{
    CompareSettings settings;
    settings.conflictOption = m_run.settings.conflictOption;
    settings.beginInterval = m_run.settings.beginInterval;
    settings.endInterval = m_run.settings.endInterval;
    settings.hiPriority = m_run.settings.hiPriority != 0;
    CalComparer comparer(settings, m_today, m_zone, m_store.get(), &m_calendars, &m_accounts);
    // Replacing everything works without the left-out handles. The ordinary compare needs them to
    // know of phone events that were read but not listed.
    m_rows = m_replaceOnly ? comparer.FillReplaceAll(m_events, m_items, m_table)
                           : comparer.CompareEvents(m_events, m_items, m_table, &m_leftOutEvents);
    m_selectedCount = comparer.SelectedCount();
    RefreshReport();
}

// One row redrawn after it was applied; the whole report only when a row
// went (a deletion), so the loop stays linear in the rows.
void COLCalSyncDlg::ShowAppliedRow(int row, std::size_t rowsBefore)
{
    // A changed row count means that a row was removed and the indexes after it have moved, so
    // redrawing a single row would not do.
    if (m_rows.size() != rowsBefore || m_model == nullptr)
        RefreshReport();
    else if (row >= 0 && row < static_cast<int>(m_rows.size()))
        m_model->RowChanged(row);
}

void COLCalSyncDlg::RefreshReport()
{
    if (m_model != nullptr)
        m_model->Reset();
    if (m_report != nullptr && !m_rows.empty())
        m_report->scrollToTop();
}

// Sets up everything the update loop needs, runs the loop inside the progress dialog and closes
// down again. The capacity check comes before the store and the journal are opened, so a refusal
// there leaves nothing to close. After that each way out closes the store.
bool COLCalSyncDlg::UpdateStep()
{
    PostProgress(m_run.notifyWindow, kStageUpdate, 0, nullptr);
    ApplyPrompts prompts;
    prompts.askOkCancel
        = [](const std::u16string& text) { return AfxMessageBox(text, MB_OKCANCEL | MB_ICONQUESTION) == IDOK; };
    // The flag belongs to the dialog, so warnings from the applier and from this method count
    // together and the user sees one at most.
    prompts.mappingNotSaved = [this](const std::string& why) {
        if (!m_mappingWarned) {
            m_mappingWarned = true;
            AfxMessageBox(withReason(datemesh::ids::kMappingNotSaved, why), MB_OK | MB_ICONWARNING);
        }
    };
    m_applier = std::make_unique<CalApplier>(m_rows, *m_store, m_table, m_run.mappingPath, m_calendarOf, m_zone,
        ConvertOptions{m_run.settings.hiPriority != 0}, prompts);
    // The phone's first calendar serves as the default. With no calendar none is set.
    if (m_calendars.GetCount() > 0)
        m_applier->SetDefaultCalendar(static_cast<const char16_t*>(m_calendars.GetItem(0)->GetHandle()));
    CAL_CAP_INFO cap{};
    const ME_CAPABILITY capability = g_cap;
    const bool hasCap = capability.GetCalCapByType(3, &cap);
    // The capability block starts zeroed, so without a reported capability the limit passed is 0
    // and hasCap tells the applier that it means nothing.
    if (!m_applier->CheckPhoneCapacity(hasCap, static_cast<int>(cap.nMaxEntries), static_cast<int>(m_events.size())))
        return false;
    RefreshReport();
    ShowRemind(0);
    if (!m_store->Open(compat::pim::CPimProvider::kCalendar)) {
        AfxMessageBox(compat::ui::loadString(datemesh::ids::kCannotOpen), MB_OK | MB_ICONWARNING);
        return false;
    }
    std::string why;
    if (m_table.BeginJournal(m_run.mappingPath, &why) == 0) {
        // Rows applied now could not be paired: the next run would write
        // each of them to both sides again.
        prompts.mappingNotSaved(why);
        m_table.EndJournal();
        m_store->Close();
        return false;
    }
    // Reset before the progress dialog gets its address. Both dialogs share this flag and
    // m_cancelled for the length of the loop.
    m_replyPending = false;
    COLCalUpdateDlg updating(this, m_run.notifyWindow, m_run.settings.progressFlags, &m_cancelled, &m_replyPending);
    // The whole row loop runs in here: the steps and phone replies are handled by this dialog's
    // window while the progress dialog is modal.
    const INT_PTR result = updating.DoModal();
    m_updater = nullptr;
    // The journal is ended whatever the result was, since rows applied before a cancel have to
    // keep their pairs.
    if (m_table.EndJournal(&why) == 0)
        prompts.mappingNotSaved(why);
    m_store->Close();
    ShowRemind(1);
    // A mapping file that fell behind ended the loop early.
    return result == IDOK && !m_applier->MappingSaveFailed();
}

// Sends with the update's session type, where the download uses 0. A false return means that no
// reply will come, and the reason goes to the log, not to the user.
bool COLCalSyncDlg::SendUpdateRequest(const CalRequest& request)
{
    CalRequest r = request;
    r.sessionType = 2;
    // These commands carry a fixed handle in place of one from the request. A delete keeps the
    // handle it was given.
    if (r.command == kCalBegin || r.command == kCalEnd || r.command == kCalAdd || r.command == kCalModify)
        r.handle = 0xFFFFFFFF;
    std::string why;
    if (SendCalRequest(r, m_hWnd, &why))
        return true;
    commonry::logLine(u"Datemesh: " + compat::utf8ToUtf16(why));
    return false;
}

void COLCalSyncDlg::PostToUpdater(WPARAM step, LPARAM value)
{
    // The progress dialog may be gone by the time a late reply arrives. The message is then
    // dropped.
    if (m_updater != nullptr && IsWindow(m_updater))
        ::PostMessage(m_updater, WM_CALSYNC_STEP, step, value);
}

void COLCalSyncDlg::FailLoop()
{
    // A request that could not be queued ends the update as interrupted:
    // no reply will come to move the loop on.
    m_cancelled = true;
    // With the index at -1 OnCalReply ignores a late row reply, so it cannot start the loop again.
    m_rowIndex = -1;
    if (m_updater != nullptr && IsWindow(m_updater))
        ::PostMessage(m_updater, WM_COMMAND, IDCANCEL, 0);
}

// The person chose to stop after a failed row: the update session the loop
// began is ended as after the last row, and its reply finishes the loop.
void COLCalSyncDlg::EndLoopEarly()
{
    // Row replies are ignored from here on, while the end's reply still passes and finishes the
    // loop.
    m_rowIndex = -1;
    CalRequest end;
    end.command = kCalEnd;
    if (!SendUpdateRequest(end))
        FailLoop();
}

// Step 0 starts the loop and brings the progress dialog's window, step 1 applies the next selected
// row, and step 2 gives the loop up.
LRESULT COLCalSyncDlg::OnCalSyncStep(WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case 0: {
        m_rowIndex = 0;
        m_updater = reinterpret_cast<HWND>(lParam);
        CalRequest begin;
        begin.command = kCalBegin;
        if (!SendUpdateRequest(begin))
            FailLoop();
        break;
    }
    case 1: {
        if (m_rowIndex < 0 || m_applier == nullptr)
            break;
        // Unselected rows are passed over without a message: with rows 0 and 1 unselected and row
        // 2 selected, the index goes from 0 straight to 2.
        while (m_rowIndex < static_cast<int>(m_rows.size()) && !m_rows[static_cast<std::size_t>(m_rowIndex)].selected)
            ++m_rowIndex;
        // Past the last row the session is ended. The progress dialog hears of it only when the
        // end's reply comes back.
        if (m_rowIndex >= static_cast<int>(m_rows.size())) {
            m_rowIndex = -1;
            CalRequest end;
            end.command = kCalEnd;
            if (!SendUpdateRequest(end))
                FailLoop();
            break;
        }
        // Counted beforehand because applying a row can remove it, which ShowAppliedRow recognises
        // by the changed size.
        const std::size_t before = m_rows.size();
        const ApplyResult result = m_applier->ApplyRow(m_rowIndex);
        ShowAppliedRow(m_rowIndex, before);
        if (result.step == RowStep::Request) {
            // The request is pointed at the event held in the result, and both live until the send
            // has returned. The index is not moved on here, because the reply is matched to the
            // row through it.
            CalRequest request = result.request;
            request.event = &result.requestEvent;
            if (SendUpdateRequest(request))
                m_replyPending = true;
            else
                FailLoop();
            break;
        }
        if (result.step == RowStep::Stop) {
            EndLoopEarly();
            break;
        }
        // The applier names the next index instead of a plain step of one: when row 3 is removed,
        // the row after it becomes row 3. The next row waits for another step message, so others
        // are handled in between.
        m_rowIndex = result.nextIndex;
        PostToUpdater(1, 1);
        break;
    }
    case 2: {
        // Forgotten before the end is sent, so that the end's reply is not posted to a dialog that
        // has given up. For the same reason a failed send needs no handling here.
        m_updater = nullptr;
        m_rowIndex = -1;
        CalRequest end;
        end.command = kCalEnd;
        SendUpdateRequest(end);
        break;
    }
    default:
        break;
    }
    return 0;
}

LRESULT COLCalSyncDlg::OnCalReply(WPARAM, LPARAM lParam)
{
    const auto reply = compat::adoptPosted<CCalCmdBlk>(lParam);
    if (!reply)
        return 0;
    // Cleared before the index is tested, so a reply that comes after the loop was stopped still
    // counts as arrived.
    if (reply->m_nCmd == kCalAdd || reply->m_nCmd == kCalModify || reply->m_nCmd == kCalDelete)
        m_replyPending = false;
    const bool inside = m_rowIndex >= 0 && m_rowIndex < static_cast<int>(m_rows.size());
    // Row replies mean nothing without a current row. The begin and the end belong to the session
    // and pass, the end usually with the index already at -1.
    if (!inside && reply->m_nCmd != kCalBegin && reply->m_nCmd != kCalEnd)
        return 0;
    switch (reply->m_nCmd) {
    case kCalBegin: {
        // Counted from the rows themselves, so the progress dialog gets the number of rows the
        // loop will really visit.
        int selected = 0;
        for (const auto& row : m_rows)
            selected += row.selected ? 1 : 0;
        PostToUpdater(0, selected);
        break;
    }
    case kCalEnd:
        // A failed end marks the run as cancelled and says so. Step 3 is posted in either case, as
        // the progress dialog would otherwise go on waiting.
        if (reply->m_nResult == 0) {
            m_cancelled = true;
            AfxMessageBox(compat::ui::loadString(datemesh::ids::kUpdateInterrupted));
        }
        PostToUpdater(3, 0);
        break;
    case kCalAdd:
    case kCalModify:
    case kCalDelete: {
        const std::size_t before = m_rows.size();
        // Works on the row that sent the request, for m_rowIndex has not moved since. The applier
        // then decides whether to stop or which row comes next.
        const ApplyResult result = m_applier->OnReply(m_rowIndex, *reply);
        ShowAppliedRow(m_rowIndex, before);
        if (result.step == RowStep::Stop) {
            EndLoopEarly();
            break;
        }
        m_rowIndex = result.nextIndex;
        PostToUpdater(1, 1);
        break;
    }
    default:
        break;
    }
    return 0;
}

void COLCalSyncDlg::ClickCell(int row, int column)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    CAL_SYNC_ROW& r = m_rows[static_cast<std::size_t>(row)];
    const bool occurrence = r.item != nullptr && r.item->bOccurrence != 0;
    if (column == kColSync) {
        // A single occurrence of a series cannot be ticked for writing to the PC calendar. Taking
        // a tick away is never refused.
        if (!r.selected && r.action == SYNC_TO_OUTLOOK && occurrence) {
            AfxMessageBox(compat::ui::loadString(datemesh::ids::kUnableOne), MB_OK | MB_ICONWARNING);
        } else {
            r.selected = !r.selected;
            m_selectedCount += r.selected ? 1 : -1;
        }
    } else if (column == kColDirection && r.selected && !m_replaceOnly) {
        // A conflict becomes a write to the phone on the first click and turns round on the
        // second, unless the row is a single occurrence, which stays as it is with a warning.
        if (r.action == SYNC_TO_HANDSET) {
            if (occurrence)
                AfxMessageBox(compat::ui::loadString(datemesh::ids::kUnableOne), MB_OK | MB_ICONWARNING);
            else
                r.action = SYNC_TO_OUTLOOK;
        } else if (r.action == SYNC_TO_OUTLOOK || r.action == SYNC_CONFLICT) {
            r.action = SYNC_TO_HANDSET;
        }
    }
    if (m_model != nullptr)
        m_model->RowChanged(row);
}

void COLCalSyncDlg::OnSelectAll()
{
    bool warned = false;
    m_selectedCount = 0;
    for (auto& r : m_rows) {
        const bool refused = r.action == SYNC_TO_OUTLOOK && r.item != nullptr && r.item->bOccurrence != 0;
        // Such rows keep the state they have and are not cleared. The warning comes once, and only
        // when a row that was not ticked had to be left out.
        if (refused) {
            if (!r.selected && !warned) {
                warned = true;
                AfxMessageBox(compat::ui::loadString(datemesh::ids::kUnableSome), MB_OK | MB_ICONWARNING);
            }
            continue;
        }
        r.selected = true;
    }
    // Counted afresh because a skipped row may or may not be ticked: three rows with one refused
    // and unticked give 2.
    for (const auto& r : m_rows)
        m_selectedCount += r.selected ? 1 : 0;
    RefreshReport();
}

void COLCalSyncDlg::OnDeselectAll()
{
    for (auto& r : m_rows)
        r.selected = false;
    m_selectedCount = 0;
    RefreshReport();
}

LRESULT COLCalSyncDlg::OnSyncProgress(WPARAM wParam, LPARAM)
{
    // Only the low byte is compared, so a percentage in the upper bits does not hide a stop.
    if ((wParam & 0xFF) == kStageCancelled) {
        // During the update this flag is enough, since the progress dialog was given its address.
        // In the first step with no download running, the dialog is cancelled directly below. A
        // quick sync between its steps finds the flag in OnNext.
        m_cancelled = true;
        // The stop reaches whichever dialog runs now, so a run nobody
        // watches (quick sync, minimised) still ends on request.
        if (m_download != nullptr && IsWindow(m_download))
            ::PostMessage(m_download, WM_SYNC_PROGRESS, kStageCancelled, 0);
        else if (m_updater == nullptr && m_step == 0)
            OnCancel();
    }
    return 0;
}

void COLCalSyncDlg::OnCancel()
{
    m_cancelled = true;
    EndDialog(IDCANCEL);
}

} // namespace datemesh
