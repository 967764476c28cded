/*
 * Drives one contact synchronisation as a chain of messages the dialog posts to itself. OnNext
 * picks the work by m_nStep: 0 downloads and pairs, 1 applies the rows, and after that the phone
 * is written; FinishStep moves the step on. Pairing and applying run through OnStep, one position
 * per message, with m_bBusy set so that Next and list clicks are ignored meanwhile. The engine is
 * built on this dialog's store, mapping table, phone list and accounts, which have to outlive it.
 * Once m_bEnded is set, steps still in the queue do nothing.
 */
#include "sync/Bookmesh/dialogs/CPbSyncDlg.h"

#include "bookmesh_ids.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/UiStrings.h"
#include "sdk/CxRegSDK.h"
#include "sdk/CxString.h"
#include "sync/Bookmesh/dialogs/CDLPBDlg.h"
#include "sync/Bookmesh/dialogs/CUpdatePBDlg.h"
#include "sync/Bookmesh/dialogs/SyncImages.h"
#include "sync/Bookmesh/engine/ContactNameOrder.h"

#include <QFontMetrics>
#include <QTreeWidget>

namespace ids = bookmesh::ids;
using namespace bookmesh;

namespace {

// Colour indexes of the report (COLORREF 0x00BBGGRR).
constexpr COLORREF kColours[] = {0xC0D8C0, 0x808080, 0xD0C0C0, 0x804000, 0x00A000, 0xFF0000, 0x0000FF};
// These are positions in kColours, which SetUpList registers in order, so the two must stay in
// step. For example, kColourDelete, 6, picks 0x0000FF, which is red in this byte order.
constexpr int kColourIdentical = 1;
constexpr int kColourExcluded = 2;
constexpr int kColourPhone = 3;
constexpr int kColourToPc = 4;
constexpr int kColourPc = 5;
constexpr int kColourDelete = 6;
constexpr char16_t kLayoutKey[] = u"Software\\Veltrax\\Verdigo\\GUI";

// The first account whose handle equals the contact's decides the picture. No contact, no matching
// account or any other type gives the plain phone picture.
int accountImage(const CPersonalInfo* contact, const AccountList& accounts)
{
    if (!contact)
        return kImagePhoneAccount;
    const CxString handle = contact->GetAccountHandle();
    for (const Pim::CAccount& account : accounts) {
        if (std::u16string_view(account.GetHandle()) != std::u16string_view(handle))
            continue;
        const std::u16string_view type = account.GetType();
        if (type == u"com.android.exchange" || type == u"com.htc.android.mail.eas")
            return kImageExchange;
        if (type == u"com.facebook")
            return kImageFacebook;
        if (type == u"com.google")
            return kImageGoogle;
        return kImagePhoneAccount;
    }
    return kImagePhoneAccount;
}

std::u16string countText(int value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

BEGIN_MESSAGE_MAP(CPbSyncDlg, CDialog)
ON_BN_CLICKED(bookmesh::ids::kNext, &CPbSyncDlg::OnNext)
ON_BN_CLICKED(bookmesh::ids::kSelectAll, &CPbSyncDlg::OnSelectAll)
ON_BN_CLICKED(bookmesh::ids::kDeselectAll, &CPbSyncDlg::OnDeselectAll)
ON_NOTIFY(CReportCtrl::kCellClick, bookmesh::ids::kReportList, &CPbSyncDlg::OnListClick)
ON_MESSAGE(CPbSyncDlg::WM_PBSYNC_STEP, &CPbSyncDlg::OnStep)
ON_MESSAGE(bookmesh::kSyncProgressMessage, &CPbSyncDlg::OnSyncProgress)
END_MESSAGE_MAP()

CPbSyncDlg::CPbSyncDlg(SyncRun& run)
    : CDialog(IDD, nullptr)
    , m_run(run)
    , m_map(run.fieldMap ? run.fieldMap() : FieldMap::Read(run.model, run.settings.syncTarget))
{ }

CPbSyncDlg::~CPbSyncDlg()
{
    // The engine was built on *m_store, so it goes before the store is closed.
    m_engine.reset();
    if (m_store)
        m_store->Close();
}

void CPbSyncDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, ids::kReportList, m_list);
    DDX_Control(pDX, ids::kSyncBar, m_bar);
}

std::u16string CPbSyncDlg::PcText(unsigned outlook, unsigned express) const
{
    return compat::ui::loadString(m_run.outlook() ? outlook : express);
}

BOOL CPbSyncDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_run.Post(kStageDialog, 0, m_hWnd);
    if (m_run.quick() && m_run.settings.displayMode != kDisplayKeepsSyncVisible)
        ShowWindow(SW_MINIMIZE);
    SetUpList();
    SetDlgItemText(ids::kPcLabel, PcText(ids::kOutlookLabel, ids::kExpressLabel));
    // A mapping file that cannot be loaded makes this a first run, which Download passes on to
    // BeginPairing.
    m_bFirstRun = !m_table.Load(m_run.mappingFile);
    m_bar.ShowWindow(SW_HIDE);
    ShowCounts();
    m_store = m_run.openStore ? m_run.openStore() : nullptr;
    if (!m_store || !m_store->Open()) {
        std::u16string text = PcText(ids::kCannotOpenOutlook, ids::kCannotOpenExpress);
        if (m_store && !m_store->LastError().empty())
            text += u"\n\n" + m_store->LastError();
        // Dropped here so that the destructor does not call Close on a store that failed to open.
        m_store.reset();
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        m_bCancelled = true;
        m_bEnded = true;
        EndDialog(IDCANCEL);
        return TRUE;
    }
    PostMessage(WM_COMMAND, ids::kNext, 0);
    return TRUE;
}

void CPbSyncDlg::SetUpList()
{
    if (CWnd* place = GetDlgItem(ids::kListPlace)) {
        place->ShowWindow(SW_HIDE);
        place->MoveWindow(0, 0, 1, 1);
    }
    MakeSyncImages(m_images);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    for (int i = 0; i < int(std::size(kColours)); ++i)
        m_list.SetColor(i, kColours[i]);
    const int width = m_list.widget() ? m_list.widget()->width() : 600;
    // At a list width of 600 each name column gets 198 pixels: 600 * 0.625 * 0.53 is 198.75, cut
    // to a whole number.
    const int wide = int(width * 0.625 * 0.53);
    // The narrow columns are as wide as their titles.
    const QFontMetrics metrics(m_list.widget() ? m_list.widget()->font() : QFont());
    const auto narrow
        = [&metrics](const char16_t* title) { return metrics.horizontalAdvance(QString::fromUtf16(title)) + 16; };
    m_list.InsertColumn(0, u"Sync", 0x011D0800, narrow(u"Sync"));
    m_list.InsertColumn(1, PcText(ids::kOutlookColumn, ids::kExpressColumn).c_str(), 0x04084800, wide);
    m_list.InsertColumn(2, u"Icon (Direction)", 0x011D0800, narrow(u"Icon (Direction)"));
    m_list.InsertColumn(3, compat::ui::loadString(ids::kHandsetColumn).c_str(), 0x04084800, wide);
    m_list.InsertColumn(4, compat::ui::loadString(ids::kRemarkColumn).c_str(), 0x04084800, int(width * 0.5 * 0.53));
    CxRegSDK key(HKEY_CURRENT_USER, kLayoutKey);
    m_list.GetFlatHeader().RestoreLayout(
        static_cast<const char16_t*>(key.GetProfileStringW(u"Settings", u"ReportCtrl", u"")));
    m_list.GetFlatHeader().SetHeaderProperty(CFlatHeaderCtrl::kSortPicture, 13228);
    m_list.GetFlatHeader().SetHeaderProperty(CFlatHeaderCtrl::kFlat, 1);
    m_list.ModifyGridStyle(0, 0x10 | 0x20);
}

void CPbSyncDlg::ShowCounts()
{
    const ChangeCounts counts = m_engine ? m_engine->CountChanges() : ChangeCounts{};
    SetDlgItemText(ids::kPcModified, countText(counts.pcModified));
    SetDlgItemText(ids::kPcAdded, countText(counts.pcAdded));
    SetDlgItemText(ids::kPcDeleted, countText(counts.pcDeleted));
    SetDlgItemText(ids::kPhoneModified, countText(counts.phoneModified));
    SetDlgItemText(ids::kPhoneAdded, countText(counts.phoneAdded));
    SetDlgItemText(ids::kPhoneDeleted, countText(counts.phoneDeleted));
}

// Download asks with time 2 before and 3 after the transfer, UpdatePhone with 0 before and 1 after
// a successful write. An empty text shows nothing, and a quick run shows no reminder at all.
void CPbSyncDlg::Remind(int time)
{
    const std::u16string text = GetRemindMessage(1, time, 0);
    if (!text.empty() && !m_run.quick())
        AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

// Runs for the button and for the posted command alike. A Next that arrives during a step is
// dropped, not kept for later. After a failed download or a refused delete question m_nStep is
// unchanged, so Next tries the same step again.
void CPbSyncDlg::OnNext()
{
    if (m_bEnded || m_bBusy)
        return;
    if (m_nStep == 0)
        Download();
    else if (m_nStep == 1)
        StartApply();
    else
        UpdatePhone();
}

void CPbSyncDlg::Download()
{
    Remind(2);
    m_run.Post(kStageDownload);
    m_accounts.clear();
    CDLPBDlg download(m_run);
    download.m_pAccounts = &m_accounts;
    // While this points at the transfer dialog, OnSyncProgress passes an outside cancel to it. It
    // must be null again before the local object goes out of scope.
    m_child = &download;
    const bool read = download.DoModal() == IDOK;
    m_child = nullptr;
    if (m_bCancelled) {
        Cancel();
        return;
    }
    // Only a complete read replaces the run's phone book, because UpdatePhone later hands it over
    // as the old state beside m_phone, the working copy given to the engine.
    if (read)
        *m_run.phoneBook = download.m_lstContacts;
    m_phone = download.m_lstContacts;
    Remind(3);
    // After a failed read a quick run ends; otherwise the dialog stays at step 0 with Next
    // enabled, so the user can try again.
    if (!read) {
        if (m_run.quick())
            Cancel();
        return;
    }
    GetDlgItem(ids::kNext)->EnableWindow(FALSE);
    m_bBusy = true;
    m_engine = std::make_unique<SyncEngine>(m_run.settings, m_map,
        ConversionSettings{m_run.syncDir, m_run.thumbDir, m_run.capFlags, 11}, *m_store, m_table, m_phone, m_accounts);
    m_engine->BeginPairing(m_bFirstRun);
    m_list.DeleteAllItems();
    m_rowsShown = 0;
    m_nEntries = m_store->GetPcEntryCount();
    m_bar.SetRange32(0, m_nEntries);
    m_bar.SetPos(0);
    m_bar.ShowWindow(SW_SHOW);
    PostMessage(WM_PBSYNC_STEP, kPairStep, 0);
}

// Each posted step passes these checks first, so a cancel takes effect between two entries and not
// in the middle of one. lParam carries the PC entry position or the row index.
LRESULT CPbSyncDlg::OnStep(WPARAM wParam, LPARAM lParam)
{
    if (m_bEnded)
        return 0;
    if (m_bCancelled) {
        Cancel();
        return 0;
    }
    if (wParam == kPairStep)
        PairStep(int(lParam));
    else if (wParam == kApplyStep)
        ApplyStep(std::size_t(lParam));
    return 0;
}

void CPbSyncDlg::PairStep(int position)
{
    m_bar.SetPos(position);
    // True means go on with the next position. The first false closes the PC side; the phone's
    // contacts are then paired in one call, and the rows and counts are brought up to date.
    if (m_engine->PairPcEntry(position)) {
        ShowNewRows();
        PostMessage(WM_PBSYNC_STEP, kPairStep, position + 1);
        return;
    }
    m_bar.SetPos(m_nEntries);
    m_bar.ShowWindow(SW_HIDE);
    m_engine->PairPhoneContacts();
    ShowNewRows();
    ShowCounts();
    // Must be clear by the time the Next posted by a quick run arrives, or OnNext drops it and the
    // run stands still.
    m_bBusy = false;
    FinishStep(true, m_run.quick());
}

void CPbSyncDlg::ShowNewRows()
{
    // Row numbers equal item indexes, and m_rowsShown is the next one to insert: with 4 shown and
    // 6 items, rows 4 and 5 are added. This holds only while new items go to the end.
    for (; m_rowsShown < m_engine->Items().size(); ++m_rowsShown) {
        m_list.InsertItem(int(m_rowsShown), u"");
        BuildRow(m_rowsShown, false);
    }
}

void CPbSyncDlg::BuildRow(std::size_t index, bool exchangeRule)
{
    PB_SYNC_ITEM& item = m_engine->Items()[index];
    if (exchangeRule)
        m_engine->SetInclude(index, item.include != 0, true);
    const int row = int(index);
    const bool included = item.include != 0;
    m_list.SetItemImage(row, 0, included ? kImageIncluded : kImageExcluded);
    m_list.SetItemText(row, 1, item.pcName.c_str());
    m_list.SetItemTextColor(row, 1, kColourPc);
    // Indexed by item.state, so the order here has to follow the state values. An excluded row
    // shifts the picture by kImageExcludedOffset.
    static constexpr int kDirection[] = {0, kImageIdentical, kImagePcToPhone, kImagePhoneToPc, kImageConflict};
    m_list.SetItemImage(row, 2, kDirection[item.state] + (included ? 0 : kImageExcludedOffset));
    const CPersonalInfo* contact = item.hasPhone ? &*item.phone : nullptr;
    m_list.SetItemImage(row, 3, accountImage(contact, m_accounts));
    const NAMEORDER_INFO order = g_NameOrder.load();
    m_list.SetItemText(row, 3, contact ? ContactNameByOrder(*contact, order.sim, order.handset).c_str() : u"");
    m_list.SetItemTextColor(row, 3, kColourPhone);

    unsigned remark = ids::kIdentical;
    int colour = kColourIdentical;
    // The missing side tells a delete from a write: a PC-to-phone row with an empty pcId deletes
    // the contact on the phone, and a phone-to-PC row without a contact deletes the PC entry.
    switch (item.state) {
    case kPcToPhone:
        remark = item.pcId.empty() ? ids::kDeleteInHandset : ids::kWriteToHandset;
        colour = item.pcId.empty() ? kColourDelete : kColourPc;
        break;
    case kPhoneToPc:
        remark = contact ? (m_run.outlook() ? ids::kWriteToOutlook : ids::kWriteToExpress)
                         : (m_run.outlook() ? ids::kDeleteInOutlook : ids::kDeleteInExpress);
        colour = contact ? kColourToPc : kColourDelete;
        break;
    case kConflict:
        remark = ids::kConflict;
        colour = kColourDelete;
        break;
    default:
        break;
    }
    // An excluded row with a pending change says it is not selected. Identical and conflicting
    // rows keep their own remark, though in the excluded colour.
    if (!included && item.state != kIdentical && item.state != kConflict)
        remark = ids::kNotSelected;
    m_list.SetItemText(row, 4, compat::ui::loadString(remark).c_str());
    m_list.SetItemTextColor(row, 4, included ? colour : kColourExcluded);
}

void CPbSyncDlg::OnListClick(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(header);
    // Rows can be edited only between pairing and applying. A negative iItem is a click outside
    // the rows.
    if (!m_engine || m_nStep != 1 || m_bBusy || click->iItem < 0
        || std::size_t(click->iItem) >= m_engine->Items().size())
        return;
    const auto index = std::size_t(click->iItem);
    PB_SYNC_ITEM& item = m_engine->Items()[index];
    if (click->iSubItem == 0)
        m_engine->SetInclude(index, !item.include, false);
    else if (click->iSubItem == 2)
        m_engine->SwitchDirection(index);
    else
        return;
    // Redrawn from the item and not from the requested value, so the row shows what the engine
    // made of the click.
    BuildRow(index, false);
    ShowCounts();
}

void CPbSyncDlg::OnSelectAll()
{
    if (!m_engine || m_bBusy)
        return;
    for (std::size_t i = 0; i < m_engine->Items().size(); ++i) {
        m_engine->SetInclude(i, true, true);
        BuildRow(i, false);
    }
    ShowCounts();
}

void CPbSyncDlg::OnDeselectAll()
{
    if (!m_engine || m_bBusy)
        return;
    for (std::size_t i = 0; i < m_engine->Items().size(); ++i) {
        m_engine->SetInclude(i, false, false);
        BuildRow(i, false);
    }
    ShowCounts();
}

void CPbSyncDlg::StartApply()
{
    const ChangeCounts counts = m_engine->CountChanges();
    ShowCounts();
    // Deletions on either side need an OK first, with Cancel as the default button. Refusing
    // returns before any flag or button has changed, so the rows stay open for editing. A quick
    // run goes on without asking.
    if ((counts.pcDeleted || counts.phoneDeleted) && !m_run.quick()) {
        CxString text;
        text.Format(
            PcText(ids::kDeleteQuestion, ids::kDeleteQuestionExpress).c_str(), counts.pcDeleted, counts.phoneDeleted);
        if (AfxMessageBox(static_cast<const char16_t*>(text), MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK)
            return;
    }
    for (int id : {ids::kNext, ids::kSelectAll, ids::kDeselectAll})
        GetDlgItem(id)->EnableWindow(FALSE);
    m_bBusy = true;
    m_bApplying = true;
    m_bar.SetRange32(0, counts.Total());
    m_bar.SetPos(0);
    m_bar.ShowWindow(SW_SHOW);
    PostMessage(WM_PBSYNC_STEP, kApplyStep, 0);
}

void CPbSyncDlg::ApplyStep(std::size_t index)
{
    m_bar.SetPos(int(index));
    // True asks for the next index; false means the rows are through and the table can be saved.
    if (m_engine->ApplyItem(index)) {
        if (index < m_rowsShown)
            BuildRow(index, false);
        PostMessage(WM_PBSYNC_STEP, kApplyStep, LPARAM(index + 1));
        return;
    }
    m_bar.ShowWindow(SW_HIDE);
    // On failure m_bBusy and m_bApplying stay set, so Next is ignored and Cancel tries the save
    // once more.
    if (!m_table.Save(m_run.mappingFile)) {
        AfxMessageBox(compat::ui::loadString(ids::kMappingNotSaved), MB_OK | MB_ICONEXCLAMATION);
        return; // stays in this step; only Cancel leaves
    }
    m_bApplying = false;
    m_bBusy = false;
    ReportFailedRows();
    // The counters keep what the apply was asked to do: counted again, a
    // contact just added to one side would count as modified there.
    FinishStep(true, true);
}

void CPbSyncDlg::ReportFailedRows()
{
    std::u16string lines;
    for (std::size_t index : m_engine->FailedRows()) {
        const PB_SYNC_ITEM& item = m_engine->Items()[index];
        unsigned id = ids::kFailedLink;
        switch (m_engine->FailureOf(index)) {
        case RowFailure::ReadPc:
            id = ids::kFailedReadPc;
            break;
        case RowFailure::ConvertPc:
            id = ids::kFailedConvertPc;
            break;
        case RowFailure::AddPc:
            id = ids::kFailedAddPc;
            break;
        case RowFailure::UpdatePc:
            id = ids::kFailedUpdatePc;
            break;
        case RowFailure::DeletePc:
            id = ids::kFailedDeletePc;
            break;
        default:
            break;
        }
        // The PC name comes first, then the phone contact's name if there is a contact, then the
        // PC id.
        const std::u16string name = !item.pcName.empty() ? item.pcName
            : item.hasPhone                              ? std::u16string(item.phone->GetDisplayName())
                                                         : item.pcId;
        CxString line;
        line.Format(compat::ui::loadString(id).c_str(), name.c_str());
        lines += static_cast<const char16_t*>(line);
        lines += u"\n";
    }
    if (lines.empty())
        return;
    CxString text;
    text.Format(compat::ui::loadString(ids::kRowsNotSynced).c_str(), lines.c_str());
    AfxMessageBox(static_cast<const char16_t*>(text), MB_OK | MB_ICONEXCLAMATION);
}

void CPbSyncDlg::UpdatePhone()
{
    Remind(0);
    m_run.Post(kStageUpdate);
    CUpdatePBDlg update(m_run, *m_run.phoneBook, m_phone);
    m_child = &update;
    const bool written = update.DoModal() == IDOK;
    m_child = nullptr;
    // The run's phone book moves to the new state only after a successful write; otherwise it
    // still holds the list as downloaded.
    if (written) {
        *m_run.phoneBook = m_phone;
        Remind(1);
    }
    m_list.MoveWindow(0, 0, 1, 1);
    // A cancel that arrives while the transfer still completes only suppresses the message: the
    // phone has been written, so the run ends with IDOK.
    if (!m_run.quick() && !m_bCancelled) {
        if (!written)
            AfxMessageBox(PcText(ids::kInterruptedOutlook, ids::kInterruptedExpress), MB_OK | MB_ICONEXCLAMATION);
        else
            AfxMessageBox(PcText(ids::kCompletedOutlook, ids::kCompletedExpress), MB_OK | MB_ICONINFORMATION);
    }
    if (!written) {
        Cancel();
        return;
    }
    m_bEnded = true;
    SaveLayout();
    EndDialog(IDOK);
}

// Key, section and entry must match those SetUpList reads, or the next run does not find the
// layout.
void CPbSyncDlg::SaveLayout()
{
    CxRegSDK key(HKEY_CURRENT_USER, kLayoutKey);
    key.WriteProfileStringW(u"Settings", u"ReportCtrl", m_list.GetFlatHeader().SaveLayout().c_str());
}

// With proceed the next step starts without a click: pairing asks for that in a quick run,
// applying in every run. If a cancel was flagged meanwhile, the step does not advance and proceed
// leads to Cancel instead.
void CPbSyncDlg::FinishStep(bool success, bool proceed)
{
    if (success && !m_bCancelled) {
        ++m_nStep;
        GetDlgItem(ids::kNext)->EnableWindow(TRUE);
        GetDlgItem(IDCANCEL)->EnableWindow(TRUE);
        if (m_nStep == 1) {
            GetDlgItem(ids::kSelectAll)->EnableWindow(TRUE);
            GetDlgItem(ids::kDeselectAll)->EnableWindow(TRUE);
        }
        if (proceed)
            PostMessage(WM_COMMAND, ids::kNext, 0);
    } else if (proceed) {
        Cancel();
    }
}

// With a transfer dialog open, the flag is set as well as the message forwarded, so that Download
// can tell a cancel from a failed read. A quick run only sets the flag, which OnStep and
// FinishStep check. Otherwise the cancel takes the same path as the Cancel button.
LRESULT CPbSyncDlg::OnSyncProgress(WPARAM wParam, LPARAM)
{
    if (wParam != kStageCancelled || m_bEnded)
        return 0;
    if (m_child) {
        m_bCancelled = true;
        m_child->PostMessage(kSyncProgressMessage, kStageCancelled, 0);
    } else if (m_run.quick()) {
        m_bCancelled = true;
    } else {
        PostMessage(WM_COMMAND, IDCANCEL, 0);
    }
    return 0;
}

void CPbSyncDlg::OnCancel()
{
    Cancel();
}

void CPbSyncDlg::Cancel()
{
    if (m_bEnded)
        return;
    m_bCancelled = true;
    // Set before any message box below, so that a step or a second cancel arriving while it is
    // open returns at the m_bEnded check.
    m_bEnded = true;
    // The rows applied so far changed the PC: without their pairs the next
    // run would copy those contacts across again.
    if (m_bApplying && !m_table.Save(m_run.mappingFile))
        AfxMessageBox(compat::ui::loadString(ids::kMappingNotSaved), MB_OK | MB_ICONEXCLAMATION);
    SaveLayout();
    EndDialog(IDCANCEL);
}
