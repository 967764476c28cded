/*
 * Runs one calendar sync as a chain of posted messages. A timer set at start-up triggers the first
 * OnNext, which downloads both sides and compares them into m_rows; a later OnNext applies the
 * selected rows. The report mirrors m_rows, and code that reorders or shrinks one has to do the
 * same to the other. During the update m_nRow is the row in progress and -1 means idle, which is
 * what the click, sort and select handlers test. Each row is started by a step message from the
 * updating dialog and closed by AfterRow, and endings go through EndRun, which acts once.
 */
#include "sync/Datemesh/dialogs/COLCalSyncDlg.h"

#include "datemesh_ids.h"

#include "compat/commonry/MessageHelpers.h"
#include "compat/pim/calendar/CPimMaster.h"
#include "compat/pim/calendar/CPimProvider.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "compat/win/TextCodec.h"
#include "sdk/CxRegSDK.h"
#include "sync/Datemesh/CalApply.h"
#include "sync/Datemesh/dialogs/COLCalDownloadDlg.h"
#include "sync/Datemesh/dialogs/COLCalUpdateDlg.h"
#include "sync/Datemesh/dialogs/CalImages.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace ids = datemesh::ids;
using datemesh::CAL_SYNC_ROW;

namespace {

constexpr char16_t kLayoutKey[] = u"Software\\Veltrax\\Verdigo\\GUI";
constexpr char16_t kLayoutEntry[] = u"CalendarReportCtrl1";
constexpr int kRemindSubject = 2;
// An event's m_dwRepeat with this value is shown as a single event, and with another value as a
// recurring one.
constexpr DWORD kNoRepeat = 0x7FFFFFFF;
constexpr int kUpdateSession = 2;

// Text colours by index: 0 unused here, 1 identical, 2 not selected, 3 the
// phone's side, 4 to the PC, 5 to the phone and the PC's side, 6 deletions
// and conflicts.
constexpr COLORREF kColours[] = {0xC0D8C0, 0x808080, 0xD0C0C0, 0x804000, 0x00FF00, 0xFF0000, 0x0000FF};
constexpr int kColourNotSelected = 2;
constexpr int kColourPhone = 3;
constexpr int kColourPc = 5;

// Every image has a grey twin at a fixed offset, so an unselected row keeps showing its direction.
// An action outside the three cases gets the identical image.
int directionImage(int action, bool selected)
{
    int image = datemesh::kImageIdentical;
    switch (action) {
    case datemesh::SYNC_TO_HANDSET:
        image = datemesh::kImageToHandset;
        break;
    case datemesh::SYNC_TO_OUTLOOK:
        image = datemesh::kImageToOutlook;
        break;
    case datemesh::SYNC_CONFLICT:
        image = datemesh::kImageConflict;
        break;
    default:
        break;
    }
    return selected ? image : image + datemesh::kImageGreyOffset;
}

// An invalid date gives an empty text, so the cell stays blank.
std::u16string dateText(const ME_CAL_DATE& date)
{
    return date.IsValid() ? datemesh::StartText(date) : std::u16string();
}

// Replaces only the first %s and returns a text without one unchanged. The value is inserted
// literally, so percent signs inside it are not interpreted.
std::u16string formatText(UINT id, const std::u16string& value)
{
    std::u16string text = datemesh::LoadText(id);
    const auto at = text.find(u"%s");
    if (at != std::u16string::npos)
        text.replace(at, 2, value);
    return text;
}

// Keeps the report and the buttons in place when the dialog changes size.
class ResizeWatch : public QObject
{
public:
    ResizeWatch(QObject* parent, std::function<void()> onResize)
        : QObject(parent)
        , m_onResize(std::move(onResize))
    { }

protected:
    // Returns the base class's answer instead of true, so the widget still receives its own resize
    // event after the callback has run.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            m_onResize();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onResize;
};

} // namespace

BEGIN_MESSAGE_MAP(COLCalSyncDlg, CDialog)
ON_BN_CLICKED(datemesh::ids::kNext, &COLCalSyncDlg::OnNext)
ON_BN_CLICKED(datemesh::ids::kSelectAll, &COLCalSyncDlg::OnSelectAll)
ON_BN_CLICKED(datemesh::ids::kDeselectAll, &COLCalSyncDlg::OnDeselectAll)
ON_NOTIFY(CReportCtrl::kCellClick, datemesh::ids::kReport, &COLCalSyncDlg::OnReportClick)
ON_NOTIFY(LVN_COLUMNCLICK, datemesh::ids::kReport, &COLCalSyncDlg::OnColumnClick)
ON_WM_TIMER()
ON_MESSAGE(datemesh::WM_SYNC_PROGRESS, &COLCalSyncDlg::OnSyncProgress)
ON_MESSAGE(datemesh::WM_CALSYNC_STEP, &COLCalSyncDlg::OnStep)
ON_MESSAGE(relay::WM_CAL_REPLY, &COLCalSyncDlg::OnCalReply)
END_MESSAGE_MAP()

COLCalSyncDlg::COLCalSyncDlg(datemesh::CalRun& run)
    : CDialog(IDD, nullptr)
    , m_run(run)
    , m_bReplaceOnly(run.replaceOnly())
{ }

// The applier was built on a reference to the store, so it goes first. The members would be
// destroyed only after this body, that is after Close.
COLCalSyncDlg::~COLCalSyncDlg()
{
    m_applier.reset();
    if (m_store && m_store->IsOpen())
        m_store->Close();
}

void COLCalSyncDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, ids::kReport, m_report);
}

// A missing store does not stop the dialog here: the download and the comparison get a null store,
// and UpdateStep is the one that refuses. The window handle is posted with the ready stage so that
// the caller has a window to send its stop request to.
BOOL COLCalSyncDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_store = m_run.openStore ? m_run.openStore() : nullptr;
    if (m_store) {
        // The same two intervals and the same day go to the comparer in DownloadStep. Change them
        // in both places, or the store's window and the comparison no longer cover the same dates.
        const datemesh::DateWindow window
            = datemesh::GetSyncDateWindow(m_run.settings.beginInterval, m_run.settings.endInterval, m_run.today);
        m_store->SetDateWindow(window.begin, true, window.end, true);
        if (m_run.hasCalCap)
            m_store->SetRecurrenceMask(m_run.recurrenceMask);
    }
    m_run.Post(datemesh::kStageReady, 0, m_hWnd);
    if (m_run.quick())
        ShowWindow(SW_MINIMIZE);
    SetUpReport();
    const std::u16string title = datemesh::LoadText(ids::kTitle);
    if (!title.empty())
        SetWindowText(title);
    if (QWidget* self = widget()) {
        // The watcher is a child of the dialog's widget, so Qt deletes it together with that
        // widget.
        m_resizeWatch = new ResizeWatch(self, [this] { LayOut(); });
        self->installEventFilter(m_resizeWatch);
    }
    LayOut();
    // The first step waits for this timer, so the dialog is set up and its message loop can run
    // before the modal download begins.
    SetTimer(kStartTimer, 200);
    return TRUE;
}

void COLCalSyncDlg::SetUpReport()
{
    datemesh::MakeCalImages(m_images);
    m_report.SetImageList(&m_images, LVSIL_SMALL);
    // A COLORREF keeps blue in its high byte and red in its low one: index 5, 0xFF0000, is blue
    // and index 6, 0x0000FF, is red.
    for (int i = 0; i < int(std::size(kColours)); ++i)
        m_report.SetColor(i, kColours[i]);
    using datemesh::LoadText;
    m_report.InsertColumn(kColSync, u"Sync", 0, 40);
    m_report.InsertColumn(kColOutlook, LoadText(ids::kOutlookItems).c_str(), 0, 130);
    m_report.InsertColumn(kColOutlookStart, LoadText(ids::kStartTime).c_str(), 0, 100);
    m_report.InsertColumn(kColOutlookAlarm, LoadText(ids::kAlarmTime).c_str(), 0, 100);
    m_report.InsertColumn(kColDirection, u"Icon (Direction)", 0, 100);
    m_report.InsertColumn(kColHandset, LoadText(ids::kHandsetItems).c_str(), 0, 130);
    m_report.InsertColumn(kColHandsetStart, LoadText(ids::kStartTime).c_str(), 0, 100);
    m_report.InsertColumn(kColHandsetAlarm, LoadText(ids::kAlarmTime).c_str(), 0, 100);
    m_report.InsertColumn(kColRemark, LoadText(ids::kRemark).c_str(), 0, 150);
    // A column of width 0 that exists only in replace mode. It holds the event handles as text for
    // the sort that OnNext makes before the update.
    if (m_bReplaceOnly)
        m_report.InsertColumn(kColHandle, u"", 0, 0);
    // Reads back what EndRun saved under the same key and entry; without a saved entry
    // RestoreLayout gets an empty text. The columns have to be inserted before this.
    CxRegSDK key(HKEY_CURRENT_USER, kLayoutKey);
    m_report.GetFlatHeader().RestoreLayout(
        static_cast<const char16_t*>(key.GetProfileStringW(u"Settings", kLayoutEntry, u"")));
    m_report.GetFlatHeader().SetHeaderProperty(CFlatHeaderCtrl::kSortPicture, 12207);
    m_report.GetFlatHeader().SetHeaderProperty(CFlatHeaderCtrl::kFlat, 1);
    m_report.ModifyGridStyle(0, 16 | 32);
}

void COLCalSyncDlg::LayOut()
{
    RECT client{};
    GetClientRect(&client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    // Leaves everything in place when there is no room above the button band, as when OnNext
    // shrinks the window to 1 by 1.
    if (width <= 1 || height <= kButtonBand)
        return;
    m_report.MoveWindow(0, 0, width, height - kButtonBand);
    // The buttons keep their distance from the left or the right edge.
    for (const int id : {int(ids::kSelectAll), int(ids::kDeselectAll), int(ids::kNext), IDCANCEL}) {
        CWnd* button = GetDlgItem(id);
        if (!button || !button->widget())
            continue;
        const QRect at = button->widget()->geometry();
        const bool right = id == int(ids::kNext) || id == IDCANCEL;
        const int x = right ? width - (button->widget()->parentWidget()->width() - at.x()) : at.x();
        // Centres the button in the band: with a height of 300 and a button 19 high, y is 300 - 23
        // + (23 - 19) / 2 = 279.
        button->MoveWindow(x, height - kButtonBand + (kButtonBand - at.height()) / 2, at.width(), at.height());
    }
}

// Goes through the report's own mapping from visible row to item, then uses the item number as the
// index into m_rows. The pointer is good only until m_rows is reordered, shrunk or refilled.
CAL_SYNC_ROW* COLCalSyncDlg::RowData(int row)
{
    const int item = m_report.GetItemFromRow(row);
    if (item < 0 || item >= int(m_rows.size()))
        return nullptr;
    return &m_rows[std::size_t(item)];
}

// Inserts in m_rows order so that item i stands for m_rows[i]. UpdateSyncRow can fill a row only
// once its item exists.
void COLCalSyncDlg::FillReport()
{
    m_report.DeleteAllItems();
    for (int i = 0; i < int(m_rows.size()); ++i) {
        m_report.InsertItem(i, u"");
        UpdateSyncRow(i);
    }
}

// Redraws a whole row from its data and changes no data itself. Both branches for each side write
// every cell, so texts left from an earlier state of the row are cleared.
void COLCalSyncDlg::UpdateSyncRow(int row)
{
    const CAL_SYNC_ROW* data = RowData(row);
    if (!data)
        return;
    const bool selected = data->selected;
    m_report.SetItemImage(row, kColSync, selected ? datemesh::kImageChecked : datemesh::kImageUnchecked);
    // A null item means there is nothing on the PC's side, and a null event below means the same
    // for the phone. The remark further down depends on this.
    if (const OL_CAL_ITEM* item = data->item) {
        m_report.SetItemText(row, kColOutlook, item->Subject.c_str());
        m_report.SetItemText(row, kColOutlookStart, datemesh::StartText(item->Start).c_str());
        m_report.SetItemImage(
            row, kColOutlookStart, item->IsRecurring ? datemesh::kImageRecurring : datemesh::kImageSingle);
        m_report.SetItemText(
            row, kColOutlookAlarm, item->ReminderSet ? datemesh::StartText(item->ReminderTime).c_str() : u"");
    } else {
        for (const int column : {kColOutlook, kColOutlookStart, kColOutlookAlarm})
            m_report.SetItemText(row, column, u"");
        m_report.SetItemImage(row, kColOutlookStart, datemesh::kImageSingle);
    }
    m_report.SetItemImage(row, kColDirection, directionImage(data->action, selected));
    if (const CCalendarInfo* event = data->event) {
        m_report.SetItemText(
            row, kColHandset, datemesh::TextOfField(event->m_szSubject, CCalendarInfoRaw::kLongTextUnits).c_str());
        m_report.SetItemText(row, kColHandsetStart, dateText(event->m_Start).c_str());
        m_report.SetItemImage(
            row, kColHandsetStart, event->m_dwRepeat != kNoRepeat ? datemesh::kImageRecurring : datemesh::kImageSingle);
        m_report.SetItemText(row, kColHandsetAlarm, dateText(event->m_Alarm).c_str());
        if (m_bReplaceOnly)
            m_report.SetItemText(row, kColHandle, compat::utf8ToUtf16(std::to_string(event->GetHandle())).c_str());
    } else {
        for (const int column : {kColHandset, kColHandsetStart, kColHandsetAlarm})
            m_report.SetItemText(row, column, u"");
        m_report.SetItemImage(row, kColHandsetStart, datemesh::kImageSingle);
        if (m_bReplaceOnly)
            m_report.SetItemText(row, kColHandle, u"");
    }
    UINT remark = ids::kIdentical;
    int colour = selected ? 1 : kColourNotSelected;
    // The direction together with an absent source means a deletion. A selected SYNC_TO_HANDSET
    // row with an item gives kWriteToHandset in colour 5; without an item it gives
    // kDeleteInHandset in colour 6. A conflict keeps its remark when deselected and changes only
    // its colour.
    switch (data->action) {
    case datemesh::SYNC_TO_HANDSET:
        remark = !selected ? ids::kNotSelected : data->item ? ids::kWriteToHandset : ids::kDeleteInHandset;
        colour = !selected ? kColourNotSelected : data->item ? 5 : 6;
        break;
    case datemesh::SYNC_TO_OUTLOOK:
        remark = !selected ? ids::kNotSelected : data->event ? ids::kWriteToOutlook : ids::kDeleteInOutlook;
        colour = !selected ? kColourNotSelected : data->event ? 4 : 6;
        break;
    case datemesh::SYNC_CONFLICT:
        remark = ids::kConflict;
        colour = selected ? 6 : kColourNotSelected;
        break;
    default:
        break;
    }
    m_report.SetItemText(row, kColRemark, datemesh::LoadText(remark).c_str());
    m_report.SetItemTextColor(row, kColRemark, colour);
    for (const int column : {kColOutlook, kColOutlookStart, kColOutlookAlarm})
        m_report.SetItemTextColor(row, column, kColourPc);
    for (const int column : {kColHandset, kColHandsetStart, kColHandsetAlarm})
        m_report.SetItemTextColor(row, column, kColourPhone);
    if (m_bReplaceOnly)
        m_report.SetItemTextColor(row, kColHandle, kColourPhone);
}

// Each entry of order is the old index of the row that belongs at that place: {2, 0, 1} puts the
// old row 2 first. The same order is applied to m_rows and to the report. If the sizes differ
// nothing moves, since a partial reorder would attach rows to the wrong data.
void COLCalSyncDlg::SortByColumn(int column, bool ascending)
{
    const std::vector<int> order = m_report.SortOrder(column, ascending);
    if (order.size() != m_rows.size())
        return;
    std::vector<CAL_SYNC_ROW> sorted;
    sorted.reserve(order.size());
    for (const int from : order)
        sorted.push_back(m_rows[std::size_t(from)]);
    m_rows = std::move(sorted);
    m_report.ArrangeItems(order);
}

void COLCalSyncDlg::OnColumnClick(NMHDR* header, LRESULT* result)
{
    *result = 0;
    // m_nRow is an index into m_rows, so a sort during the update would make it point at another
    // row.
    if (m_nRow >= 0)
        return;
    SortByColumn(reinterpret_cast<const NMLISTVIEW*>(header)->iSubItem);
}

void COLCalSyncDlg::OnReportClick(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(header);
    ClickCell(click->iItem, click->iSubItem);
}

// True for a row that would write a single occurrence of a series to the PC. Such rows cannot be
// newly selected by a click or by OnSelectAll.
bool COLCalSyncDlg::IsExceptionToOutlook(const CAL_SYNC_ROW& row) const
{
    return row.action == datemesh::SYNC_TO_OUTLOOK && row.item && row.item->bOccurrence;
}

// Handles only the check box and the direction column, and nothing while an update runs or after
// the end. Deselecting is always possible; only selecting an occurrence bound for the PC is
// refused.
void COLCalSyncDlg::ClickCell(int row, int column)
{
    CAL_SYNC_ROW* data = RowData(row);
    if (!data || m_nRow >= 0 || m_bEnded)
        return;
    if (column == kColSync) {
        if (!data->selected && IsExceptionToOutlook(*data)) {
            AfxMessageBox(datemesh::LoadText(ids::kExceptionRefused), MB_OK | MB_ICONEXCLAMATION);
        } else {
            data->selected = !data->selected;
            // Keeps the count in step without a recount, as just one row changed.
            m_nSelected += data->selected ? 1 : -1;
        }
    } else if (column == kColDirection && data->selected && !m_bReplaceOnly) {
        if (data->action == datemesh::SYNC_TO_HANDSET) {
            if (data->item && data->item->bOccurrence)
                AfxMessageBox(datemesh::LoadText(ids::kExceptionRefused), MB_OK | MB_ICONEXCLAMATION);
            else
                data->action = datemesh::SYNC_TO_OUTLOOK;
        } else if (data->action == datemesh::SYNC_TO_OUTLOOK || data->action == datemesh::SYNC_CONFLICT) {
            data->action = datemesh::SYNC_TO_HANDSET;
        }
    }
    UpdateSyncRow(row);
}

void COLCalSyncDlg::OnSelectAll()
{
    if (m_nRow >= 0)
        return;
    // Warns once for all the rows that will be held back, not once per row. An occurrence row that
    // is already selected is neither warned about nor changed.
    const bool held = std::any_of(
        m_rows.begin(), m_rows.end(), [this](const CAL_SYNC_ROW& r) { return !r.selected && IsExceptionToOutlook(r); });
    if (held)
        AfxMessageBox(datemesh::LoadText(ids::kExceptionWarning), MB_OK | MB_ICONEXCLAMATION);
    for (int i = 0; i < int(m_rows.size()); ++i) {
        CAL_SYNC_ROW& row = m_rows[std::size_t(i)];
        if (!IsExceptionToOutlook(row))
            row.selected = true;
        UpdateSyncRow(i);
    }
    CountSelected();
}

void COLCalSyncDlg::OnDeselectAll()
{
    if (m_nRow >= 0)
        return;
    for (int i = 0; i < int(m_rows.size()); ++i) {
        m_rows[std::size_t(i)].selected = false;
        UpdateSyncRow(i);
    }
    m_nSelected = 0;
}

void COLCalSyncDlg::CountSelected()
{
    m_nSelected = int(std::count_if(m_rows.begin(), m_rows.end(), [](const CAL_SYNC_ROW& r) { return r.selected; }));
}

void COLCalSyncDlg::OnTimer(UINT_PTR id)
{
    if (id != kStartTimer)
        return;
    // A window timer repeats until it is killed, so without this Next would be posted again every
    // 200 ms.
    KillTimer(kStartTimer);
    // Posted as a command, so the automatic start takes the same path as a click on Next.
    PostMessage(WM_COMMAND, ids::kNext, 0);
}

// Called with 2 before the download, 3 after the comparison, 0 before the update and 1 after it.
// An empty text means no box is shown.
void COLCalSyncDlg::Remind(int time)
{
    const std::u16string text = GetRemindMessage(kRemindSubject, time, 0);
    if (!text.empty())
        AfxMessageBox(text, MB_OK);
}

// Modal children run their own message loop, so a posted or clicked Next can arrive while one is
// open; m_pChild keeps the step from being entered twice.
void COLCalSyncDlg::OnNext()
{
    if (m_bEnded || m_pChild)
        return;
    // Catches a stop that came between the steps of a quick run, after its next step was already
    // posted.
    if (m_bCancelled && m_run.quick()) {
        OnCancel();
        return;
    }
    bool done = false;
    if (m_nStep == 0) {
        done = DownloadStep();
    } else if (m_nStep == 1) {
        // Puts the rows in descending order of the handle column. This has to happen before
        // UpdateStep, because the update walks m_rows by index.
        if (m_bReplaceOnly)
            SortByColumn(kColHandle, false);
        const bool applied = UpdateStep();
        RECT at{};
        GetWindowRect(&at);
        // Shrinks the dialog to a point at its centre before the closing message: edges 100 and
        // 700 give x = 400, and 50 and 450 give y = 250.
        MoveWindow((at.left + at.right) / 2, (at.top + at.bottom) / 2, 1, 1);
        if (!m_run.quick() && !m_bCancelled) {
            if (applied)
                AfxMessageBox(datemesh::LoadText(ids::kSynchronized), MB_OK | MB_ICONINFORMATION);
            else
                AfxMessageBox(datemesh::LoadText(ids::kInterrupted), MB_OK | MB_ICONEXCLAMATION);
        }
        // A failed update ends through OnCancel, which also marks the run as cancelled, so EndRun
        // reports the cancelled stage.
        if (applied)
            EndRun(IDOK);
        else
            OnCancel();
        return;
    } else {
        EndRun(IDOK);
        return;
    }
    if (done) {
        ++m_nStep;
        // A quick run posts its own Next, while otherwise the person looks over the report first.
        // A failed download ends a quick run but leaves a normal one at step 0, where Next
        // downloads again.
        if (m_run.quick())
            PostMessage(WM_COMMAND, ids::kNext, 0);
    } else if (m_run.quick()) {
        OnCancel();
    }
}

bool COLCalSyncDlg::DownloadStep()
{
    Remind(2);
    m_table.Load(m_run.mappingFile);
    m_run.Post(datemesh::kStageDownload);
    // A repeated download must not add to what an earlier attempt left in these containers.
    m_accounts.clear();
    m_calendars.clear();
    m_calendarOf.clear();
    COLCalDownloadDlg download(m_run, this);
    download.m_pEvents = &m_events;
    download.m_pStore = m_store.get();
    download.m_pItems = &m_items;
    download.m_pAccounts = &m_accounts;
    download.m_pCalendars = &m_calendars;
    download.m_pCalendarOfEvent = &m_calendarOf;
    // Marks the child as open for OnNext and lets OnSyncProgress pass a stop on to it. It is reset
    // right after DoModal, as the dialog is a local object.
    m_pChild = &download;
    const INT_PTR result = download.DoModal();
    m_pChild = nullptr;
    if (result == IDCANCEL)
        return false;
    Pim::CAccounts accounts;
    for (const auto& account : m_accounts)
        accounts.AddTail(new Pim::CAccount(account), 0, true);
    Calendar::CCalendars calendars;
    for (const auto& calendar : m_calendars)
        calendars.AddTail(new Calendar::CCalendar(calendar), 0, true);
    datemesh::CompareSettings settings;
    settings.conflictOption = m_run.settings.conflictOption;
    settings.beginInterval = m_run.settings.beginInterval;
    settings.endInterval = m_run.settings.endInterval;
    settings.hiPriority = m_run.settings.hiPriority != 0;
    // Takes pointers to the two local lists. Being declared after them, the comparer is destroyed
    // before they are.
    datemesh::CalComparer comparer(settings, m_run.today, m_run.zone, m_store.get(), &calendars, &accounts);
    m_rows = m_bReplaceOnly ? comparer.FillReplaceAll(m_events, m_items, m_table)
                            : comparer.CompareEvents(m_events, m_items, m_table);
    CountSelected();
    FillReport();
    Remind(3);
    return true;
}

// Returns true only if the updating dialog ends with IDOK. Early refusals return false before that
// dialog opens, and OnNext treats them as an interrupted run.
bool COLCalSyncDlg::UpdateStep()
{
    m_run.Post(datemesh::kStageUpdate);
    if (!m_store) {
        AfxMessageBox(datemesh::LoadText(ids::kCannotOpenOutlook), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    datemesh::ApplyPrompts prompts;
    prompts.askOkCancel
        = [](const std::u16string& text) { return AfxMessageBox(text, MB_OKCANCEL | MB_ICONQUESTION) == IDOK; };
    // Several places can report a mapping that was not saved; the flag limits this to one box per
    // dialog, and a quick run shows none.
    prompts.mappingNotSaved = [this](const std::string& why) {
        if (m_bMappingWarned || m_run.quick())
            return;
        m_bMappingWarned = true;
        AfxMessageBox(formatText(ids::kMappingNotSaved, compat::utf8ToUtf16(why)), MB_OK | MB_ICONEXCLAMATION);
    };
    datemesh::ConvertOptions options;
    options.hiPriority = m_run.settings.hiPriority != 0;
    m_applier = std::make_unique<datemesh::CalApplier>(
        m_rows, *m_store, m_table, m_run.mappingFile, m_calendarOf, m_run.zone, options, prompts);
    // The rows are redrawn and counted again whatever the check answers, so the report shows their
    // state even when the update is refused.
    const bool room = m_applier->CheckPhoneCapacity(m_run.hasCalCap, m_run.maxEntries, int(m_events.size()));
    for (int i = 0; i < int(m_rows.size()); ++i)
        UpdateSyncRow(i);
    CountSelected();
    if (!room)
        return false;
    Remind(0);
    if (!m_store->Open(compat::pim::CPimProvider::kCalendar)) {
        AfxMessageBox(datemesh::LoadText(ids::kCannotOpenOutlook), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    std::string why;
    // A journal that cannot be started only brings the warning; the update goes on.
    if (!m_table.BeginJournal(m_run.mappingFile, &why) && prompts.mappingNotSaved)
        prompts.mappingNotSaved(why);
    COLCalUpdateDlg update(m_run, this);
    m_pChild = &update;
    const INT_PTR result = update.DoModal();
    m_pChild = nullptr;
    // The dialog's window is gone now, and -1 makes the report respond to clicks and sorts again.
    m_hUpdateDlg = nullptr;
    m_nRow = -1;
    if (!m_table.EndJournal(&why) && prompts.mappingNotSaved)
        prompts.mappingNotSaved(why);
    m_store->Close();
    Remind(1);
    return result == IDOK;
}

// The reply does not come back from here: it arrives later at this window as WM_CAL_REPLY. False
// means the request did not leave.
bool COLCalSyncDlg::SendRequest(int command, DWORD handle, const CCalendarInfo* event)
{
    datemesh::CalRequest request;
    request.command = command;
    request.sessionType = kUpdateSession;
    request.handle = handle;
    request.event = event;
    return datemesh::SendCalRequest(request, m_hWnd, nullptr);
}

void COLCalSyncDlg::PostToUpdate(WPARAM step, LPARAM lParam)
{
    if (m_hUpdateDlg && ::IsWindow(m_hUpdateDlg))
        ::PostMessage(m_hUpdateDlg, datemesh::WM_CALSYNC_STEP, step, lParam);
}

// A request that could not leave gets no reply: the loop ends here and the
// update step fails (the record was freed by the sender).
void COLCalSyncDlg::RequestFailed()
{
    m_nRow = -1;
    PostToUpdate(COLCalUpdateDlg::kStepFailed, 0);
}

// Messages from the updating dialog: 0 hands over its window and opens the session, 1 asks for the
// next row, 2 stops the update.
LRESULT COLCalSyncDlg::OnStep(WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case 0:
        m_nRow = 0;
        m_hUpdateDlg = reinterpret_cast<HWND>(lParam);
        if (!SendRequest(datemesh::kCalBegin))
            RequestFailed();
        return 0;
    case 1:
        ApplyNext();
        return 0;
    case 2:
        // The dialog is forgotten before the session is ended, so the reply to kCalEnd posts
        // nothing to it. For the same reason a failed send needs no handling here.
        m_hUpdateDlg = nullptr;
        m_nRow = -1;
        SendRequest(datemesh::kCalEnd);
        return 0;
    default:
        return 0;
    }
}

void COLCalSyncDlg::ApplyNext()
{
    if (!m_applier || m_nRow < 0)
        return;
    // Skips to the next selected row: from 2, with rows 2 and 3 unselected and 4 selected, it
    // stops at 4. Running off the end closes the session.
    while (m_nRow < int(m_rows.size()) && !m_rows[std::size_t(m_nRow)].selected)
        ++m_nRow;
    if (m_nRow >= int(m_rows.size())) {
        m_nRow = -1;
        if (!SendRequest(datemesh::kCalEnd))
            RequestFailed();
        return;
    }
    const std::size_t before = m_rows.size();
    datemesh::ApplyResult result = m_applier->ApplyRow(m_nRow);
    if (result.step == datemesh::RowStep::Request) {
        // Only a deletion names its handle here; other commands pass 0xFFFFFFFF. The event sent is
        // part of result and lives only until this function returns. m_nRow stays as it is,
        // because OnCalReply finishes this row.
        if (!SendRequest(result.request.command,
                result.request.command == datemesh::kCalDelete ? result.request.handle : 0xFFFFFFFF,
                &result.requestEvent))
            RequestFailed();
        return;
    }
    // Reached when the row needed no request. If the applier removed it from m_rows, the report
    // has to lose the same row, or all later rows would show their neighbour's data.
    if (m_rows.size() < before)
        m_report.DeleteItem(m_nRow);
    else
        UpdateSyncRow(m_nRow);
    AfterRow(result.nextIndex, result.step == datemesh::RowStep::Stop);
}

// Shared by rows finished at once and rows finished by a reply. The next index comes from the
// applier and is not simply m_nRow + 1, since after a removal the following row moves into the
// freed index.
void COLCalSyncDlg::AfterRow(int nextIndex, bool stop)
{
    if (stop) {
        // The person chose to stop: the session is ended as after the last row.
        m_nRow = -1;
        if (!SendRequest(datemesh::kCalEnd))
            RequestFailed();
        return;
    }
    m_nRow = nextIndex;
    // Does not apply the next row itself; ApplyNext runs only on the next step message, so one row
    // is in progress at a time.
    PostToUpdate(COLCalUpdateDlg::kStepDone, 1);
}

LRESULT COLCalSyncDlg::OnCalReply(WPARAM, LPARAM lParam)
{
    const auto reply = compat::adoptPosted<relay::CCalCmdBlk>(lParam);
    if (!reply)
        return 0;
    const int command = reply->m_nCmd;
    const bool inReport = m_nRow >= 0 && m_nRow < int(m_rows.size());
    // Drops a late reply for a row once the loop is idle. Begin and end have to pass: the end is
    // requested with m_nRow at -1, and with no rows at all the begin reply comes with index 0 out
    // of range.
    if (!inReport && command != datemesh::kCalBegin && command != datemesh::kCalEnd)
        return 0;
    switch (command) {
    case datemesh::kCalBegin:
        CountSelected();
        // The total is the number of selected rows, not of all rows.
        PostToUpdate(COLCalUpdateDlg::kStepTotal, m_nSelected);
        return 0;
    case datemesh::kCalEnd:
        if (!reply->m_nResult) {
            // A failed end of the session marks the run as cancelled, yet the updating dialog is
            // still told that the steps are finished, so it does not go on waiting.
            m_bCancelled = true;
            if (!m_run.quick())
                AfxMessageBox(datemesh::LoadText(ids::kDownloadInterrupted), MB_OK | MB_ICONEXCLAMATION);
        }
        PostToUpdate(COLCalUpdateDlg::kStepFinished, 0);
        return 0;
    case datemesh::kCalAdd:
    case datemesh::kCalModify:
    case datemesh::kCalDelete: {
        if (!m_applier)
            return 0;
        const std::size_t before = m_rows.size();
        const datemesh::ApplyResult result = m_applier->OnReply(m_nRow, *reply);
        if (m_rows.size() < before)
            m_report.DeleteItem(m_nRow);
        else
            UpdateSyncRow(m_nRow);
        AfterRow(result.nextIndex, result.step == datemesh::RowStep::Stop);
        return 0;
    }
    default:
        return 0;
    }
}

// Reacts only to a cancelled stage. With a child open the stop is sent on and this dialog ends
// when the child returns; a quick run with no child ends at once. Otherwise only the flag is set
// and the dialog stays open.
LRESULT COLCalSyncDlg::OnSyncProgress(WPARAM wParam, LPARAM)
{
    if (wParam != datemesh::kStageCancelled)
        return 0;
    m_bCancelled = true;
    // The caller may know only this window: a download or update under way
    // hears the stop too, so that a run out of sight still ends.
    if (m_pChild && m_pChild->GetSafeHwnd())
        ::SendMessage(m_pChild->GetSafeHwnd(), datemesh::WM_SYNC_PROGRESS, datemesh::kStageCancelled, 0);
    else if (m_run.quick())
        OnCancel();
    return 0;
}

void COLCalSyncDlg::OnCancel()
{
    if (m_bEnded)
        return;
    m_bCancelled = true;
    EndRun(IDCANCEL);
}

// Later calls do nothing, so the layout is saved and the last stage posted once. The stage follows
// m_bCancelled and not the result passed in.
void COLCalSyncDlg::EndRun(int result)
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    CxRegSDK key(HKEY_CURRENT_USER, kLayoutKey);
    key.WriteProfileStringW(u"Settings", kLayoutEntry, m_report.GetFlatHeader().SaveLayout().c_str());
    m_report.DeleteAllItems();
    m_run.Post(m_bCancelled ? datemesh::kStageCancelled : datemesh::kStageDone);
    EndDialog(result);
}
